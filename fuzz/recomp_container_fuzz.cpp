// Decodes arbitrary bytes as the Deflate-recompression container of an
// entry whose size comes from the first two bytes; the rest travels as one
// frame. Checks that a successful decode produced exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "media/entry_output.h"
#include "media/filter_frame_reader.h"
#include "recomp/recomp_reader.h"
#include "util/memory_streams.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint64_t entry_size = (static_cast<std::uint64_t>(data[0]) << 8 | data[1]) * 16;
  const std::size_t body = size - 2;
  std::vector<std::uint8_t> stream;
  stream.reserve(body + 8);
  for (int shift = 0; shift < 32; shift += 8) stream.push_back(static_cast<std::uint8_t>(body >> shift));
  stream.insert(stream.end(), data + 2, data + size);
  stream.insert(stream.end(), 4, 0);
  quobra::SpanReader blocks(stream);
  quobra::FilterFrameReader frames(blocks);
  quobra::EntryOutputWriter out(nullptr);
  if (body > 0 && quobra::decode_recomp_container(frames, out, entry_size) && out.written() != entry_size)
    __builtin_trap();
  return 0;
}
