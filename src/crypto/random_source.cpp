/*
 * Fills a buffer by asking a replaceable source until nothing is missing, and wipes it when the
 * source gives up.
 */
#include "crypto/random_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/secret_string.h"

namespace quobra {
namespace {

long system_random(void* buffer, std::size_t length) { return ::getrandom(buffer, length, 0); }

RandomSourceFn g_source = &system_random;

}  // namespace

std::expected<void, CommandError> fill_random(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // Without this, an old EINTR could make a source that sets no errno be retried for ever.
    errno = 0;
    long got = g_source(out.data() + done, out.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // A return of 0 sets no errno, so EIO supplies the message.
      int err = got < 0 ? errno : EIO;
      wipe_memory(out.data(), out.size());
      return command_fail(CommandErrorKind::Fatal,
                          fmt::format("Cannot get random bytes: {}", std::strerror(err)));
    }
    done += static_cast<std::size_t>(got);
  }
  return {};
}

ScopedRandomSource::ScopedRandomSource(RandomSourceFn source) : previous_(g_source) { g_source = source; }
ScopedRandomSource::~ScopedRandomSource() { g_source = previous_; }

}  // namespace quobra
