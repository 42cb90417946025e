#include "cli/interrupt_cancel.h"

#include <signal.h>

#include "util/progress_state.h"

namespace quobra {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the cancel flag is set from a signal handler");

extern "C" void request_cancel(int) { CANCEL_REQUESTED.store(true); }

}  // namespace

void cancel_on_interrupt() {
  struct sigaction action {};
  action.sa_handler = &request_cancel;
  sigemptyset(&action.sa_mask);
  // One-shot: the default action is back for the next signal. Interrupted
  // reads and writes resume, so a prompt does not fail on the first one.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &action, nullptr);
}

}  // namespace quobra
