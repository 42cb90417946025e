#include "foreign/gzip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "i18n/translate.h"
#include "util/display_text.h"
#include "util/le_bytes.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

// The members of a gzip stream one after another, as gzip itself reads
// them: each member's trailer is checked when it is reached, and zero
// bytes after the last member are padding. What follows a member and does
// not begin like one is not read, as it never was: gzip too keeps the data
// before it ("trailing garbage ignored"). The input is read through a fixed
// buffer, whatever the stream.
class GzipStreamReader final : public ByteReader {
 public:
  explicit GzipStreamReader(std::unique_ptr<ByteReader> source) : source_(std::move(source)), input_(64 * 1024) {
    initialised_ = inflateInit2(&stream_, 16 + MAX_WBITS) == Z_OK;
  }
  ~GzipStreamReader() override {
    if (initialised_) inflateEnd(&stream_);
  }
  GzipStreamReader(const GzipStreamReader&) = delete;
  GzipStreamReader& operator=(const GzipStreamReader&) = delete;

  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    if (!initialised_) return io_fail(IoError::other("cannot start the gzip decoder"));
    if (finished_ || out.empty()) return std::size_t{0};
    for (;;) {
      if (member_ended_) {
        auto another = start_next_member();
        if (!another) return io_fail(another.error());
        if (!*another) {
          finished_ = true;
          return std::size_t{0};
        }
        member_ended_ = false;
      }
      if (stream_.avail_in == 0) {
        auto got = refill();
        if (!got) return io_fail(got.error());
        if (*got == 0) return io_fail(IoError::unexpected_eof("the gzip data ends early"));
      }
      stream_.next_out = out.data();
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
      const uInt before = stream_.avail_out;
      const int rc = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = before - stream_.avail_out;
      if (rc == Z_STREAM_END) {
        // What follows is looked at only when more is asked for: a reader
        // that stops at its own end marker never sees it.
        member_ended_ = true;
        if (produced > 0) return produced;
        continue;
      }
      if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT)
        return io_fail(IoError::invalid_data(stream_.msg ? stream_.msg : "invalid gzip data"));
      if (rc == Z_MEM_ERROR) return io_fail(IoError::other("out of memory"));
      if (produced > 0) return produced;
    }
  }

 private:
  // Reads the next piece of input after the `keep` bytes still unread,
  // which move to the buffer's front; how many new bytes came.
  IoResult<std::size_t> refill(std::size_t keep = 0) {
    if (keep > 0) std::memmove(input_.data(), stream_.next_in, keep);
    for (;;) {
      auto got = source_->read(std::span(input_).subspan(keep));
      if (!got && got.error().kind() == IoErrorKind::Interrupted) continue;
      if (!got) return got;
      stream_.next_in = input_.data();
      stream_.avail_in = static_cast<uInt>(keep + *got);
      return *got;
    }
  }

  // After a member's trailer: true when another member starts there (the
  // decoder is then ready for it), false at the end of the input, after
  // nothing but zero bytes, or before bytes that are no member's start.
  IoResult<bool> start_next_member() {
    if (stream_.avail_in == 0) {
      auto got = refill();
      if (!got) return io_fail(got.error());
      if (*got == 0) return false;
    }
    if (*stream_.next_in == 0) {
      for (;;) {
        while (stream_.avail_in > 0 && *stream_.next_in == 0) {
          ++stream_.next_in;
          --stream_.avail_in;
        }
        if (stream_.avail_in > 0) return false;
        auto got = refill();
        if (!got) return io_fail(got.error());
        if (*got == 0) return false;
      }
    }
    while (stream_.avail_in < 2) {
      auto got = refill(stream_.avail_in);
      if (!got) return io_fail(got.error());
      // A member's first byte alone at the end is a member cut short.
      if (*got == 0 && stream_.next_in[0] == 0x1f) return io_fail(IoError::unexpected_eof("the gzip data ends early"));
      if (*got == 0) return false;
    }
    if (stream_.next_in[0] != 0x1f || stream_.next_in[1] != 0x8b) return false;
    if (inflateReset(&stream_) != Z_OK) return io_fail(IoError::other("cannot restart the gzip decoder"));
    return true;
  }

  std::unique_ptr<ByteReader> source_;
  std::vector<std::uint8_t> input_;
  z_stream stream_{};
  bool initialised_ = false;
  bool member_ended_ = false;
  bool finished_ = false;
};

constexpr std::uint8_t kFlagExtra = 0x04;
constexpr std::uint8_t kFlagName = 0x08;

}  // namespace

std::unique_ptr<ByteReader> open_gzip_reader(std::unique_ptr<ByteReader> source) {
  return std::make_unique<GzipStreamReader>(std::move(source));
}

std::expected<std::vector<ForeignEntry>, CommandError> list_gzip_archive(ForeignFile& file, std::string_view path) {
  const auto too_short = [] {
    return CommandError{CommandErrorKind::Damaged, tr("This GZIP file is too short: it is empty or damaged.")};
  };
  auto size = file.size();
  if (!size) return std::unexpected(foreign_reading_error(size.error()));
  if (*size < 18) return std::unexpected(too_short());

  std::vector<std::uint8_t> head(4096);
  FileRangeReader range(file, 0);
  auto got = read_up_to(range, head);
  if (!got) return std::unexpected(foreign_reading_error(got.error()));
  head.resize(*got);
  if (head.size() < 4) return std::unexpected(too_short());

  ForeignEntry entry;
  const std::uint8_t flags = head[3];
  if (flags & kFlagName) {
    std::size_t start = 10;
    bool usable = true;
    if (flags & kFlagExtra) {
      if (head.size() >= 12)
        start = 12 + get_le<std::uint16_t>(head, 10);
      else
        usable = false;
    }
    if (usable && start < head.size()) {
      auto end = std::find(head.begin() + static_cast<std::ptrdiff_t>(start), head.end(), 0);
      std::string name = display_text(
          std::string_view(reinterpret_cast<const char*>(head.data() + start),
                           static_cast<std::size_t>(end - head.begin()) - start));
      auto cut = name.find_last_of("/\\");
      if (cut != std::string::npos) name.erase(0, cut + 1);
      entry.name = std::move(name);
    }
  }
  if (entry.name.empty()) {
    std::string_view last = path_last_component(path);
    entry.name = last.size() >= 3 ? display_text(last.substr(0, last.size() - 3)) : std::string();
  }

  std::uint8_t isize[4];
  if (auto ok = file.read_exact_at(*size - 4, isize); !ok) return std::unexpected(foreign_reading_error(ok.error()));
  entry.size = get_le<std::uint32_t>(isize);
  entry.mode = 0644;
  std::vector<ForeignEntry> entries;
  entries.push_back(std::move(entry));
  return entries;
}

}  // namespace quobra
