/*
 * Writes to stdout through stdio and records the errno of the first failure in one atomic, which
 * stdout_text_failure() reads after a last flush.
 */
#include "util/stdout_text.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace quobra {

namespace {

std::atomic<int> first_failure{0};

bool noted(bool written) {
  if (written) return true;
  const int err = errno != 0 ? errno : EIO;
  int none = 0;
  // Only an exchange from 0 succeeds, so later failures leave the first cause in place.
  first_failure.compare_exchange_strong(none, err);
  errno = err;
  return false;
}

}  // namespace

bool write_stdout_text(std::string_view text) {
  // Cleared so that a stale errno is not recorded as the cause.
  errno = 0;
  return noted(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
}

bool flush_stdout_text() {
  errno = 0;
  return noted(std::fflush(stdout) == 0);
}

std::optional<IoError> stdout_text_failure() {
  (void)flush_stdout_text();
  if (std::ferror(stdout) != 0) (void)noted(false);
  const int err = first_failure.load();
  if (err == 0) return std::nullopt;
  return IoError::from_errno(err);
}

}  // namespace quobra
