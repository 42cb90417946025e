#pragma once
// The error value of every archive operation, its exit statuses, and the two
// helpers that turn input/output failures into it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "util/io_error.h"

namespace quobra {

enum class CommandErrorKind : std::uint8_t {
  Usage = 0,
  Fatal = 1,
  Damaged = 2,
  Password = 3,
  NoMatch = 4,
  LegalRefused = 5,
};

// A kind and a finished message (every placeholder filled). Shown as the
// message alone.
struct CommandError {
  CommandErrorKind kind;
  std::string message;
};

// Success gives an exit status (0, or 1 when warnings were printed).
using CommandOutcome = std::expected<std::uint8_t, CommandError>;

inline std::unexpected<CommandError> command_fail(CommandErrorKind kind, std::string message) {
  return std::unexpected(CommandError{kind, std::move(message)});
}

std::uint8_t exit_status_of(CommandErrorKind kind);

// The one message for a failed authentication of encrypted data.
inline constexpr std::string_view kWrongPasswordMessage =
    "Wrong password, or the archive is damaged / has been tampered with.";

// The outcome of a job stopped through CANCEL_REQUESTED: Fatal "Cancelled.".
CommandError cancelled_error();

// Turns an input/output failure and the phrase naming the failed step into a
// CommandError ("Reading archive", "Write error", ...). A Cancelled failure
// becomes cancelled_error() whatever the step.
CommandError wrap_io_error(IoError error, std::string_view context);

// A file being added could not be read: Fatal "Read error on '{}': {}".
CommandError make_read_error(std::string_view path, const IoError& error);

// The failures most steps return, as the unexpected value of their result.
inline std::unexpected<CommandError> fail_fatal(std::string message) {
  return command_fail(CommandErrorKind::Fatal, std::move(message));
}
inline std::unexpected<CommandError> fail_damaged(std::string message) {
  return command_fail(CommandErrorKind::Damaged, std::move(message));
}
inline std::unexpected<CommandError> fail_cancelled() { return std::unexpected(cancelled_error()); }
// Writing the output failed: wrap_io_error(error, "Write error").
inline std::unexpected<CommandError> fail_write(const IoError& error) {
  return std::unexpected(wrap_io_error(error, "Write error"));
}

}  // namespace quobra
