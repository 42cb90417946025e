#pragma once
// Ctrl-C during a command that writes an archive: the first SIGINT, SIGTERM
// or SIGHUP asks the command to stop, as the window's Cancel does, so that it
// ends at the next block of data, removes its temporary parts and reports
// "Cancelled."; a second one ends the process at once.

namespace quobra {

// Installs the handlers for the rest of the process. Called on the main
// thread before the command starts.
void cancel_on_interrupt();

}  // namespace quobra
