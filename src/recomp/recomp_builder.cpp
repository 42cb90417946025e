#include "recomp/recomp_builder.h"

#include <new>

#include "recomp/deflate_rebuild.h"
#include "recomp/recomp_detect.h"
#include "tolvane/stream_processor.h"
#include "util/le_bytes.h"

namespace quobra {

namespace {

struct KeptStream {
  std::uint64_t consumed = 0;
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> reconstruction;
};

// Analyses the stream at the start of `input` under the engine guard.
std::optional<KeptStream> analyse_candidate(std::span<const std::uint8_t> input) {
  QuietPanicScope quiet;
  try {
    tolvane::AnalysisState state;
    state.plain_text_limit = kMaxSegmentPlain;
    state.max_chain_length = 4096;
    auto result = tolvane::analyze_deflate_stream(state, input);
    if (!result) return std::nullopt;
    KeptStream kept{result->consumed, {}, std::move(result->reconstruction)};
    if (state.plain_text.prefix_length == 0) {
      kept.plain = std::move(state.plain_text.data);  // no second copy of a large stream
    } else {
      const auto plain = state.plain();
      kept.plain.assign(plain.begin(), plain.end());
    }
    return kept;
  } catch (...) {
    return std::nullopt;
  }
}

void append_raw(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.push_back(kSegmentRaw);
  put_le<std::uint64_t>(out, bytes.size());
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

namespace {

std::optional<RecompBuild> build_unguarded(std::span<const std::uint8_t> file, RecompSource source) {
  const std::uint64_t n = file.size();
  RecompBuild build;
  build.container.reserve(static_cast<std::size_t>(4 * n));
  std::vector<std::uint64_t> candidates = find_deflate_streams(file, source);
  std::uint64_t last_end = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::uint64_t c = candidates[i];
    if (c < last_end || c >= n) continue;
    auto stream = analyse_candidate(file.subspan(static_cast<std::size_t>(c)));
    if (!stream) continue;
    const std::uint64_t t = stream->consumed;
    const std::uint64_t r = stream->reconstruction.size();
    if (t < kMinKeptStream || t > n - c || t < 2 * r || r > kMaxSegmentRecord ||
        stream->plain.size() > kMaxSegmentPlain)
      continue;
    if (last_end < c) append_raw(build.container, file.subspan(last_end, c - last_end));
    build.container.push_back(kSegmentDeflate);
    put_le<std::uint64_t>(build.container, stream->plain.size());
    put_le<std::uint32_t>(build.container, static_cast<std::uint32_t>(r));
    build.container.insert(build.container.end(), stream->plain.begin(), stream->plain.end());
    build.container.insert(build.container.end(), stream->reconstruction.begin(), stream->reconstruction.end());
    ++build.streams;
    last_end = c + t;
    if (source == RecompSource::Gzip) {
      // Past the member's CRC-32 and size: where the next member must start.
      const std::uint64_t j = c + t + 8;
      if (j < n) {
        if (auto next = gzip_member_start(file.subspan(static_cast<std::size_t>(j)))) candidates.push_back(j + *next);
      }
    }
  }
  if (build.streams == 0) return std::nullopt;
  if (last_end < n) append_raw(build.container, file.subspan(last_end));
  build.container.push_back(kSegmentEnd);
  return build;
}

}  // namespace

std::optional<RecompBuild> build_recomp_container(std::span<const std::uint8_t> file, RecompSource source) {
  // Streams that expand a lot make the container many times the file; when
  // memory runs short the file is simply stored as it is.
  try {
    return build_unguarded(file, source);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace quobra
