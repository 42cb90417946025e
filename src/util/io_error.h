#pragma once
// The one input/output error of the byte-stream layers. It keeps the kind
// apart from the text so that an operating-system read error is never taken
// for a damaged archive, and it carries a flag for the authentication failure
// of the encryption layer, which the command layer reports as a password error.

#include <cerrno>
#include <expected>
#include <string>

namespace quobra {

enum class IoErrorKind {
  InvalidData,
  UnexpectedEof,
  Interrupted,
  WriteZero,
  NotFound,
  Other,
  Os,  // a system call failed; os_errno holds errno
  Cancelled,  // the job was asked to stop; not a fault of the data
};

class IoError {
 public:
  IoError(IoErrorKind kind, std::string message, int os_errno = 0)
      : kind_(kind), os_errno_(os_errno), message_(std::move(message)) {}

  static IoError invalid_data(std::string message) { return {IoErrorKind::InvalidData, std::move(message)}; }
  static IoError unexpected_eof(std::string message = "failed to fill whole buffer") {
    return {IoErrorKind::UnexpectedEof, std::move(message)};
  }
  static IoError other(std::string message) { return {IoErrorKind::Other, std::move(message)}; }
  // From errno after a failed system call; ENOENT becomes NotFound, EINTR Interrupted.
  static IoError from_errno(int err);
  // The encryption layer's failed authentication.
  static IoError authentication_failed();
  // A layer that watches a cancel flag saw it set.
  static IoError cancelled() { return {IoErrorKind::Cancelled, "Cancelled."}; }

  IoErrorKind kind() const { return kind_; }
  int os_errno() const { return os_errno_; }
  const std::string& message() const { return message_; }
  bool is_authentication_failure() const { return auth_failure_; }

 private:
  IoErrorKind kind_;
  int os_errno_;
  std::string message_;
  bool auth_failure_ = false;
};

template <class T>
using IoResult = std::expected<T, IoError>;

inline std::unexpected<IoError> io_fail(IoError error) { return std::unexpected(std::move(error)); }

}  // namespace quobra
