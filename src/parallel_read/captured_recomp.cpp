#include "parallel_read/captured_recomp.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "media/entry_output.h"
#include "media/media_format.h"
#include "recomp/recomp_reader.h"
#include "util/display_text.h"

namespace quobra {

namespace {

constexpr std::string_view kMediaContext = "Reading media data";
constexpr std::size_t kCapturePiece = 1 << 20;
constexpr std::uint64_t kCaptureStep = 16ull << 20;

// The captured bytes, then the frames still unread, then what stopped the
// capture: the failure, or the end of the frames.
class CapturedInput final : public RecompInput {
 public:
  CapturedInput(const CapturedRecomp& captured, FilterFrameReader* rest) : captured_(captured), rest_(rest) {}
  IoResult<std::span<const std::uint8_t>> take(std::size_t n, std::vector<std::uint8_t>& storage) override {
    const std::span<const std::uint8_t> all = captured_.bytes.bytes();
    if (n <= all.size() - pos_) {
      auto view = all.subspan(pos_, n);
      pos_ += n;
      return view;
    }
    const std::size_t held = all.size() - pos_;
    pos_ = all.size();
    if (!rest_) {
      if (captured_.failure) return io_fail(*captured_.failure);
      return io_fail(IoError::unexpected_eof());
    }
    storage.assign(all.end() - static_cast<std::ptrdiff_t>(held), all.end());
    // Grown as the bytes arrive, as when decoding in place, so a damaged
    // length costs no more memory than the frames back.
    while (storage.size() < n) {
      const std::size_t old = storage.size();
      storage.resize(old + std::min(n - old, kCapturePiece));
      if (auto r = read_filter_frames(*rest_, std::span(storage).subspan(old)); !r) return io_fail(r.error());
    }
    return std::span<const std::uint8_t>(storage);
  }
  IoResult<std::unique_ptr<HeldBytes>> set_aside(std::uint64_t n) override {
    const std::span<const std::uint8_t> all = captured_.bytes.bytes();
    if (n <= all.size() - pos_) {
      auto view = all.subspan(pos_, static_cast<std::size_t>(n));
      pos_ += static_cast<std::size_t>(n);
      return hold_in_place(view);
    }
    const std::span<const std::uint8_t> head = all.subspan(pos_);
    pos_ = all.size();
    if (!rest_) {
      if (captured_.failure) return io_fail(*captured_.failure);
      return io_fail(IoError::unexpected_eof());
    }
    RecompBudget::Lease none;
    return hold_bytes(
        head, [this](std::span<std::uint8_t> into) { return read_filter_frames(*rest_, into); }, n,
        captured_.lease ? *captured_.lease : none);
  }
  std::size_t left() const { return captured_.bytes.size() - pos_; }

 private:
  const CapturedRecomp& captured_;
  FilterFrameReader* rest_;
  std::size_t pos_ = 0;
};

struct CancelledWrite {};

class CountingOutput final : public RecompOutput {
 public:
  CountingOutput(EntryOutputWriter& out, const std::atomic<bool>& cancel) : out_(out), cancel_(cancel) {}
  IoResult<void> put(std::span<const std::uint8_t> bytes) override {
    if (cancel_.load()) {
      cancelled_ = true;
      return io_fail(IoError::other("Cancelled."));
    }
    return write_entry_output(out_, bytes);
  }
  bool cancelled() const { return cancelled_; }

 private:
  EntryOutputWriter& out_;
  const std::atomic<bool>& cancel_;
  bool cancelled_ = false;
};

}  // namespace

bool is_rebuildable_entry(const EntryRecord& record) {
  return record.filter && record.filter->kind == kFilterKindDeflate && record.filter->method == kMethodRecomp &&
         record.filter->params.empty();
}

CapturedRecomp capture_recomp_frames(FilterFrameReader& frames, RecompBudget::Lease& lease) {
  CapturedRecomp captured;
  captured.lease = &lease;
  const std::uint64_t first = lease.bytes();
  // Room for as much as the budget could ever grant: memory is used only
  // where bytes arrive, and the bytes never move while they grow, so what
  // is held is what the lease says. Where less room is to be had, the
  // capture stops there as it does at the budget's limit.
  captured.bytes = ReservedBytes(static_cast<std::size_t>(lease.bound()), kCapturePiece);
  for (;;) {
    const std::size_t old = captured.bytes.size();
    if (old + kCapturePiece > captured.bytes.capacity()) return captured;
    if (first + old + kCapturePiece > lease.bytes()) {
      // Charged ahead in steps, so that a large container asks a few times.
      const std::uint64_t step = std::max<std::uint64_t>(kCaptureStep, old / 4);
      if (lease.resize(first + old + step) != RecompBudget::Growth::Granted) return captured;
    }
    captured.bytes.resize(old + kCapturePiece);
    auto got = frames.read(captured.bytes.bytes().subspan(old));
    if (!got) {
      captured.bytes.resize(old);
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      captured.failure = got.error();
      break;
    }
    captured.bytes.resize(old + *got);
    if (*got == 0) {
      captured.complete = true;
      break;
    }
  }
  lease.resize(first + captured.bytes.size());
  return captured;
}

std::expected<std::uint32_t, CommandError> rebuild_captured_entry(const CapturedRecomp& captured,
                                                                  FilterFrameReader* rest, const EntryRecord& record,
                                                                  ByteWriter& destination,
                                                                  const std::atomic<bool>& cancel) {
  CapturedInput input(captured, rest);
  EntryOutputWriter out(&destination);
  CountingOutput sink(out, cancel);
  if (auto done = walk_recomp_container(input, record.size, sink); !done) {
    if (sink.cancelled()) return command_fail(CommandErrorKind::Fatal, "Cancelled.");
    return std::unexpected(wrap_io_error(done.error(), kMediaContext));
  }
  // The closing checks of every filtered entry: the rest of the frames is
  // read first, then nothing may be left, then the length must be right.
  std::uint64_t extra = input.left();
  if (rest) {
    auto skipped = skip_filter_frames(*rest);
    if (!skipped) return std::unexpected(wrap_io_error(skipped.error(), kMediaContext));
    extra += *skipped;
  } else if (captured.failure) {
    return std::unexpected(wrap_io_error(*captured.failure, kMediaContext));
  }
  const std::string name = display_text(record.name);
  if (extra != 0)
    return command_fail(CommandErrorKind::Damaged, fmt::format("Archive is damaged (extra data after '{}').", name));
  if (out.written() != record.size)
    return command_fail(CommandErrorKind::Damaged, fmt::format("Archive is damaged ('{}' has the wrong length).", name));
  return out.crc32();
}

}  // namespace quobra
