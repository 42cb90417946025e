#include "foreign/tar_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "foreign/gzip_reader.h"
#include "foreign/tar_format.h"
#include "i18n/translate.h"
#include "util/display_text.h"
#include "util/progress_state.h"
#include "util/text_trim.h"

namespace quobra {

namespace {

CommandError reading_error(IoError e) { return wrap_io_error(std::move(e), "Reading the archive"); }

std::string_view as_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An unsigned decimal with an optional '+'; nothing for anything else.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (value > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::optional<std::int64_t> parse_signed_decimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    if (magnitude > (UINT64_MAX - static_cast<std::uint64_t>(c - '0')) / 10) return std::nullopt;
    magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

bool is_link_type(char type) {
  return type == tar::kTypeHardLink || type == tar::kTypeSymlink || type == tar::kTypeCharDevice ||
         type == tar::kTypeBlockDevice || type == tar::kTypeFifo;
}

// The pax keys this reader acts on; other keys are dropped at once so that a
// run of large pax records cannot pile up in memory.
bool is_used_pax_key(std::string_view key) { return key == "path" || key == "size" || key == "mtime"; }

}  // namespace

std::string read_tar_text(std::span<const std::uint8_t> field) {
  auto end = std::find(field.begin(), field.end(), 0);
  std::string text = display_text(as_text(field.first(static_cast<std::size_t>(end - field.begin()))));
  return std::string(trim_whitespace(text));
}

void parse_pax_records(std::span<const std::uint8_t> data, std::map<std::string, std::string>& map) {
  std::size_t pos = 0;
  while (pos < data.size()) {
    auto space = std::find(data.begin() + static_cast<std::ptrdiff_t>(pos), data.end(), ' ');
    if (space == data.end()) return;
    const std::size_t space_at = static_cast<std::size_t>(space - data.begin());
    std::string_view length_text = as_text(data.subspan(pos, space_at - pos));
    if (display_text(length_text) != length_text) return;
    auto length = parse_unsigned_decimal(length_text);
    if (!length || *length == 0) return;
    if (*length > data.size() - pos) return;
    const std::size_t end = pos + static_cast<std::size_t>(*length);
    if (end <= space_at) return;
    std::span<const std::uint8_t> body = data.subspan(space_at + 1, end - space_at - 1);
    auto eq = std::find(body.begin(), body.end(), '=');
    if (eq != body.end()) {
      const std::size_t eq_at = static_cast<std::size_t>(eq - body.begin());
      std::string key = display_text(as_text(body.first(eq_at)));
      std::string value = display_text(as_text(body.subspan(eq_at + 1)));
      while (!value.empty() && (value.back() == '\0' || value.back() == '\n')) value.pop_back();
      if (is_used_pax_key(key)) map[std::move(key)] = std::move(value);
    }
    pos = end;
  }
}

std::expected<void, CommandError> skip_tar_bytes(ByteReader& source, std::uint64_t n) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(n, kForeignBufferSize))));
  while (n > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
    auto got = source.read(std::span(buffer.data(), want));
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(reading_error(got.error()));
    }
    if (*got == 0)
      return std::unexpected(
          CommandError{CommandErrorKind::Damaged, tr("Unexpected end of the TAR archive (truncated?).")});
    n -= *got;
  }
  return {};
}

std::expected<std::optional<ForeignEntry>, CommandError> read_next_tar_header(TarStreamReader& reader) {
  std::array<std::uint8_t, tar::kBlockSize> block;
  for (;;) {
    if (reader.data_to_skip > 0) {
      if (auto ok = skip_tar_bytes(*reader.source, reader.data_to_skip); !ok) return std::unexpected(ok.error());
      reader.data_to_skip = 0;
    }
    if (reader.padding_to_skip > 0) {
      if (auto ok = skip_tar_bytes(*reader.source, reader.padding_to_skip); !ok) return std::unexpected(ok.error());
      reader.padding_to_skip = 0;
    }
    if (reader.finished) return std::nullopt;

    auto got = read_up_to(*reader.source, block);
    if (!got) return std::unexpected(reading_error(got.error()));
    if (*got < block.size() || std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; })) {
      reader.finished = true;
      return std::nullopt;
    }
    if (!tar_checksum_ok(block))
      return std::unexpected(CommandError{CommandErrorKind::Damaged,
                                          tr("The TAR archive is damaged (a header's checksum does not add up).")});

    const std::span<const std::uint8_t> header(block);
    const char type = static_cast<char>(block[tar::kTypeOffset]);
    std::uint64_t size = parse_tar_number(header.subspan(tar::kSizeOffset, tar::kSizeWidth));
    std::int64_t mtime = static_cast<std::int64_t>(parse_tar_number(header.subspan(tar::kMtimeOffset, tar::kMtimeWidth)));
    const std::uint64_t header_mode = parse_tar_number(header.subspan(tar::kModeOffset, tar::kModeWidth));
    const std::uint64_t padding = tar::padding_of(size);

    if (type == tar::kTypeGnuLongName || type == tar::kTypeGnuLongLink || type == tar::kTypePaxLocal ||
        type == tar::kTypePaxGlobal) {
      std::vector<std::uint8_t> data;
      if (size > tar::kMaxSpecialRecord) {
        if (auto ok = skip_tar_bytes(*reader.source, size); !ok) return std::unexpected(ok.error());
      } else {
        data.resize(static_cast<std::size_t>(size));
        if (auto ok = reader.source->read_exact(data); !ok) return std::unexpected(reading_error(ok.error()));
      }
      if (auto ok = skip_tar_bytes(*reader.source, padding); !ok) return std::unexpected(ok.error());
      if (type == tar::kTypeGnuLongName)
        reader.pending_long_name = read_tar_text(data);
      else if (type != tar::kTypeGnuLongLink)
        parse_pax_records(data, reader.pending_pax);
      continue;
    }
    if (type == tar::kTypeVolumeLabel) {
      reader.padding_to_skip = saturating_add(size, padding);
      continue;
    }

    std::string name = read_tar_text(header.subspan(tar::kNameOffset, tar::kNameWidth));
    std::string prefix = read_tar_text(header.subspan(tar::kPrefixOffset, tar::kPrefixWidth));
    if (!prefix.empty()) name = prefix + "/" + name;
    if (!reader.pending_pax.empty()) {
      if (auto it = reader.pending_pax.find("path"); it != reader.pending_pax.end())
        name = it->second;
      else if (reader.pending_long_name)
        name = *reader.pending_long_name;
      if (auto it = reader.pending_pax.find("size"); it != reader.pending_pax.end())
        if (auto v = parse_unsigned_decimal(it->second)) size = *v;
      if (auto it = reader.pending_pax.find("mtime"); it != reader.pending_pax.end()) {
        std::string_view text = it->second;
        if (auto dot = text.find('.'); dot != std::string_view::npos) text = text.substr(0, dot);
        if (auto v = parse_signed_decimal(text)) mtime = *v;
      }
      reader.pending_pax.clear();
    } else if (reader.pending_long_name) {
      name = *reader.pending_long_name;
    }
    // A long name and a pax path given for the same header both name it; the
    // long name is not carried over to the next one.
    reader.pending_long_name.reset();

    const std::uint64_t data_padding = tar::padding_of(size);
    const bool trailing_slash = !name.empty() && name.back() == '/';
    while (!name.empty() && name.back() == '/') name.pop_back();
    if (name.empty() || name == ".") {
      reader.data_to_skip = size;
      reader.padding_to_skip = data_padding;
      continue;
    }

    ForeignEntry entry;
    entry.is_dir = type == tar::kTypeDirectory || (trailing_slash && !is_link_type(type));
    entry.is_link = type != tar::kTypeDirectory && is_link_type(type);
    if (entry.is_dir || entry.is_link) {
      // Folders and links expose no data, but whatever their size field
      // claims is still skipped in full so that it is never read as headers.
      // A size beyond what any stream holds saturates and ends in the
      // truncation error.
      reader.data_to_skip = 0;
      reader.padding_to_skip = saturating_add(size, data_padding);
    } else {
      reader.data_to_skip = size;
      reader.padding_to_skip = data_padding;
    }
    entry.size = size;
    entry.mtime = mtime;
    std::uint32_t mode = static_cast<std::uint32_t>(header_mode & 07777);
    entry.mode = mode != 0 ? mode : (entry.is_dir ? 0755u : 0644u);
    entry.name = normalize_foreign_name(name);
    if (entry.is_link) entry.method_label = "Symbolic link";
    return entry;
  }
}

std::unique_ptr<ByteReader> open_tar_source(std::unique_ptr<ForeignFile> file, bool gzipped) {
  std::unique_ptr<ByteReader> source =
      std::make_unique<OwningBufferedReader>(std::make_unique<OwningFileReader>(std::move(file)));
  if (gzipped) source = std::make_unique<OwningBufferedReader>(open_gzip_reader(std::move(source)));
  return source;
}

std::expected<std::vector<ForeignEntry>, CommandError> list_tar_stream(TarStreamReader& reader) {
  std::vector<ForeignEntry> entries;
  for (;;) {
    auto next = read_next_tar_header(reader);
    if (!next) return std::unexpected(next.error());
    if (!*next) return entries;
    entries.push_back(std::move(**next));
    if (CANCEL_REQUESTED.load())
      return std::unexpected(CommandError{CommandErrorKind::Fatal, tr("Cancelled.")});
  }
}

}  // namespace quobra
