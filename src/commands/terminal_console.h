#pragma once
// The reading commands as the command line runs them: their console is the
// terminal's, with the output on standard output (held from the first
// output written until the console goes), report lines on standard output,
// problems on standard error after standard output was flushed, and
// warnings through print_warning. A report line that cannot be written is
// kept as stdout_text's failure, which the command line turns into a write
// error once the command is done. One thread; only programs that own their
// standard streams link it (never the extractor).

#include <cstdint>
#include <expected>
#include <optional>

#include "commands/stdout_output.h"
#include "job/command_console.h"
#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

struct EntrySelection;

class TerminalConsole final : public CommandConsole {
 public:
  ByteWriter& output() override;
  bool output_is_terminal() override;
  void line(std::string_view text) override;
  void problem(std::string_view text) override;
  void warning(std::string_view text) override;

 private:
  std::optional<StdoutSession> session_;
};

// Each command with a TerminalConsole of its own.
CommandOutcome run_test_command(const JobOptions& options);
CommandOutcome run_list_command(const JobOptions& options);
CommandOutcome run_print_command(const JobOptions& options);
std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options);
std::expected<std::uint64_t, CommandError> run_delete_command(const JobOptions& options,
                                                              const EntrySelection& selection);

}  // namespace quobra
