#pragma once
// Turns quobra's argument list (after the entry point ruled out the window and
// the file-manager entry points) into a JobOptions record, a request for the
// help text or the version line, or a Usage error. Options are compared
// case-sensitively, command words after ASCII lower-casing.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "job/command_error.h"
#include "job/job_options.h"

namespace quobra {

struct HelpRequest {};
struct VersionRequest {};

using ParseResult = std::variant<JobOptions, HelpRequest, VersionRequest, CommandError>;

ParseResult parse_command_line(const std::vector<std::string>& args);

// Arguments are text: the Usage error for the first one that is not UTF-8,
// checked before anything reads them as names or options.
std::optional<CommandError> refuse_non_utf8_arguments(const std::vector<std::string>& args);

// Names in a list file, one a line (BOM, CR LF, quotes and blank lines handled).
std::expected<std::vector<std::string>, CommandError> read_list_file(const std::string& path);
// The same from the file's bytes: invalid UTF-8 replaced, leading byte-order
// marks dropped, each line trimmed of white space and then of double quotes,
// empty lines skipped.
std::vector<std::string> parse_list_text(std::string_view bytes);

std::string help_text();
std::string version_line();

}  // namespace quobra
