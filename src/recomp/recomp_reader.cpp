/*
 * Turns a container back into the file's bytes in one forward pass. The walk reads a tag at a
 * time: raw segments are copied through in pieces, while a Deflate segment has its plain bytes set
 * aside, its record read, and both given to the rebuild, which writes straight to the output. The
 * running count of bytes written may not pass the entry's size and must equal it at the end tag.
 * Output is handed on as it is made, so an error can come after part of the entry has gone out.
 */
#include "recomp/recomp_reader.h"

#include <optional>

#include <fmt/format.h>

#include "recomp/deflate_rebuild.h"
#include "recomp/recomp_budget.h"
#include "recomp/recomp_format.h"
#include "util/le_bytes.h"

namespace quobra {

namespace {

// Large reads grow their buffer as the bytes arrive, so a damaged length
// that the stream cannot back costs no more memory than the stream has.
constexpr std::size_t kGrowthPiece = 1 << 20;

class FrameInput final : public RecompInput {
 public:
  explicit FrameInput(FilterFrameReader& frames) : frames_(frames) {
    // A lease of 0 bytes can grow later, whereas a default one has no budget and would refuse,
    // sending all plain bytes to a file. Even this request waits while another lease is waiting to
    // grow.
    if (auto lease = recomp_budget().acquire(0)) lease_ = std::move(*lease);
  }
  // The span returned points into storage, so it holds only until storage is next used.
  IoResult<std::span<const std::uint8_t>> take(std::size_t n, std::vector<std::uint8_t>& storage) override {
    storage.clear();
    while (storage.size() < n) {
      const std::size_t old = storage.size();
      storage.resize(old + std::min(n - old, kGrowthPiece));
      if (auto r = read_filter_frames(frames_, std::span(storage).subspan(old)); !r) return io_fail(r.error());
    }
    return std::span<const std::uint8_t>(storage);
  }
  IoResult<std::unique_ptr<HeldBytes>> set_aside(std::uint64_t n) override {
    // The head is empty because none of the plain bytes have been read yet. The lambda is called
    // only before hold_bytes returns, so capturing this is enough.
    return hold_bytes({}, [this](std::span<std::uint8_t> into) { return read_filter_frames(frames_, into); }, n,
                      lease_);
  }

 private:
  FilterFrameReader& frames_;
  // Bytes held in memory refer to this lease, so they must be dropped before this object.
  RecompBudget::Lease lease_;
};

class EntryOutputSink final : public RecompOutput {
 public:
  explicit EntryOutputSink(EntryOutputWriter& out) : out_(out) {}
  IoResult<void> put(std::span<const std::uint8_t> bytes) override { return write_entry_output(out_, bytes); }

 private:
  EntryOutputWriter& out_;
};

// The value is copied out of storage, so one scratch vector can serve each field in turn.
template <class T>
IoResult<T> take_le(RecompInput& input, std::vector<std::uint8_t>& storage) {
  auto bytes = input.take(sizeof(T), storage);
  if (!bytes) return io_fail(bytes.error());
  return get_le<T>(*bytes);
}

IoError longer_than_file() { return IoError::invalid_data("Deflate segment is longer than the file"); }

// The set-aside plain bytes as the rebuild reads them; keeps what failed.
class HeldSource final : public tolvane::PlainSource {
 public:
  explicit HeldSource(HeldBytes& held) : held_(held) {}
  bool read(std::span<std::uint8_t> into) override {
    auto got = held_.read(into);
    // The interface can report only true or false, so the cause is kept here for the walk to
    // return.
    if (!got) failure = got.error();
    return got.has_value();
  }
  std::optional<IoError> failure;

 private:
  HeldBytes& held_;
};

// Hands rebuilt bytes on while they stay within what is left of the entry.
class BoundedSink final : public tolvane::DeflateSink {
 public:
  BoundedSink(RecompOutput& output, std::uint64_t room) : output_(output), room_(room) {}
  bool write(std::span<const std::uint8_t> bytes) override {
    // Tested before anything is passed on, so a chunk that does not fit is refused whole.
    if (bytes.size() > room_) {
      failure = longer_than_file();
      return false;
    }
    if (auto put = output_.put(bytes); !put) {
      failure = put.error();
      return false;
    }
    room_ -= bytes.size();
    return true;
  }
  std::optional<IoError> failure;

 private:
  RecompOutput& output_;
  std::uint64_t room_;
};

}  // namespace

IoError deflate_wrong_length_error() { return IoError::invalid_data("Deflate data has the wrong length"); }

IoResult<void> walk_recomp_container(RecompInput& input, std::uint64_t entry_size, RecompOutput& output) {
  std::vector<std::uint8_t> scratch, record_storage;
  std::uint64_t written = 0;
  for (;;) {
    auto tag = take_le<std::uint8_t>(input, scratch);
    if (!tag) return io_fail(tag.error());
    switch (*tag) {
      case kSegmentRaw: {
        auto length = take_le<std::uint64_t>(input, scratch);
        if (!length) return io_fail(length.error());
        // written never exceeds entry_size here, so the subtraction cannot wrap, as adding a
        // damaged length to written could. With 900 of 1000 bytes written, a length of 101 is
        // refused before any of it is read.
        if (*length > entry_size - written) return io_fail(longer_than_file());
        std::uint64_t left = *length;
        while (left > 0) {
          // A raw segment of 600,000 bytes goes out as 262,144, 262,144 and 75,712, so scratch
          // stays small whatever the length says.
          const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, kRecompCopyPiece));
          auto bytes = input.take(piece, scratch);
          if (!bytes) return io_fail(bytes.error());
          if (auto r = output.put(*bytes); !r) return r;
          left -= piece;
        }
        written += *length;
        break;
      }
      case kSegmentDeflate: {
        auto plain_length = take_le<std::uint64_t>(input, scratch);
        if (!plain_length) return io_fail(plain_length.error());
        auto record_length = take_le<std::uint32_t>(input, scratch);
        if (!record_length) return io_fail(record_length.error());
        if (*plain_length > kMaxSegmentPlain || *record_length > kMaxSegmentRecord)
          return io_fail(IoError::invalid_data("Deflate segment exceeds the limits"));
        // The plain bytes come first in the stream but cannot be used without the record behind
        // them, so they have to be kept while it is read.
        auto plain = input.set_aside(*plain_length);
        if (!plain) return io_fail(plain.error());
        auto record = input.take(*record_length, record_storage);
        if (!record) return io_fail(record.error());
        HeldSource source(**plain);
        // The segment's header does not say how long the rebuilt stream is, so the limit is
        // enforced as the bytes come out.
        BoundedSink sink(output, entry_size - written);
        auto rebuilt = rebuild_deflate_segment(source, *plain_length, *record, sink);
        // Returns the memory and its charge, or the file, before the next segment asks for room.
        // source must not be read after this, but its failure is a copy and stays valid.
        plain->reset();
        // A swap frees the memory, where clear() would keep up to 64 MiB for the rest of the walk.
        std::vector<std::uint8_t>().swap(record_storage);
        // Input and output errors are looked at first: they are the cause when the rebuild stopped
        // because of them, and its own error would hide that.
        if (source.failure) return io_fail(*source.failure);
        if (sink.failure) return io_fail(*sink.failure);
        if (!rebuilt) {
          if (rebuilt.error().internal)
            return io_fail(IoError::invalid_data("cannot rebuild a Deflate stream (damaged data)"));
          return io_fail(
              IoError::invalid_data(fmt::format("cannot rebuild a Deflate stream ({})", rebuilt.error().debug_text)));
        }
        written += *rebuilt;
        break;
      }
      // The one way out with success. A container that ends short of entry_size fails here, and
      // nothing after the tag is read.
      case kSegmentEnd:
        if (written != entry_size) return io_fail(deflate_wrong_length_error());
        return {};
      default:
        return io_fail(IoError::invalid_data("unknown Deflate segment type"));
    }
  }
}

IoResult<void> decode_recomp_container(FilterFrameReader& frames, EntryOutputWriter& out, std::uint64_t entry_size) {
  // The input, and with it the lease, lasts for this one call, so concurrent decodes hold separate
  // leases on the same budget.
  FrameInput input(frames);
  EntryOutputSink sink(out);
  return walk_recomp_container(input, entry_size, sink);
}

}  // namespace quobra
