// Decodes arbitrary frame streams as media entries under a filter header
// taken from the input: audio (NAC, Shuffle, Shuf+Delta) or image. Checks
// that a successful decode produced exactly the recorded size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "media/filter_frame_reader.h"
#include "media/media_stream_reader.h"
#include "util/memory_streams.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const std::uint8_t kind = 1 + (data[0] & 1);
  const std::size_t params = kind == 1 ? 19 : 21;
  if (size < 4 + params) return 0;
  quobra::FilterHeader header{kind, static_cast<std::uint8_t>(data[1] % 4), std::vector<std::uint8_t>(data + 4, data + 4 + params)};
  // Entry sizes stay small so that the limits, not the fuzzer's memory, decide.
  const std::uint64_t entry_size = (static_cast<std::uint64_t>(data[2]) << 8 | data[3]) * 64;
  quobra::SpanReader blocks(std::span(data + 4 + params, size - 4 - params));
  quobra::FilterFrameReader frames(blocks);
  quobra::EntryOutputWriter out(nullptr);
  if (quobra::decode_media_entry(frames, header, entry_size, "f", out) && out.written() != entry_size) __builtin_trap();
  return 0;
}
