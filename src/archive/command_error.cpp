/*
 * Turns low-level I/O errors into the error kind and message shown to the user, and each kind into
 * an exit status.
 */
#include "job/command_error.h"

#include <fmt/format.h>

#include "util/display_text.h"

namespace quobra {

std::uint8_t exit_status_of(CommandErrorKind kind) {
  // Indexed by the enum's value, so the order here must follow CommandErrorKind.
  static constexpr std::uint8_t kStatuses[] = {7, 2, 3, 11, 10, 12};
  return kStatuses[static_cast<std::uint8_t>(kind)];
}

CommandError wrap_io_error(IoError error, std::string_view context) {
  // A stop the user asked for reads the same whichever step it interrupted.
  if (error.kind() == IoErrorKind::Cancelled) return cancelled_error();
  // Tested before the context rules, so a wrong password while reading is not reported as plain
  // damage.
  if (error.is_authentication_failure())
    return {CommandErrorKind::Password, std::string(kWrongPasswordMessage)};
  if (error.kind() == IoErrorKind::UnexpectedEof)
    return {CommandErrorKind::Damaged,
            fmt::format("{}: unexpected end of archive (file truncated?)", context)};
  // The same kind of error means damage only when the context is reading or verifying. Under
  // "Write error" it falls through to Fatal, because the archive is not at fault.
  if (error.kind() == IoErrorKind::Other &&
      (context.starts_with("Reading") || context.starts_with("Verifying")))
    return {CommandErrorKind::Damaged, fmt::format("Archive is damaged: {}", error.message())};
  if (error.kind() == IoErrorKind::InvalidData)
    return {CommandErrorKind::Damaged, fmt::format("{}: {}", context, error.message())};
  return {CommandErrorKind::Fatal, fmt::format("{}: {}", context, error.message())};
}

CommandError cancelled_error() { return {CommandErrorKind::Fatal, "Cancelled."}; }

CommandError make_read_error(std::string_view path, const IoError& error) {
  if (error.kind() == IoErrorKind::Cancelled) return cancelled_error();
  return {CommandErrorKind::Fatal,
          fmt::format("Read error on '{}': {}", display_text(path), error.message())};
}

}  // namespace quobra
