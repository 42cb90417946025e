// Feeds arbitrary bytes to the decrypting reader as a chunk stream, and checks
// that what the encrypting writer seals reads back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "crypto/decrypting_reader.h"
#include "crypto/encrypting_writer.h"
#include "util/memory_streams.h"

namespace {



const std::uint8_t kKey[quobra::kKeySize] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
                                             17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
const quobra::NoncePrefix kPrefix = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
const std::uint8_t kHeader[] = {'Q', 'U', 'O', 'B', 'R', 'A', 0x03, 0x01};

std::vector<std::uint8_t> read_all(const std::uint8_t* data, std::size_t size, bool& ok) {
  quobra::SpanReader input({data, size});
  quobra::DecryptingReader reader(input, std::span<const std::uint8_t, quobra::kKeySize>(kKey), kPrefix, kHeader);
  std::vector<std::uint8_t> plain;
  std::uint8_t buffer[4096];
  for (;;) {
    auto n = reader.read(buffer);
    if (!n) {
      ok = false;
      return plain;
    }
    if (*n == 0) break;
    plain.insert(plain.end(), buffer, buffer + *n);
  }
  ok = true;
  return plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bool ok = false;
  auto garbage = read_all(data, size, ok);
  // Random bytes never authenticate, so no plaintext may come out of them.
  if (ok || !garbage.empty()) std::abort();

  quobra::VectorWriter out;
  {
    quobra::EncryptingWriter writer(out, std::span<const std::uint8_t, quobra::kKeySize>(kKey), kPrefix, kHeader);
    // Cut the input into writes at the positions its first bytes suggest.
    std::size_t pos = 0, cut = size ? data[0] * 37u + 1 : 1;
    while (pos < size) {
      std::size_t n = std::min(cut, size - pos);
      if (!writer.write_all({data + pos, n})) std::abort();
      pos += n;
    }
    if (!writer.finish()) std::abort();
  }
  auto back = read_all(out.bytes.data(), out.bytes.size(), ok);
  if (!ok || back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
  return 0;
}
