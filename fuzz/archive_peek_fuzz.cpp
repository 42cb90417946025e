// Feeds arbitrary bytes, in pieces of every size the first byte picks, to the
// extractor's header peek at each depth: it never reads past what it was
// given, and a statement or cover it returns keeps the format's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "oxtel/app/archive_probe.h"
#include "qob_format/archive_format.h"
#include "util/memory_streams.h"
#include "util/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 17 + 1;
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  for (auto depth : {quobra::HeaderPeekDepth::Flags, quobra::HeaderPeekDepth::Statement,
                     quobra::HeaderPeekDepth::Cover}) {
    quobra::SpanReader in(bytes, piece);
    auto peek = quobra::peek_archive_header(in, "fuzz.qob", depth);
    if (in.position() > bytes.size()) std::abort();
    if (!peek) continue;
    if (peek->legal_text &&
        (peek->legal_text->empty() || peek->legal_text->size() > quobra::kMaxLegalLength ||
         !quobra::is_valid_utf8(*peek->legal_text)))
      std::abort();
    if (peek->cover && (peek->cover->empty() || peek->cover->size() > quobra::kMaxCoverLength)) std::abort();
    if (depth != quobra::HeaderPeekDepth::Cover && peek->cover) std::abort();
  }
  return 0;
}
