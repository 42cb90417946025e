#include "recomp/recomp_builder.h"

#include <algorithm>
#include <new>

#include "recomp/deflate_rebuild.h"
#include "recomp/recomp_detect.h"
#include "tolvane/stream_processor.h"
#include "util/le_bytes.h"

namespace quobra {

namespace {

// An analysis asks for this much more at a time, or a quarter of what it
// holds when that is more, so that a large stream asks a few dozen times.
constexpr std::uint64_t kChargeStep = 16ull << 20;
// The most plain text a Deflate stream of n bytes can hold: a 258-byte
// copy costs at least 2 bits, and a stored block carries its bytes as they
// are (with the reader's one symbol of slack).
std::uint64_t plain_room(std::uint64_t n) { return std::min<std::uint64_t>(n, (1ull << 40)) * 1032 + 65536; }
// Kept plain texts up to this size are copied out of the analysis's room
// (part of the fixed room every file is leased with, see content_filters).
constexpr std::uint64_t kCompactedPlain = 8ull << 20;

// What one file's build holds, on the lease: `kept_` (the lease's first
// bytes and the kept segments) plus, while a stream is read, its analysis.
class BuildCharge final : public tolvane::AnalysisMemoryGate {
 public:
  explicit BuildCharge(RecompBudget::Lease* lease) : lease_(lease), kept_(lease ? lease->bytes() : 0) {}

  std::uint64_t allow(std::uint64_t held) override {
    if (gave_way_) return 0;
    const std::uint64_t capacity = lease_->bound();
    const std::uint64_t want = std::min(kept_ + held + std::max(kChargeStep, held / 4), capacity);
    if (want <= kept_ + held) return 0;  // the stream alone passes the bound: left as it is
    switch (lease_->resize(want)) {
      case RecompBudget::Growth::Granted: return want - kept_;
      case RecompBudget::Growth::TooLarge: return 0;
      case RecompBudget::Growth::Yield: gave_way_ = true; return 0;
    }
    return 0;
  }
  // After an analysis: true when `more` bytes of the kept segment fit (the
  // lease then holds exactly what is kept); false leaves the stream out.
  bool keep(std::uint64_t more) {
    if (!lease_) return true;
    if (gave_way_) return false;
    switch (lease_->resize(kept_ + more)) {
      case RecompBudget::Growth::Granted: kept_ += more; return true;
      case RecompBudget::Growth::TooLarge: break;
      case RecompBudget::Growth::Yield: gave_way_ = true; break;
    }
    lease_->resize(kept_);
    return false;
  }
  void drop_analysis() {
    if (lease_) lease_->resize(kept_);
  }
  bool gave_way() const { return gave_way_; }
  tolvane::AnalysisMemoryGate* gate() { return lease_ ? this : nullptr; }

 private:
  RecompBudget::Lease* lease_;
  std::uint64_t kept_;
  bool gave_way_ = false;
};

struct KeptStream {
  std::uint64_t consumed = 0;
  std::vector<std::uint8_t> plain;
  std::vector<std::uint8_t> reconstruction;
};

// Analyses the stream at the start of `input` under the engine guard.
std::optional<KeptStream> analyse_candidate(std::span<const std::uint8_t> input, BuildCharge& charge) {
  QuietPanicScope quiet;
  try {
    tolvane::AnalysisState state;
    state.plain_text_limit = kMaxSegmentPlain;
    state.max_chain_length = 4096;
    state.memory_gate = charge.gate();
    // Room for the largest text the stream can hold: memory is used only
    // where bytes arrive, and the text never moves while it grows.
    state.plain_text.data.reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(kMaxSegmentPlain + 2 * 65536, plain_room(input.size()))));
    auto result = tolvane::analyze_deflate_stream(state, input);
    if (!result) return std::nullopt;
    KeptStream kept{result->consumed, {}, std::move(result->reconstruction)};
    std::vector<tolvane::DeflateTokenBlock>().swap(result->blocks);
    std::vector<std::uint8_t>& text = state.plain_text.data;
    if (state.plain_text.prefix_length == 0 &&
        (text.size() > kCompactedPlain || text.capacity() - text.size() < kCompactedPlain)) {
      kept.plain = std::move(text);  // no second copy of a large stream
    } else {
      // A small text in a large room: kept in a room of its own size, so
      // that many kept streams do not hold many large rooms.
      const auto plain = state.plain();
      kept.plain.assign(plain.begin(), plain.end());
    }
    return kept;
  } catch (...) {
    return std::nullopt;
  }
}

RecompBuild::Piece own_piece(std::vector<std::uint8_t> bytes) { return {{}, std::move(bytes)}; }

void append_raw(RecompBuild& build, std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> head{kSegmentRaw};
  put_le<std::uint64_t>(head, bytes.size());
  build.pieces.push_back(own_piece(std::move(head)));
  build.pieces.push_back({bytes, {}});
}

std::optional<RecompBuild> build_unguarded(std::span<const std::uint8_t> file, RecompSource source,
                                           BuildCharge& charge) {
  const std::uint64_t n = file.size();
  RecompBuild build;
  std::vector<std::uint64_t> candidates = find_deflate_streams(file, source);
  std::uint64_t last_end = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::uint64_t c = candidates[i];
    if (c < last_end || c >= n) continue;
    auto stream = analyse_candidate(file.subspan(static_cast<std::size_t>(c)), charge);
    if (charge.gave_way()) return std::nullopt;
    if (!stream) {
      charge.drop_analysis();
      continue;
    }
    const std::uint64_t t = stream->consumed;
    const std::uint64_t r = stream->reconstruction.size();
    if (t < kMinKeptStream || t > n - c || t < 2 * r || r > kMaxSegmentRecord ||
        stream->plain.size() > kMaxSegmentPlain || !charge.keep(stream->plain.size() + r + 32)) {
      if (charge.gave_way()) return std::nullopt;
      charge.drop_analysis();
      continue;
    }
    if (last_end < c) append_raw(build, file.subspan(last_end, c - last_end));
    std::vector<std::uint8_t> head{kSegmentDeflate};
    put_le<std::uint64_t>(head, stream->plain.size());
    put_le<std::uint32_t>(head, static_cast<std::uint32_t>(r));
    build.pieces.push_back(own_piece(std::move(head)));
    if (!stream->plain.empty()) build.pieces.push_back(own_piece(std::move(stream->plain)));
    if (r != 0) build.pieces.push_back(own_piece(std::move(stream->reconstruction)));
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
  if (last_end < n) append_raw(build, file.subspan(last_end));
  build.pieces.push_back(own_piece({kSegmentEnd}));
  return build;
}

ChargedBuild build_guarded(std::span<const std::uint8_t> file, RecompSource source, RecompBudget::Lease* lease) {
  BuildCharge charge(lease);
  // Streams that expand a lot make the container many times the file; when
  // memory runs short the file is simply stored as it is.
  try {
    auto build = build_unguarded(file, source, charge);
    return {std::move(build), charge.gave_way()};
  } catch (const std::bad_alloc&) {
    charge.drop_analysis();
    return {std::nullopt, charge.gave_way()};
  }
}

}  // namespace

std::optional<RecompBuild> build_recomp_container(std::span<const std::uint8_t> file, RecompSource source) {
  return build_guarded(file, source, nullptr).build;
}

ChargedBuild build_recomp_container(std::span<const std::uint8_t> file, RecompSource source,
                                    RecompBudget::Lease& lease) {
  return build_guarded(file, source, &lease);
}

}  // namespace quobra
