/*
 * Ties the commands to the process's own standard streams. Each short overload builds a console
 * that lives for that one call and passes it to the overload doing the work, so a session opened
 * for entry data ends when the command returns.
 */
#include "commands/terminal_console.h"

#include <unistd.h>

#include <cstdio>

#include "commands/delete_command.h"
#include "commands/list_command.h"
#include "commands/print_command.h"
#include "commands/test_command.h"
#include "util/progress_state.h"
#include "util/stdout_text.h"

namespace quobra {

namespace {
void write_text(std::FILE* stream, std::string_view text) { std::fwrite(text.data(), 1, text.size(), stream); }
}  // namespace

ByteWriter& TerminalConsole::output() {
  // Opened on the first request only, so a command that writes no entry data never takes the stdio
  // lock; later calls get the same writer.
  if (!session_) session_.emplace();
  return session_->raw();
}

bool TerminalConsole::output_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }

void TerminalConsole::line(std::string_view text) { (void)write_stdout_text(text); }

// Flushing first keeps earlier report lines ahead of the problem when both streams show on one
// terminal.
void TerminalConsole::problem(std::string_view text) {
  (void)flush_stdout_text();
  write_text(stderr, text);
}

void TerminalConsole::warning(std::string_view text) { print_warning(text); }

CommandOutcome run_test_command(const JobOptions& options) {
  TerminalConsole console;
  return run_test_command(options, console);
}

CommandOutcome run_list_command(const JobOptions& options) {
  TerminalConsole console;
  return run_list_command(options, console);
}

CommandOutcome run_print_command(const JobOptions& options) {
  TerminalConsole console;
  return run_print_command(options, console);
}

std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options) {
  TerminalConsole console;
  return run_delete_command(options, console);
}

std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options,
                                                              const EntrySelection& selection) {
  TerminalConsole console;
  return run_delete_command(options, selection, console);
}

}  // namespace quobra
