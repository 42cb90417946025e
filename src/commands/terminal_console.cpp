#include "commands/terminal_console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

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
  if (!session_) session_.emplace();
  return session_->raw();
}

bool TerminalConsole::output_is_terminal() { return ::isatty(STDOUT_FILENO) != 0; }

void TerminalConsole::line(std::string_view text) {
  if (!write_stdout_text(text) && line_errno_ == 0) line_errno_ = errno;
}

std::optional<IoError> TerminalConsole::finish_lines() {
  if (!flush_stdout_text() && line_errno_ == 0) line_errno_ = errno;
  if (line_errno_ == 0) return std::nullopt;
  return IoError::from_errno(line_errno_);
}

void TerminalConsole::problem(std::string_view text) {
  (void)flush_stdout_text();
  write_text(stderr, text);
}

void TerminalConsole::warning(std::string_view text) { print_warning(text); }

CommandOutcome run_test_command(const JobOptions& options) {
  TerminalConsole console;
  CommandOutcome tested = run_test_command(options, console);
  // The report is what the test is run for: one that did not reach its
  // reader is no success.
  if (auto lost = console.finish_lines(); lost && tested)
    return fail_fatal(fmt::format("Write error: {}", lost->message()));
  return tested;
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
