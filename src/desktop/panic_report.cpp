/*
 * Chains a terminate handler in front of the installed one and aborts if that one is skipped or
 * returns.
 */
#include "desktop/panic_report.h"

#include <cstdlib>
#include <exception>

#include "util/progress_state.h"

namespace quobra {

namespace {

std::terminate_handler previous_report = nullptr;

[[noreturn]] void quiet_panic_report() {
  if (QuietPanicFlag == 0 && previous_report) previous_report();
  std::abort();
}

}  // namespace

void install_quiet_panic_report() {
  std::terminate_handler installed = std::get_terminate();
  // Saving this handler as its own predecessor would make it call itself without end.
  if (installed == quiet_panic_report) return;
  previous_report = installed;
  std::set_terminate(quiet_panic_report);
}

}  // namespace quobra
