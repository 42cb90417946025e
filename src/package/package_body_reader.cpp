/*
 * Finds the header, body and tag of a package and then walks the body in pieces, either to compute
 * its tag or to decrypt and decompress it. PackageSource supplies bytes by offset, and
 * locate_package_parts turns them into the layout that both walks start from. The tag covers the
 * body as stored, so it is computed before any decryption and in a pass of its own. Nothing here
 * compares it with the tag in the layout; that is left to the caller.
 */
#include "package/package_body_reader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "package/json_field.h"
#include "package/package_format.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

// A full piece is above the size from which PackageKeystream::apply shares its work among threads;
// much smaller pieces would be decrypted on one thread.
constexpr std::size_t kBodyPiece = 1 << 20;

IoError unreadable(std::string_view why) {
  return IoError::invalid_data(fmt::format("The package body is not readable: {}", why));
}

}  // namespace

// Being too large is not a failure here: the source is still returned, and the caller has to ask
// too_large() before using it.
IoResult<std::unique_ptr<PackageSource>> PackageSource::open(const std::string& path, std::uint64_t max_size) {
  auto file = open_for_reading(path);
  if (!file) return io_fail(file.error());
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<PackageSource> source(new PackageSource());
  struct stat st {};
  if (::fstat(file->get(), &st) == 0 && S_ISREG(st.st_mode)) {
    source->size_ = static_cast<std::uint64_t>(st.st_size);
    source->too_large_ = source->size_ > max_size;
    // Holding a valid handle is what makes read_at use the file instead of memory_.
    source->file_ = std::move(*file);
    return source;
  }
  // A pipe or a device cannot be read twice: what it gives is kept, and one
  // that goes on past what a package of this size could hold is refused.
  const std::uint64_t cap = std::min(max_size, kMaxUnseekableBytes);
  FdReader reader(file->get());
  std::vector<std::uint8_t> piece(kBodyPiece);
  for (;;) {
    auto got = reader.read(piece);
    if (!got) return io_fail(got.error());
    if (*got == 0) break;
    // Tested before the piece is added, so memory_ never exceeds the cap; exactly `cap` bytes are
    // still accepted. Past it the bytes are dropped and size() becomes 0.
    if (source->memory_.size() + *got > cap) {
      source->too_large_ = true;
      source->memory_.clear();
      break;
    }
    source->memory_.insert(source->memory_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got));
  }
  source->size_ = source->memory_.size();
  return source;
}

// May give fewer bytes than asked for, so callers loop or check the count. The size is the one
// seen at open: bytes appended to the file later are not read, and a file cut short since then
// gives 0 early.
IoResult<std::size_t> PackageSource::read_at(std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (offset >= size_ || out.empty()) return 0;
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), size_ - offset));
  if (!file_.valid()) {
    std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
    return n;
  }
  for (;;) {
    // pread takes its own offset and leaves the file position alone, so reads may come in any
    // order.
    const ssize_t got = ::pread(file_.get(), out.data(), n, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return io_fail(IoError::from_errno(errno));
  }
}

std::expected<PackageLayout, std::string> locate_package_parts(const PackageSource& source) {
  const std::size_t signature = kPackageSignature.size();
  std::vector<std::uint8_t> head(signature);
  auto got = source.read_at(0, head);
  if (!got) return std::unexpected(got.error().message());
  if (source.size() <= 9 || *got < signature ||
      !std::equal(head.begin(), head.end(), reinterpret_cast<const std::uint8_t*>(kPackageSignature.data())))
    return std::unexpected("Not a Quobra package (.qob).");
  // The header line, up to its LF; past the limit the LF is only looked for.
  std::string header;
  std::vector<std::uint8_t> piece(65536);
  std::uint64_t at = signature;
  bool found = false;
  while (!found) {
    auto n = source.read_at(at, piece);
    if (!n) return std::unexpected(n.error().message());
    // The end came before any LF. This also answers for an overlong header without an LF, since
    // the size limit is tested after the loop.
    if (*n == 0) return std::unexpected("The package has no header.");
    auto bytes = std::span(piece).first(*n);
    auto lf = std::find(bytes.begin(), bytes.end(), std::uint8_t{'\n'});
    found = lf != bytes.end();
    const std::size_t take = static_cast<std::size_t>(lf - bytes.begin());
    // Keeps at most one byte more than the limit, so memory stays bounded while the search goes
    // on. With the header exactly at the limit there is room for 1, so the subtraction cannot
    // wrap.
    if (header.size() <= kMaxPackageHeaderBytes)
      header.append(reinterpret_cast<const char*>(bytes.data()), std::min(take, kMaxPackageHeaderBytes + 1 - header.size()));
    at += take;
  }
  // After the loop `at` is the offset of the LF, so this is the header's full length even where
  // the kept text was cut.
  if (at - signature > kMaxPackageHeaderBytes) return std::unexpected("The package header is too large.");
  if (!is_valid_utf8(header)) return std::unexpected("The package header is not text.");
  // Both a bare true and the string "true" count; an absent member or any other value means a
  // package that is not encrypted.
  const bool encrypted = read_json_field(header, "encrypted") == "true";
  if (read_json_field(header, "format") != kPackageFormatName) return std::unexpected("Not a Quobra package (.qob).");
  PackageLayout layout;
  layout.body_offset = at + 1;
  // Cannot wrap: the LF was read inside the source, so the body starts at size() at the latest.
  const std::uint64_t rest = source.size() - layout.body_offset;
  layout.header_text = std::move(header);
  if (!encrypted) {
    layout.body_size = rest;
    return layout;
  }
  // The tag is the last kPackageTagBytes of the file. A rest of exactly that length is accepted
  // and leaves an empty body.
  if (rest < kPackageTagBytes) return std::unexpected("The package is truncated.");
  layout.body_size = rest - kPackageTagBytes;
  PackageTag tag;
  auto tag_read = source.read_at(layout.body_offset + layout.body_size, tag);
  if (!tag_read) return std::unexpected(tag_read.error().message());
  if (*tag_read != tag.size()) return std::unexpected("The package is truncated.");
  layout.tag = tag;
  return layout;
}

std::optional<PackageTag> compute_package_tag_of(const PackageSource& source, const PackageLayout& layout,
                                                 const SecretBytes& keys, const BodyPieceObserver& observer) {
  // The tagged text is the header without its LF, followed directly by the body.
  PackageTagger tagger(keys, std::span(reinterpret_cast<const std::uint8_t*>(layout.header_text.data()),
                                       layout.header_text.size()));
  std::vector<std::uint8_t> piece(kBodyPiece);
  for (std::uint64_t at = 0; at < layout.body_size;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), layout.body_size - at));
    auto got = source.read_at(layout.body_offset + at, std::span(piece).first(want));
    // Reading 0 bytes before body_size is reached means the file is shorter than when it was
    // located; without this test the loop would never end.
    if (!got || *got == 0) return std::nullopt;
    tagger.update(std::span(piece).first(*got));
    at += *got;
    if (observer && !observer(*got)) return std::nullopt;
  }
  return tagger.finish();
}

struct PackageBodyReader::State {
  ZSTD_DCtx* ctx = ZSTD_createDCtx();
  std::vector<std::uint8_t> input = std::vector<std::uint8_t>(kBodyPiece);
  // Empty at first, so the first read() goes straight to fill_input.
  ZSTD_inBuffer in{nullptr, 0, 0};
  std::size_t last = 0;  // the decoder's last hint: 0 between frames
  ~State() { ZSTD_freeDCtx(ctx); }
};

PackageBodyReader::PackageBodyReader(const PackageSource& source, const PackageLayout& layout,
                                     std::unique_ptr<PackageKeystream> keys, std::uint64_t limit,
                                     BodyPieceObserver observer)
    : source_(source),
      offset_(layout.body_offset),
      end_(layout.body_offset + layout.body_size),
      keys_(std::move(keys)),
      limit_(limit),
      observer_(std::move(observer)),
      state_(std::make_unique<State>()) {}

// Defined here, where State is complete, because the unique_ptr's deleter needs the full type.
PackageBodyReader::~PackageBodyReader() = default;

// Called only when the decoder has used up its input and body bytes remain, since it overwrites
// the buffer that `in` points to.
IoResult<void> PackageBodyReader::fill_input() {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(state_->input.size(), end_ - offset_));
  auto got = source_.read_at(offset_, std::span(state_->input).first(want));
  if (!got) return io_fail(got.error());
  if (*got == 0) return io_fail(IoError::unexpected_eof());
  auto piece = std::span(state_->input).first(*got);
  // Decrypts in place. The keystream counts its own offset, so each byte read must pass through it
  // exactly once and in order.
  if (keys_) keys_->apply(piece);
  offset_ += *got;
  state_->in = {state_->input.data(), *got, 0};
  if (observer_ && !observer_(*got)) return io_fail(IoError::cancelled());
  return {};
}

IoResult<std::size_t> PackageBodyReader::read(std::span<std::uint8_t> out) {
  if (!state_->ctx) return io_fail(unreadable("out of memory"));
  if (out.empty()) return 0;
  for (;;) {
    if (state_->in.pos == state_->in.size) {
      if (offset_ == end_) {
        // A hint above 0 means the decoder is still inside a frame. An empty body never sets it
        // and reads as an empty stream.
        if (state_->last > 0) return io_fail(unreadable("the compressed data ends early"));
        return 0;
      }
      if (auto filled = fill_input(); !filled) return io_fail(filled.error());
      if (first_) {
        first_ = false;
        // Only the first piece can start with the first frame's header. The size is merely what
        // that header claims; the limit is enforced on the bytes that really come out.
        const unsigned long long stated = ZSTD_getFrameContentSize(state_->in.src, state_->in.size);
        if (stated != ZSTD_CONTENTSIZE_UNKNOWN && stated != ZSTD_CONTENTSIZE_ERROR) stated_size_ = stated;
      }
    }
    ZSTD_outBuffer dst{out.data(), out.size(), 0};
    state_->last = ZSTD_decompressStream(state_->ctx, &dst, &state_->in);
    if (ZSTD_isError(state_->last)) return io_fail(unreadable(ZSTD_getErrorName(state_->last)));
    produced_ += dst.pos;
    // The count is tested after decoding, so `out` may already hold bytes past the limit, but they
    // are never reported as read. Exactly `limit_` bytes are allowed.
    if (produced_ > limit_) return io_fail(IoError::invalid_data("The package is too large to open."));
    // The decoder may take input without giving output. Returning 0 then would look like the end
    // of the stream, so the loop goes on.
    if (dst.pos > 0) return dst.pos;
  }
}

}  // namespace quobra
