#include "foreign/zip_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "foreign/zip_format.h"
#include "i18n/translate.h"
#include "util/display_text.h"
#include "util/progress_state.h"
#include "util/le_bytes.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

CommandError damaged(std::string message) { return {CommandErrorKind::Damaged, std::move(message)}; }

// Code points of CP437 bytes 0x80..0xFF.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Yields at most the entry's size of stored bytes.
class StoredEntryReader final : public ByteReader {
 public:
  StoredEntryReader(ForeignFile& file, std::uint64_t start, std::uint64_t size) : range_(file, start, size) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override { return range_.read(out); }

 private:
  FileRangeReader range_;
};

// Raw Deflate (no zlib or gzip wrapper) over at most the packed size. Input
// that runs out before the stream's end simply ends the output: the caller
// sees fewer bytes than the entry's size and reports the truncation.
class InflateEntryReader final : public ByteReader {
 public:
  InflateEntryReader(ForeignFile& file, std::uint64_t start, std::uint64_t packed)
      : input_(file, start, packed), buffer_(64 * 1024) {}
  ~InflateEntryReader() override {
    if (initialised_) inflateEnd(&stream_);
  }
  InflateEntryReader(const InflateEntryReader&) = delete;
  InflateEntryReader& operator=(const InflateEntryReader&) = delete;

  bool init() {
    std::memset(&stream_, 0, sizeof stream_);
    initialised_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
    return initialised_;
  }

  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    if (finished_ || out.empty()) return std::size_t{0};
    for (;;) {
      if (stream_.avail_in == 0 && !input_done_) {
        auto got = read_up_to(input_, buffer_);
        if (!got) return io_fail(got.error());
        if (*got == 0) input_done_ = true;
        stream_.next_in = buffer_.data();
        stream_.avail_in = static_cast<uInt>(*got);
      }
      stream_.next_out = out.data();
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size(), 1u << 30));
      const uInt before = stream_.avail_out;
      int rc = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = before - stream_.avail_out;
      if (rc == Z_STREAM_END) {
        finished_ = true;
        return produced;
      }
      if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT)
        return io_fail(IoError::invalid_data(stream_.msg ? stream_.msg : "invalid Deflate data"));
      if (rc == Z_MEM_ERROR) return io_fail(IoError::other("out of memory"));
      if (produced > 0) return produced;
      if (input_done_ && stream_.avail_in == 0) {
        finished_ = true;
        return std::size_t{0};
      }
    }
  }

 private:
  FileRangeReader input_;
  std::vector<std::uint8_t> buffer_;
  z_stream stream_{};
  bool initialised_ = false;
  bool input_done_ = false;
  bool finished_ = false;
};

struct EndLocation {
  std::uint64_t entries;
  std::uint64_t dir_size;
  std::uint64_t dir_offset;
};

// Finds the end record in the tail and, when its values are saturated, the
// Zip64 end record it points to.
std::expected<EndLocation, CommandError> find_zip_end_record(ForeignFile& file, std::uint64_t size) {
  const std::uint64_t tail_size = std::min(size, zip::kEndSearchWindow);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
  if (auto ok = file.read_exact_at(size - tail_size, tail); !ok) return std::unexpected(foreign_reading_error(ok.error()));
  std::optional<std::size_t> found;
  for (std::size_t p = tail.size() - zip::kEndSize + 1; p-- > 0;) {
    if (get_le<std::uint32_t>(tail, p) == zip::kEndSignature) {
      found = p;
      break;
    }
  }
  if (!found)
    return std::unexpected(damaged(tr("This ZIP file has no index at its end: it is damaged or incomplete.")));
  const std::size_t p = *found;
  EndLocation end{get_le<std::uint16_t>(tail, p + zip::kEndEntryCount),
                  get_le<std::uint32_t>(tail, p + zip::kEndDirSize),
                  get_le<std::uint32_t>(tail, p + zip::kEndDirOffset)};
  const bool saturated = end.entries == 0xFFFF || end.dir_size == zip::kSaturated32 ||
                         end.dir_offset == zip::kSaturated32;
  if (saturated && p >= zip::kZip64LocatorSize &&
      get_le<std::uint32_t>(tail, p - zip::kZip64LocatorSize) == zip::kZip64LocatorSignature) {
    const std::uint64_t z = get_le<std::uint64_t>(tail, p - zip::kZip64LocatorSize + zip::kZip64LocatorEndOffset);
    if (z <= size && size - z >= zip::kZip64EndSize) {
      std::uint8_t record[zip::kZip64EndSize];
      if (auto ok = file.read_exact_at(z, record); !ok) return std::unexpected(foreign_reading_error(ok.error()));
      if (get_le<std::uint32_t>(record, 0) == zip::kZip64EndSignature) {
        end.entries = get_le<std::uint64_t>(record, zip::kZip64EndEntryCount);
        end.dir_size = get_le<std::uint64_t>(record, zip::kZip64EndDirSize);
        end.dir_offset = get_le<std::uint64_t>(record, zip::kZip64EndDirOffset);
      }
    }
  }
  return end;
}

// Replaces saturated 32-bit fields with the values of the Zip64 extra block.
void apply_zip64_extra(std::span<const std::uint8_t> extra, std::uint64_t& size, std::uint64_t& packed,
                       std::uint64_t& offset) {
  std::size_t pos = 0;
  while (extra.size() - pos >= 4) {
    const std::uint16_t id = get_le<std::uint16_t>(extra, pos);
    const std::uint16_t length = get_le<std::uint16_t>(extra, pos + 2);
    pos += 4;
    if (length > extra.size() - pos) return;
    if (id != zip::kZip64ExtraId) {
      pos += length;
      continue;
    }
    std::span<const std::uint8_t> block = extra.subspan(pos, length);
    std::size_t at = 0;
    for (std::uint64_t* field : {&size, &packed, &offset}) {
      if (*field != zip::kSaturated32) continue;
      if (block.size() - at < 8) continue;
      *field = get_le<std::uint64_t>(block, at);
      at += 8;
    }
    return;
  }
}

}  // namespace

std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::int64_t dos_time_to_unix(std::uint16_t time, std::uint16_t date) {
  const unsigned month = (date >> 5) & 15;
  const unsigned day = date & 31;
  if (month == 0 || month > 12 || day == 0) return 0;
  const std::int64_t year = (date >> 9) + 1980;
  const std::int64_t hours = time >> 11, minutes = (time >> 5) & 63, seconds = (time & 31) * 2;
  return days_from_civil(year, month, day) * 86400 + hours * 3600 + minutes * 60 + seconds;
}

std::string_view zip_method_label(std::uint16_t method) {
  switch (method) {
    case 0: return "Stored";
    case 8: return "Deflate";
    case 9: return "Deflate64";
    case 12: return "BZip2";
    case 14: return "LZMA";
    case 93: return "Zstandard";
    case 95: return "XZ";
    case 98: return "PPMd";
    case 99: return "AES";
    default: return "Compressed";
  }
}

std::string decode_zip_name(std::span<const std::uint8_t> bytes, std::uint16_t flags) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string utf8 = display_text(raw);
  if ((flags & zip::kFlagUtf8) || utf8 == raw) return utf8;
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{kCp437High[b - 0x80]});
  return out;
}

std::expected<std::vector<ForeignEntry>, CommandError> list_zip_archive(ForeignFile& file, std::string_view path,
                                                                     std::uint64_t* directory_offset) {
  auto size_or = file.size();
  if (!size_or) return std::unexpected(foreign_reading_error(size_or.error()));
  const std::uint64_t size = *size_or;
  const auto too_short = [] { return damaged(tr("This ZIP file is too short: it is empty or damaged.")); };
  if (size < 4) return std::unexpected(too_short());
  std::uint8_t magic[4];
  if (auto ok = file.read_exact_at(0, magic); !ok) return std::unexpected(foreign_reading_error(ok.error()));
  const bool signature = magic[0] == 'P' && magic[1] == 'K' &&
                         ((magic[2] == 3 && magic[3] == 4) || (magic[2] == 5 && magic[3] == 6) ||
                          (magic[2] == 7 && magic[3] == 8));
  if (!signature)
    return std::unexpected(
        damaged(tr("'{}' is not a ZIP archive: it does not start with a ZIP signature.", display_text(path))));
  if (size < zip::kEndSize) return std::unexpected(too_short());

  auto end = find_zip_end_record(file, size);
  if (!end) return std::unexpected(end.error());
  if (end->dir_size > zip::kMaxCentralDirectory || end->dir_offset > size || end->dir_size > size - end->dir_offset)
    return std::unexpected(damaged(tr("This ZIP file's index is outside the file: it is damaged.")));

  if (directory_offset) *directory_offset = end->dir_offset;
  std::vector<std::uint8_t> dir(static_cast<std::size_t>(end->dir_size));
  if (auto ok = file.read_exact_at(end->dir_offset, dir); !ok) return std::unexpected(foreign_reading_error(ok.error()));

  std::vector<ForeignEntry> entries;
  // The count in the file is not trusted: no more records fit than the
  // directory's bytes can hold.
  // Nor is more reserved than a listing may hold.
  entries.reserve(static_cast<std::size_t>(std::min({end->entries, std::uint64_t{dir.size() / zip::kCentralSize},
                                                     kMaxForeignListingBytes / sizeof(ForeignEntry)})));
  ListingBudget budget;
  std::size_t pos = 0;
  for (std::uint64_t i = 0; i < end->entries; ++i) {
    if (CANCEL_REQUESTED.load(std::memory_order_relaxed))
      return std::unexpected(CommandError{CommandErrorKind::Fatal, tr("Cancelled.")});
    const std::size_t left = dir.size() - pos;
    if (left < zip::kCentralSize) break;
    const std::span<const std::uint8_t> r = std::span<const std::uint8_t>(dir).subspan(pos);
    if (get_le<std::uint32_t>(r, 0) != zip::kCentralSignature) break;
    const std::size_t name_len = get_le<std::uint16_t>(r, zip::kCentralNameLength);
    const std::size_t extra_len = get_le<std::uint16_t>(r, zip::kCentralExtraLength);
    const std::size_t comment_len = get_le<std::uint16_t>(r, zip::kCentralCommentLength);
    if (zip::kCentralSize + name_len + extra_len + comment_len > left) break;

    ForeignEntry e;
    e.flags = get_le<std::uint16_t>(r, zip::kCentralFlags);
    e.method = get_le<std::uint16_t>(r, zip::kCentralMethod);
    e.crc32 = get_le<std::uint32_t>(r, zip::kCentralCrc);
    e.packed_size = get_le<std::uint32_t>(r, zip::kCentralPackedSize);
    e.size = get_le<std::uint32_t>(r, zip::kCentralSize32);
    e.data_offset = get_le<std::uint32_t>(r, zip::kCentralLocalOffset);
    if (e.packed_size == zip::kSaturated32 || e.size == zip::kSaturated32 || e.data_offset == zip::kSaturated32)
      apply_zip64_extra(r.subspan(zip::kCentralSize + name_len, extra_len), e.size, e.packed_size,
                        e.data_offset);
    const std::uint32_t attrs = get_le<std::uint32_t>(r, zip::kCentralExternalAttrs);
    const std::string decoded = decode_zip_name(r.subspan(zip::kCentralSize, name_len), e.flags);
    e.is_dir = !decoded.empty() && (decoded.back() == '/' || decoded.back() == '\\');
    e.is_link = (attrs & 0xF0000000u) == 0xA0000000u;
    if (e.is_link) e.special = SpecialKind::SymbolicLink;
    e.name = normalize_foreign_name(decoded);
    e.method_label = e.is_link ? "Symbolic link" : std::string(zip_method_label(e.method));
    e.mtime = dos_time_to_unix(get_le<std::uint16_t>(r, zip::kCentralDosTime),
                               get_le<std::uint16_t>(r, zip::kCentralDosDate));
    if ((attrs >> 16) != 0)
      e.mode = (attrs >> 16) & 0777;
    else
      e.mode = e.is_dir ? 0755 : 0644;
    if (!budget.add(e)) return std::unexpected(listing_too_large_error(path));
    entries.push_back(std::move(e));
    pos += zip::kCentralSize + name_len + extra_len + comment_len;
  }
  return entries;
}

std::expected<std::uint64_t, CommandError> check_zip_local_header(ForeignFile& file, const ForeignEntry& entry) {
  const auto misplaced = [&] {
    return damaged(tr("'{}': its data is not where the index says. The file is damaged.", terminal_safe_text(entry.name)));
  };
  std::uint8_t local[zip::kLocalSize];
  if (auto ok = file.read_exact_at(entry.data_offset, local); !ok) return std::unexpected(foreign_reading_error(ok.error()));
  if (get_le<std::uint32_t>(local, 0) != zip::kLocalSignature) return std::unexpected(misplaced());
  const std::size_t name_length = get_le<std::uint16_t>(local, zip::kLocalNameLength);
  const std::size_t extra_length = get_le<std::uint16_t>(local, zip::kLocalExtraLength);
  const std::uint64_t skip = zip::kLocalSize + name_length + extra_length;
  if (entry.data_offset > UINT64_MAX - skip) return std::unexpected(misplaced());

  std::vector<std::uint8_t> variable(name_length + extra_length);
  if (auto ok = file.read_exact_at(entry.data_offset + zip::kLocalSize, variable); !ok)
    return std::unexpected(foreign_reading_error(ok.error()));
  const std::uint16_t flags = get_le<std::uint16_t>(local, zip::kLocalFlags);
  const std::string name =
      normalize_foreign_name(decode_zip_name(std::span(variable).first(name_length), flags));
  bool agrees = name == entry.name && get_le<std::uint16_t>(local, zip::kLocalMethod) == entry.method;
  if (agrees && !(flags & zip::kFlagDataDescriptor)) {
    std::uint64_t size = get_le<std::uint32_t>(local, zip::kLocalSize32);
    std::uint64_t packed = get_le<std::uint32_t>(local, zip::kLocalPackedSize), unused = 0;
    if (size == zip::kSaturated32 || packed == zip::kSaturated32)
      apply_zip64_extra(std::span(variable).subspan(name_length), size, packed, unused);
    agrees = get_le<std::uint32_t>(local, zip::kLocalCrc) == entry.crc32 && size == entry.size &&
             packed == entry.packed_size;
  }
  if (!agrees)
    return std::unexpected(
        damaged(tr("'{}': its local header disagrees with the index. The file is damaged.", terminal_safe_text(entry.name))));
  return entry.data_offset + skip;
}

std::expected<void, CommandError> check_zip_layout(ForeignFile& file, const std::vector<ForeignEntry>& entries,
                                                   std::uint64_t directory_offset) {
  struct Span {
    std::uint64_t start, end;
    const ForeignEntry* entry;
  };
  std::vector<Span> spans;
  spans.reserve(entries.size());
  for (const auto& entry : entries) {
    if (entry.data_offset >= directory_offset)
      return std::unexpected(
          damaged(tr("'{}': its data is not where the index says. The file is damaged.", terminal_safe_text(entry.name))));
    std::uint8_t local[zip::kLocalSize];
    if (auto ok = file.read_exact_at(entry.data_offset, local); !ok)
      return std::unexpected(foreign_reading_error(ok.error()));
    if (get_le<std::uint32_t>(local, 0) != zip::kLocalSignature)
      return std::unexpected(
          damaged(tr("'{}': its data is not where the index says. The file is damaged.", terminal_safe_text(entry.name))));
    const std::uint64_t header = zip::kLocalSize + get_le<std::uint16_t>(local, zip::kLocalNameLength) +
                                 get_le<std::uint16_t>(local, zip::kLocalExtraLength);
    // Offsets are below the directory, so only the packed size can overflow.
    const std::uint64_t data = entry.data_offset + header;
    const std::uint64_t end = entry.packed_size > UINT64_MAX - data ? UINT64_MAX : data + entry.packed_size;
    if (end > directory_offset)
      return std::unexpected(
          damaged(tr("The ZIP file is damaged: the data of '{}' runs into its index.", terminal_safe_text(entry.name))));
    spans.push_back({entry.data_offset, end, &entry});
  }
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  const Span* furthest = nullptr;  // the span reaching furthest so far
  for (const Span& span : spans) {
    if (furthest && span.start < furthest->end)
      return std::unexpected(damaged(tr("The ZIP file is damaged: the data of '{}' overlaps that of '{}'.",
                                        terminal_safe_text(span.entry->name), terminal_safe_text(furthest->entry->name))));
    if (!furthest || span.end > furthest->end) furthest = &span;
  }
  return {};
}

std::expected<std::unique_ptr<ByteReader>, CommandError> open_zip_entry_reader(ForeignFile& file,
                                                                             const ForeignEntry& entry) {
  if ((entry.flags & (zip::kFlagEncrypted | zip::kFlagStrongEncryption)) || entry.method == zip::kMethodAes)
    return std::unexpected(CommandError{
        CommandErrorKind::Fatal,
        tr("'{}' is encrypted, and Oxtel reads encrypted archives only in the .qob format.", terminal_safe_text(entry.name))});
  if (entry.method != zip::kMethodStored && entry.method != zip::kMethodDeflate)
    return std::unexpected(CommandError{
        CommandErrorKind::Fatal,
        tr("'{}' uses the {} method, which Oxtel does not read. ZIP files with Stored and Deflate entries open; "
           "7-Zip unpacks the rest.",
           terminal_safe_text(entry.name), zip_method_label(entry.method))});
  auto data_start = check_zip_local_header(file, entry);
  if (!data_start) return std::unexpected(data_start.error());
  const std::uint64_t start = *data_start;
  if (entry.method == zip::kMethodStored) return std::make_unique<StoredEntryReader>(file, start, entry.size);
  auto reader = std::make_unique<InflateEntryReader>(file, start, entry.packed_size);
  if (!reader->init())
    return std::unexpected(wrap_io_error(IoError::other("cannot start the Deflate decoder"), "Decompressing the file"));
  return reader;
}

}  // namespace quobra
