// Random bytes as a reconstruction record: decoding fails cleanly or gives a
// record that encodes back to a record decoding to the same values.
#include <cstdint>
#include <cstdlib>

#include "tolvane/reconstruction_record_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto r = tolvane::decode_reconstruction_record({data, size});
  if (!r) return 0;
  auto again = tolvane::encode_reconstruction_record(r->parameters, r->corrections);
  auto back = tolvane::decode_reconstruction_record(again);
  if (!back || !(back->parameters == r->parameters) || back->corrections != r->corrections) std::abort();
  return 0;
}
