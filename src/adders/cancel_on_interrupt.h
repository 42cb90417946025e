#pragma once
// Lets a command-line add stop cleanly on Ctrl-C or a termination request.
// While a CancelOnInterrupt lives, SIGINT, SIGTERM and SIGHUP set
// CANCEL_REQUESTED instead of ending the process, so the running command
// stops at its next check and drops its temporary volumes and part files.
// The first such signal also puts the default action back, so a second one
// ends the process at once. When the guard is dropped the previous actions
// return, and a signal it caught is raised again, so the process still ends
// the way the signal asks. Only one may live at a time, on the main thread.

namespace quobra {

class CancelOnInterrupt {
 public:
  CancelOnInterrupt();
  ~CancelOnInterrupt();
  CancelOnInterrupt(const CancelOnInterrupt&) = delete;
  CancelOnInterrupt& operator=(const CancelOnInterrupt&) = delete;

  // The signal caught so far, or 0.
  static int caught_signal();
};

}  // namespace quobra
