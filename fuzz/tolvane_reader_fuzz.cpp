// Random bytes as a raw Deflate stream: the reader must fail cleanly or give
// blocks that the writer turns back into exactly the bytes consumed.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tolvane/deflate/deflate_reader.h"
#include "tolvane/deflate/deflate_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tolvane::PlainText plain;
  bool end = false;
  auto r = tolvane::read_deflate_blocks(plain, {data, size}, 1 << 22, end);
  if (!r) return 0;
  tolvane::DeflateWriter w;
  for (const auto& b : r->blocks) w.write_block(b);
  w.flush_whole_bytes();
  auto& out = w.output();
  if (out.size() < r->consumed) std::abort();
  for (std::size_t i = 0; i < r->consumed; ++i) {
    if (out[i] != data[i]) std::abort();
  }
  return 0;
}
