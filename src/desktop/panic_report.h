#pragma once
// The report of an unexpected internal failure (an exception nobody caught,
// std::terminate) stays silent on a thread whose QuietPanicFlag is set: the
// reconstruction engine's guarded calls turn such failures into error values
// of their own, and their noise must not reach the terminal.

namespace quobra {

// Puts a report in front of the installed one that calls it only while the
// failing thread's QuietPanicFlag is 0. Installing twice keeps one report.
void install_quiet_panic_report();

}  // namespace quobra
