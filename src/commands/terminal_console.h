#pragma once
// The reading commands as the command line runs them: their console is the
// terminal's, with the output on standard output (held from the first
// output written until the console goes), report lines on standard output,
// problems on standard error after standard output was flushed, and
// warnings through print_warning. One thread; only programs that own their
// standard streams link it (never the extractor).

#include <cstdint>
#include <expected>
#include <optional>

#include "commands/stdout_output.h"
#include "job/command_console.h"
#include "job/command_error.h"
#include "job/job_options.h"
#include "util/io_error.h"

namespace quobra {

struct EntrySelection;

class TerminalConsole final : public CommandConsole {
 public:
  ByteWriter& output() override;
  bool output_is_terminal() override;
  void line(std::string_view text) override;
  void problem(std::string_view text) override;
  void warning(std::string_view text) override;

  // Writes out the report lines still held; the first failure to write them
  // (a full disk, a closed pipe), when there was one.
  std::optional<IoError> finish_lines();

 private:
  std::optional<StdoutSession> session_;
  int line_errno_ = 0;
};

// Each command with a TerminalConsole of its own.
CommandOutcome run_test_command(const JobOptions& options);
CommandOutcome run_list_command(const JobOptions& options);
CommandOutcome run_print_command(const JobOptions& options);
std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options);
std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options,
                                                              const EntrySelection& selection);

}  // namespace quobra
