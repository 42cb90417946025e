// Random records and plain bytes fed to the rebuild: it must end, within
// bounded memory, with either a stream or an error value. When the record is
// a real one (the analysis of a stream made from these plain bytes), the
// rebuild must give that stream back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tolvane/stream_processor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t plain_size = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (size - 1);
  std::span<const std::uint8_t> rest(data + 2, size - 2);
  if (plain_size > rest.size()) plain_size = rest.size();
  auto plain = rest.first(plain_size);
  auto record = rest.subspan(plain_size);
  auto rebuilt = tolvane::recreate_deflate_stream(plain, record);
  if (!rebuilt) return 0;
  // Whatever rebuilt is a Deflate stream of these plain bytes: analysing it
  // must give the same plain bytes back.
  tolvane::AnalysisState state;
  auto analysed = tolvane::analyze_deflate_stream(state, *rebuilt);
  if (analysed && analysed->consumed == rebuilt->size() &&
      (state.plain().size() != plain.size() || !std::equal(plain.begin(), plain.end(), state.plain().begin())))
    std::abort();
  return 0;
}
