/*
 * Builds IoError values: ENOENT and EINTR get their own kinds, other errno values stay Os, and
 * failed authentication is InvalidData plus a flag.
 */
#include "util/io_error.h"

#include <cstring>

namespace quobra {

IoError IoError::from_errno(int err) {
  IoErrorKind kind = IoErrorKind::Os;
  if (err == ENOENT) kind = IoErrorKind::NotFound;
  if (err == EINTR) kind = IoErrorKind::Interrupted;
  return IoError(kind, std::strerror(err), err);
}

IoError IoError::authentication_failed() {
  IoError error(IoErrorKind::InvalidData, "authentication failed");
  error.auth_failure_ = true;
  return error;
}

}  // namespace quobra
