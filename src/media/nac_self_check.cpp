/*
 * Encodes a NAC block, decodes it again and hands it out only if the samples match. A mismatch
 * triggers one retry with the encoder's last argument set to true, and a second mismatch becomes
 * an error.
 */
#include "media/nac_self_check.h"

#include "nac/nac_reader.h"
#include "nac/nac_writer.h"

namespace quobra {
namespace {

bool decodes_to(const std::vector<std::uint8_t>& block, const NacChannels& channels, unsigned bits) {
  const auto frames = static_cast<std::uint32_t>(channels.empty() ? 0 : channels[0].size());
  auto decoded = decode_nac_block(block, static_cast<unsigned>(channels.size()), bits, frames);
  // A decoder error counts as a mismatch, so it also leads to the retry.
  return decoded.has_value() && *decoded == channels;
}

}  // namespace

IoResult<std::vector<std::uint8_t>> encode_checked_nac_block(const NacChannels& channels, unsigned bits,
                                                             unsigned effort) {
  auto block = encode_nac_block(channels, bits, effort, false);
  if (decodes_to(block, channels, bits)) return block;
  block = encode_nac_block(channels, bits, effort, true);
  if (decodes_to(block, channels, bits)) return block;
  return io_fail(IoError::other(kNacSelfCheckMessage));
}

}  // namespace quobra
