/*
 * Fills a caller's buffer from any reader by looping over its virtual read, shrinking the unfilled
 * span until nothing remains.
 */
#include "util/byte_stream.h"

namespace quobra {

IoResult<void> ByteReader::read_exact(std::span<std::uint8_t> out) {
  while (!out.empty()) {
    auto got = read(out);
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return io_fail(got.error());
    }
    if (*got == 0) return io_fail(IoError::unexpected_eof());
    out = out.subspan(*got);
  }
  return {};
}

}  // namespace quobra
