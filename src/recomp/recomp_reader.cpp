#include "recomp/recomp_reader.h"

#include <fmt/format.h>

#include "recomp/deflate_rebuild.h"
#include "recomp/recomp_format.h"
#include "util/le_bytes.h"

namespace quobra {

namespace {

// Large reads grow their buffer as the bytes arrive, so a damaged length
// that the stream cannot back costs no more memory than the stream has.
constexpr std::size_t kGrowthPiece = 1 << 20;

class FrameInput final : public RecompInput {
 public:
  explicit FrameInput(FilterFrameReader& frames) : frames_(frames) {}
  IoResult<std::span<const std::uint8_t>> take(std::size_t n, std::vector<std::uint8_t>& storage) override {
    storage.clear();
    while (storage.size() < n) {
      const std::size_t old = storage.size();
      storage.resize(old + std::min(n - old, kGrowthPiece));
      if (auto r = read_filter_frames(frames_, std::span(storage).subspan(old)); !r) return io_fail(r.error());
    }
    return std::span<const std::uint8_t>(storage);
  }

 private:
  FilterFrameReader& frames_;
};

class EntryOutputSink final : public RecompOutput {
 public:
  explicit EntryOutputSink(EntryOutputWriter& out) : out_(out) {}
  IoResult<void> put(std::span<const std::uint8_t> bytes) override { return write_entry_output(out_, bytes); }

 private:
  EntryOutputWriter& out_;
};

template <class T>
IoResult<T> take_le(RecompInput& input, std::vector<std::uint8_t>& storage) {
  auto bytes = input.take(sizeof(T), storage);
  if (!bytes) return io_fail(bytes.error());
  return get_le<T>(*bytes);
}

IoError longer_than_file() { return IoError::invalid_data("Deflate segment is longer than the file"); }

}  // namespace

IoError deflate_wrong_length_error() { return IoError::invalid_data("Deflate data has the wrong length"); }

IoResult<void> walk_recomp_container(RecompInput& input, std::uint64_t entry_size, RecompOutput& output) {
  std::vector<std::uint8_t> scratch, plain_storage, record_storage;
  std::uint64_t written = 0;
  for (;;) {
    auto tag = take_le<std::uint8_t>(input, scratch);
    if (!tag) return io_fail(tag.error());
    switch (*tag) {
      case kSegmentRaw: {
        auto length = take_le<std::uint64_t>(input, scratch);
        if (!length) return io_fail(length.error());
        if (*length > entry_size - written) return io_fail(longer_than_file());
        std::uint64_t left = *length;
        while (left > 0) {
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
        auto plain = input.take(static_cast<std::size_t>(*plain_length), plain_storage);
        if (!plain) return io_fail(plain.error());
        auto record = input.take(*record_length, record_storage);
        if (!record) return io_fail(record.error());
        auto rebuilt = rebuild_deflate_segment(*plain, *record);
        std::vector<std::uint8_t>().swap(plain_storage);
        std::vector<std::uint8_t>().swap(record_storage);
        if (!rebuilt) {
          if (rebuilt.error().internal)
            return io_fail(IoError::invalid_data("cannot rebuild a Deflate stream (damaged data)"));
          return io_fail(
              IoError::invalid_data(fmt::format("cannot rebuild a Deflate stream ({})", rebuilt.error().debug_text)));
        }
        if (rebuilt->size() > entry_size - written) return io_fail(longer_than_file());
        if (auto r = output.put(*rebuilt); !r) return r;
        written += rebuilt->size();
        break;
      }
      case kSegmentEnd:
        if (written != entry_size) return io_fail(deflate_wrong_length_error());
        return {};
      default:
        return io_fail(IoError::invalid_data("unknown Deflate segment type"));
    }
  }
}

IoResult<void> decode_recomp_container(FilterFrameReader& frames, EntryOutputWriter& out, std::uint64_t entry_size) {
  FrameInput input(frames);
  EntryOutputSink sink(out);
  return walk_recomp_container(input, entry_size, sink);
}

}  // namespace quobra
