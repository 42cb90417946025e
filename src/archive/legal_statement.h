#pragma once
// Legal statements: the text an archive carries that must be accepted before
// anything of it is listed, tested, printed or extracted; the console question
// that asks for the acceptance; and the process-wide AcceptedStatements, which
// remembers approvals per archive path until the process ends.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "job/command_error.h"

namespace quobra {

inline constexpr std::size_t kMaxLegalStatementBytes = 65536;

// Every CR LF pair becomes LF; a lone CR stays.
std::string normalize_line_endings(std::string_view text);

// The path with symbolic links, "." and ".." resolved (the path must exist),
// else the path as given; empty components (doubled or trailing separators)
// are dropped either way, so such spellings compare equal.
std::string canonical_archive_path(std::string_view path);

// AcceptedStatements. Safe from any thread; the path is resolved before the
// lock is taken, so no file-system call runs under it.
bool is_legal_statement_accepted(std::string_view archive_path, std::string_view statement);
// Replaces whatever was accepted for that archive path.
void remember_accepted_statement(std::string_view archive_path, std::string_view statement);

// Standard input and output as the legal question sees them; a seam so tests
// can answer it. Used from the command's thread.
class StatementConsole {
 public:
  virtual ~StatementConsole() = default;
  virtual bool stdin_is_terminal() = 0;
  virtual void write_stdout(std::string_view text) = 0;  // flushed
  // One line of standard input without its line feed; none at the end of
  // input or on a read failure.
  virtual std::optional<std::string> read_line() = 0;
};
StatementConsole& system_statement_console();

// Succeeds when -accept was given or the statement was accepted before for
// this archive; otherwise shows it and asks YES or NO on the console. Fails
// with LegalRefused when quiet, without a terminal, on NO or at the end of input.
std::expected<void, CommandError> accept_legal_statement(std::string_view archive_path, std::string_view statement,
                                                         bool quiet, bool accept_legal,
                                                         StatementConsole& console = system_statement_console());

// The statement of a new archive: trimmed of white space, empty gives none,
// CR LF made LF, then at most 65,536 bytes (Usage error "The legal statement
// is too long ({} bytes; at most {})."). Text that is not UTF-8 is refused as
// well, since readers could never open an archive that carried it.
std::expected<std::optional<std::string>, CommandError> load_legal_text(const std::optional<std::string>& text);

// The file of the -legal option, read whole: UTF-8, leading byte-order marks
// removed. Usage errors "Cannot read the legal statement '{}': {}" and
// "The legal statement '{}' is not UTF-8 text.".
std::expected<std::string, CommandError> read_legal_statement_file(std::string_view path);

}  // namespace quobra
