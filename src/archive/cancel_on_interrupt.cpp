/*
 * Turns SIGINT, SIGTERM and SIGHUP into a request to cancel while a CancelOnInterrupt object
 * lives. The handler notes the signal and sets CANCEL_REQUESTED; the destructor puts the earlier
 * handlers back and raises a caught signal again. The saved handlers are shared by the whole
 * process, so two such objects must not overlap.
 */
#include "adders/cancel_on_interrupt.h"

#include <signal.h>

#include <cstdio>
#include <iterator>

#include "util/progress_state.h"

namespace quobra {

namespace {

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previous[std::size(kCancelSignals)];
volatile sig_atomic_t g_caught = 0;

static_assert(std::atomic<bool>::is_always_lock_free, "the handler stores into CANCEL_REQUESTED");

extern "C" void cancel_on_signal(int signo) {
  // The first signal is kept: SIGINT followed by SIGTERM still ends with SIGINT.
  if (g_caught == 0) g_caught = signo;
  CANCEL_REQUESTED.store(true);
}

}  // namespace

CancelOnInterrupt::CancelOnInterrupt() {
  g_caught = 0;
  struct sigaction action {};
  action.sa_handler = &cancel_on_signal;
  sigemptyset(&action.sa_mask);
  // A second signal takes the default action; interrupted reads and writes
  // resume, so a prompt does not fail on the first one.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (std::size_t i = 0; i < std::size(kCancelSignals); ++i) ::sigaction(kCancelSignals[i], &action, &g_previous[i]);
}

CancelOnInterrupt::~CancelOnInterrupt() {
  for (std::size_t i = 0; i < std::size(kCancelSignals); ++i) ::sigaction(kCancelSignals[i], &g_previous[i], nullptr);
  const int caught = g_caught;
  if (caught == 0) return;
  // The default action ends the process without flushing stdio, so buffered output would be lost.
  std::fflush(stdout);
  std::fflush(stderr);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(caught, &plain, nullptr);
  ::raise(caught);
}

int CancelOnInterrupt::caught_signal() { return g_caught; }

}  // namespace quobra
