// Feeds arbitrary bytes to the audio-codec block decoder, and re-encodes
// whatever decodes to check that the encoder's output reads back equal.
#include <cstddef>
#include <cstdint>
#include <span>

#include "nac/nac_reader.h"
#include "nac/nac_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const unsigned channels = 1 + data[0] % 8;
  const unsigned bits = 8 * (1 + (data[1] >> 6));
  const std::uint32_t frames = 1 + ((static_cast<std::uint32_t>(data[1] & 0x3F) << 8 | data[2]) % 4096);
  std::span<const std::uint8_t> block(data + 3, size - 3);
  auto decoded = quobra::decode_nac_block(block, channels, bits, frames);
  if (!decoded) return 0;
  // Keep the samples inside the PCM range so that they can be encoded again.
  for (auto& ch : *decoded) {
    for (auto& s : ch) {
      const unsigned unused = 64 - bits;
      s = static_cast<std::int64_t>(static_cast<std::uint64_t>(s) << unused) >> unused;
    }
  }
  const auto again = quobra::encode_nac_block(*decoded, bits, data[0] >> 6, false);
  auto round = quobra::decode_nac_block(again, channels, bits, frames);
  if (!round || *round != *decoded) __builtin_trap();
  return 0;
}
