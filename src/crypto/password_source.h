#pragma once
// Where a password comes from: the job's own text, the QUOBRA_PASSWORD
// variable, the terminal (hidden input) or a line of standard input, and for
// a new archive a generated one. Passwords are SecretStrings: whatever this
// code reads and then drops is wiped.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "job/command_error.h"
#include "job/job_options.h"
#include "util/secret_string.h"

namespace quobra {

inline constexpr std::size_t kMinPasswordLength = 8;  // characters
inline constexpr std::size_t kGeneratedPasswordLength = 24;
// 56 characters, without the look-alikes I, O, l, o, 0 and 1.
inline constexpr std::string_view kGeneratedPasswordAlphabet =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789";

// The terminal and standard streams as the password dialogues see them; a
// seam so tests can answer the questions. Used from the command's thread.
class PasswordConsole {
 public:
  virtual ~PasswordConsole() = default;
  virtual bool stdin_is_terminal() = 0;
  // Hidden input on the controlling terminal after `prompt`; a failure is a
  // short text.
  virtual std::expected<SecretString, std::string> read_hidden(std::string_view prompt) = 0;
  // One line of standard input (see read_stdin_line).
  virtual std::optional<SecretString> read_line() = 0;
  virtual void write_stdout(std::string_view text) = 0;
  virtual void write_stderr(std::string_view text) = 0;
};

// The process's real terminal, standard input, output and error.
PasswordConsole& system_console();

// One line from standard input, without every trailing CR and LF; none on a
// read failure, at the end of input before any byte, or for invalid UTF-8.
std::optional<SecretString> read_stdin_line();

// The value of QUOBRA_PASSWORD when it is set, non-empty and UTF-8.
std::optional<SecretString> password_from_environment();

// Password "Password too short: at least 8 characters are required." when the
// text has fewer than 8 Unicode scalar values.
std::expected<void, CommandError> check_password_length(std::string_view password);

// 24 characters drawn uniformly from kGeneratedPasswordAlphabet; Fatal when the
// random source fails.
std::expected<SecretString, CommandError> generate_random_password();

// The block that shows a generated password once, ready for standard output.
SecretString generated_password_block(std::string_view password);

// The password of an archive being read: the job's non-empty Given text,
// QUOBRA_PASSWORD, hidden input when standard input is a terminal, else one
// line of standard input. Errors: Fatal "Cannot read password: {}", Password
// "No password entered." and the no-terminal Password text.
std::expected<SecretString, CommandError> obtain_password(const PasswordRequest& request,
                                                          PasswordConsole& console = system_console());

// The password of a new archive; none for a request of None. A request of Ask
// (or Given empty) takes QUOBRA_PASSWORD, else asks twice on the terminal,
// else reads a line of standard input; an empty answer or no input gives a
// generated password, which is shown on standard output even when quiet.
std::expected<std::optional<SecretString>, CommandError> obtain_new_archive_password(
    const PasswordRequest& request, PasswordConsole& console = system_console());

}  // namespace quobra
