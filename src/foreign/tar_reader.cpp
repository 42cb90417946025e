/*
 * Reads a TAR archive strictly forward from a byte stream, plain or gzipped, with no seeking. The
 * state between calls lives in TarStreamReader: the bytes of the current entry still to pass, long
 * names and pax values waiting for their header, and the position in a sparse map.
 * read_next_tar_header first skips whatever is left of the entry before, then parses up to the
 * next real entry; read_tar_piece or read_tar_entry_data may then draw that entry's data, in full,
 * in part or not at all. list_tar_stream repeats the header step alone. Sparse maps of every form
 * are checked once, in the header step, and the data step relies on that check.
 */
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

// The view points into `bytes` and must not outlive them.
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
    // Tested before multiplying, so the value never wraps. With 1844674407370955161 read so far, a
    // next digit 5 gives exactly UINT64_MAX and passes, while 6 is refused.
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
  // The magnitude is gathered unsigned because the lowest int64 value has one more than INT64_MAX.
  // The subtraction wraps on purpose: for "-5" it gives 2^64 - 5, which converts to -5.
  if (negative) {
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1) return std::nullopt;
    return static_cast<std::int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<std::int64_t>(magnitude);
}

// Keeps a huge claimed size from wrapping round to a small skip, after which entry data would be
// parsed as headers.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

SpecialKind special_kind_of(char type) {
  switch (type) {
    case tar::kTypeHardLink: return SpecialKind::HardLink;
    case tar::kTypeSymlink: return SpecialKind::SymbolicLink;
    case tar::kTypeCharDevice: return SpecialKind::CharacterDevice;
    case tar::kTypeBlockDevice: return SpecialKind::BlockDevice;
    case tar::kTypeFifo: return SpecialKind::Fifo;
    default: return SpecialKind::None;
  }
}

// True for devices and FIFOs as well as for both kinds of link: the types whose entries carry no
// data.
bool is_link_type(char type) { return special_kind_of(type) != SpecialKind::None; }

// The pax keys this reader acts on; other keys are dropped at once so that a
// run of large pax records cannot pile up in memory.
bool is_used_pax_key(std::string_view key) {
  return key == "path" || key == "size" || key == "mtime" || key == "GNU.sparse.size" ||
         key == "GNU.sparse.realsize" || key == "GNU.sparse.numblocks" || key == "GNU.sparse.map" ||
         key == "GNU.sparse.name" || key == "GNU.sparse.major" || key == "GNU.sparse.minor";
}

// The sparse form 0.0 spells its map as repeated offset and numbytes keys;
// they are gathered, in order, into the comma list that form 0.1 writes as
// GNU.sparse.map. A gathered list longer than a special record is spoilt so
// that the map is refused rather than grown without bound.
void gather_sparse_pair_value(std::map<std::string, std::string>& map, std::string_view value) {
  // Offset 0, numbytes 512, offset 4096, numbytes 10 become "0,512,4096,10". The pairing rests on
  // the order of the records alone.
  std::string& list = map["GNU.sparse.map"];
  if (list.size() + value.size() + 1 > tar::kMaxSpecialRecord) {
    // "-" is not a number, and values added later come after it as "-,5", so parse_sparse_list
    // refuses the list whatever follows.
    list = "-";
    return;
  }
  if (!list.empty()) list += ',';
  list += value;
}

constexpr std::string_view kSparsePrefix = "GNU.sparse.";

CommandError bad_sparse_map(std::string_view name) {
  return {CommandErrorKind::Damaged,
          tr("The TAR archive is damaged (the sparse map of '{}' does not fit the file).", terminal_safe_text(name))};
}

CommandError truncated() {
  return {CommandErrorKind::Damaged, tr("Unexpected end of the TAR archive (truncated?).")};
}

using SparseMap = std::vector<TarStreamReader::SparseSegment>;

// The last segment with stored bytes; segments before it are padded.
std::size_t last_stored_segment(const SparseMap& map) {
  // An empty map, or one whose segments are all empty, also gives 0. That does no harm, as callers
  // only ask whether an index lies before the result.
  std::size_t last = 0;
  for (std::size_t i = 0; i < map.size(); ++i)
    if (map[i].length > 0) last = i;
  return last;
}

// Segments in order, none overlapping the one before, all inside the real
// size, and together exactly the stored bytes. As GNU tar writes them, each
// segment's stored bytes start on a block boundary: every segment before the
// last one with data has its last block padded with zeros.
bool sparse_map_fits(const SparseMap& map, std::uint64_t real_size, std::uint64_t stored) {
  // Each comparison is placed so that the subtraction after it cannot wrap: the offset is held
  // against the real size first, and `taken` against `stored` before `stored - taken`.
  std::uint64_t end = 0, total = 0;
  const std::size_t last = last_stored_segment(map);
  for (std::size_t i = 0; i < map.size(); ++i) {
    const auto& segment = map[i];
    if (segment.offset < end || segment.offset > real_size || segment.length > real_size - segment.offset)
      return false;
    end = segment.offset + segment.length;
    // For segments (0, 100) and (4096, 50) the first takes 512 stored bytes and the last just 50,
    // so `stored` must be 562. The entry's own padding after the last one is not part of it.
    const std::uint64_t taken = i < last ? segment.length + tar::padding_of(segment.length) : segment.length;
    if (taken < segment.length || taken > stored || total > stored - taken) return false;
    total += taken;
  }
  return total == stored;
}

// "offset,length,offset,length,..." of pax forms 0.0 and 0.1.
std::optional<SparseMap> parse_sparse_list(std::string_view text) {
  SparseMap map;
  // No numbers means a file with no stored bytes, one hole from start to end.
  if (text.empty()) return map;
  std::vector<std::uint64_t> numbers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    auto value = parse_unsigned_decimal(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    // parse_unsigned_decimal allows a '+', which a map may not have. An empty piece, as after a
    // trailing comma, already fails as a value, so text[start] is not read past the end.
    if (!value || (!text.empty() && text[start] == '+')) return std::nullopt;
    numbers.push_back(*value);
    if (numbers.size() > 2 * tar::kMaxSparseSegments) return std::nullopt;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (numbers.size() % 2 != 0) return std::nullopt;
  for (std::size_t i = 0; i < numbers.size(); i += 2) map.push_back({numbers[i], numbers[i + 1]});
  return map;
}

// Old GNU map slots: a slot whose numbers are both empty ends the map.
bool read_sparse_slots(std::span<const std::uint8_t> slots, std::size_t count, SparseMap& map) {
  // False means only that the segment limit was reached. `slots` must hold `count` slots of 24
  // bytes; numbers that make no sense are left for sparse_map_fits to refuse.
  for (std::size_t i = 0; i < count; ++i) {
    auto slot = slots.subspan(i * tar::kSparseSlotWidth, tar::kSparseSlotWidth);
    if (slot[0] == 0 && slot[tar::kSparseNumberWidth] == 0) return true;
    if (map.size() >= tar::kMaxSparseSegments) return false;
    map.push_back({parse_tar_number(slot.first(tar::kSparseNumberWidth)),
                   parse_tar_number(slot.subspan(tar::kSparseNumberWidth, tar::kSparseNumberWidth))});
  }
  return true;
}

std::uint64_t parse_optional_size(const std::map<std::string, std::string>& pax, std::string_view key,
                                  bool& valid) {
  // A missing key gives 0 and leaves `valid` alone. A bad value can only clear the flag, never set
  // it, so an earlier failure stays.
  auto it = pax.find(std::string(key));
  if (it == pax.end()) return 0;
  auto value = parse_unsigned_decimal(it->second);
  if (!value) valid = false;
  return value.value_or(0);
}

// The map of form 1.0 at the start of the entry's data: decimal numbers, one
// a line (the count, then offset and length pairs), padded to a whole block.
// `stored` is lowered by the blocks the map takes.
std::expected<std::optional<SparseMap>, CommandError> read_data_sparse_map(ByteReader& source,
                                                                           std::uint64_t& stored) {
  std::array<std::uint8_t, tar::kBlockSize> block;
  // Starting at the block's end makes the first call fetch a block. The block and the position
  // outlive each call, so a number may run from one block into the next.
  std::size_t at = block.size();
  auto next_number = [&]() -> std::expected<std::optional<std::uint64_t>, CommandError> {
    std::string digits;
    for (;;) {
      if (at == block.size()) {
        // Empty means a malformed map, as opposed to a reading error. Stopping here keeps the map
        // from running on into the next entry's header.
        if (stored < block.size()) return std::optional<std::uint64_t>();
        auto got = read_up_to(source, block);
        if (!got) return std::unexpected(foreign_reading_error(got.error()));
        if (*got < block.size()) return std::unexpected(truncated());
        stored -= block.size();
        at = 0;
      }
      const char c = static_cast<char>(block[at++]);
      if (c == '\n') break;
      // UINT64_MAX has 20 digits, so a longer number cannot fit; this also bounds a line that
      // never ends.
      if (c < '0' || c > '9' || digits.size() >= 20) return std::optional<std::uint64_t>();
      digits += c;
    }
    if (digits.empty()) return std::optional<std::uint64_t>();
    return parse_unsigned_decimal(digits);
  };
  auto count = next_number();
  if (!count) return std::unexpected(count.error());
  // The count comes from the archive, so it is limited before memory is reserved for it.
  if (!*count || **count > tar::kMaxSparseSegments) return std::optional<SparseMap>();
  SparseMap map;
  map.reserve(static_cast<std::size_t>(**count));
  for (std::uint64_t i = 0; i < **count; ++i) {
    auto offset = next_number();
    if (!offset) return std::unexpected(offset.error());
    auto length = next_number();
    if (!length) return std::unexpected(length.error());
    if (!*offset || !*length) return std::optional<SparseMap>();
    map.push_back({**offset, **length});
  }
  // What is left of the current block is padding and has already been read, so the source now
  // stands at the first stored data byte. An entry of 517 bytes with a one-block map leaves
  // `stored` at 5.
  return std::optional<SparseMap>(std::move(map));
}

}  // namespace

std::string read_tar_text(std::span<const std::uint8_t> field) {
  // A field filled to its full width has no closing zero; the search then stops at the field's
  // end.
  auto end = std::find(field.begin(), field.end(), 0);
  std::string text = display_text(as_text(field.first(static_cast<std::size_t>(end - field.begin()))));
  return std::string(trim_whitespace(text));
}

// Each record is "LENGTH key=value\n", its length counting the whole record, digits and newline
// included. In "19 path=docs/a.txt\n" the space is at 2, the body runs from 3 to 19, and the value
// loses its newline. The first malformed length ends the parsing, and records already taken stay.
// A repeated key keeps its last value, except for the sparse pairs, which are gathered.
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
    // Compared with what remains rather than added to `pos`, so that a huge length cannot
    // overflow.
    if (*length > data.size() - pos) return;
    const std::size_t end = pos + static_cast<std::size_t>(*length);
    // A length that does not reach past its own space would make the body size below wrap. It also
    // ensures that `pos` moves forward on every round.
    if (end <= space_at) return;
    std::span<const std::uint8_t> body = data.subspan(space_at + 1, end - space_at - 1);
    auto eq = std::find(body.begin(), body.end(), '=');
    if (eq != body.end()) {
      // The first '=' ends the key, so a value may contain more of them. A record without one is
      // passed over, not taken as the end.
      const std::size_t eq_at = static_cast<std::size_t>(eq - body.begin());
      std::string key = display_text(as_text(body.first(eq_at)));
      std::string value = display_text(as_text(body.subspan(eq_at + 1)));
      while (!value.empty() && (value.back() == '\0' || value.back() == '\n')) value.pop_back();
      if (key == "GNU.sparse.offset" || key == "GNU.sparse.numbytes")
        gather_sparse_pair_value(map, value);
      else if (is_used_pax_key(key))
        map[std::move(key)] = std::move(value);
    }
    pos = end;
  }
}

std::expected<void, CommandError> skip_tar_bytes(ByteReader& source, std::uint64_t n) {
  // The buffer is capped because `n` may be a size merely claimed by a header, up to UINT64_MAX.
  // It is at least one byte, so a read that returns 0 below means the end of the stream.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(n, kForeignBufferSize))));
  while (n > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, buffer.size()));
    auto got = source.read(std::span(buffer.data(), want));
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(foreign_reading_error(got.error()));
    }
    if (*got == 0)
      return std::unexpected(
          CommandError{CommandErrorKind::Damaged, tr("Unexpected end of the TAR archive (truncated?).")});
    n -= *got;
    // A large entry passed over (a listing, an unselected entry) must not
    // hold a cancel off until its end.
    if (CANCEL_REQUESTED.load(std::memory_order_relaxed))
      return std::unexpected(CommandError{CommandErrorKind::Fatal, tr("Cancelled.")});
  }
  return {};
}

// Gives the next entry, or nothing at the end of the archive, and goes on giving nothing after
// that. Records that only describe another entry, volume labels and entries without a usable name
// are handled inside the loop and not handed out.
std::expected<std::optional<ForeignEntry>, CommandError> read_next_tar_header(TarStreamReader& reader) {
  std::array<std::uint8_t, tar::kBlockSize> block;
  for (;;) {
    // The source must stand on a header before a block is read. Data comes before its padding, and
    // either count may already be 0 when the caller has read the entry to its end.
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
    if (!got) return std::unexpected(foreign_reading_error(got.error()));
    // One block of zeros is enough; the second one that usually follows is neither required nor
    // read.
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

    // These records describe the header that follows, so their content waits in `reader` while the
    // loop goes on. A long link target is read past but not kept.
    if (type == tar::kTypeGnuLongName || type == tar::kTypeGnuLongLink || type == tar::kTypePaxLocal ||
        type == tar::kTypePaxGlobal) {
      std::vector<std::uint8_t> data;
      if (size > tar::kMaxSpecialRecord) {
        if (auto ok = skip_tar_bytes(*reader.source, size); !ok) return std::unexpected(ok.error());
      } else {
        data.resize(static_cast<std::size_t>(size));
        if (auto ok = reader.source->read_exact(data); !ok) return std::unexpected(foreign_reading_error(ok.error()));
      }
      if (auto ok = skip_tar_bytes(*reader.source, padding); !ok) return std::unexpected(ok.error());
      if (type == tar::kTypeGnuLongName)
        reader.pending_long_name = read_tar_text(data);
      else if (type != tar::kTypeGnuLongLink)
        parse_pax_records(data, reader.pending_pax);
      continue;
    }
    if (type == tar::kTypeVolumeLabel) {
      // Waiting names and pax values are left untouched, so a label between them and their header
      // does no harm.
      reader.padding_to_skip = saturating_add(size, padding);
      continue;
    }

    std::string name = read_tar_text(header.subspan(tar::kNameOffset, tar::kNameWidth));
    // A GNU header keeps times and sparse slots where ustar keeps the prefix.
    const bool gnu_header = std::memcmp(&block[tar::kMagicOffset], tar::kGnuMagic, sizeof tar::kGnuMagic) == 0;
    std::string prefix =
        gnu_header ? std::string() : read_tar_text(header.subspan(tar::kPrefixOffset, tar::kPrefixWidth));
    if (!prefix.empty()) name = prefix + "/" + name;

    // The sparse map, when this entry is a sparse file.
    std::optional<SparseMap> sparse_map;
    bool sparse = false;
    bool sparse_ok = true;
    std::uint64_t real_size = 0;
    if (type == tar::kTypeGnuSparse) {
      sparse = true;
      sparse_map.emplace();
      sparse_ok = read_sparse_slots(header.subspan(tar::kSparseSlotsOffset), tar::kSparseSlotCount, *sparse_map);
      real_size = parse_tar_number(header.subspan(tar::kSparseRealSizeOffset, tar::kSparseNumberWidth));
      bool extended = block[tar::kSparseExtendedOffset] != 0;
      std::array<std::uint8_t, tar::kBlockSize> extension;
      // Extension blocks lie between the header and the data and are not counted in the size. They
      // are read to the last even when the map is already refused, since an entry without a usable
      // name is skipped further down and the next header must then still be found.
      while (extended) {
        auto read = read_up_to(*reader.source, extension);
        if (!read) return std::unexpected(foreign_reading_error(read.error()));
        if (*read < extension.size()) return std::unexpected(truncated());
        if (sparse_ok)
          sparse_ok = read_sparse_slots(extension, tar::kSparseExtensionSlotCount, *sparse_map);
        extended = extension[tar::kSparseExtensionFlagOffset] != 0;
      }
    }
    std::optional<std::string> sparse_name;
    bool data_map = false;  // form 1.0: the map leads the data
    if (!sparse && std::any_of(reader.pending_pax.begin(), reader.pending_pax.end(),
                               [](const auto& kv) { return kv.first.starts_with(kSparsePrefix); })) {
      const auto& pax = reader.pending_pax;
      // Returns copies, because pending_pax is cleared before the sparse name is used.
      auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = pax.find(key);
        return it == pax.end() ? std::nullopt : std::optional<std::string>(it->second);
      };
      const auto major = text("GNU.sparse.major"), minor = text("GNU.sparse.minor"), list = text("GNU.sparse.map");
      // The map of this form cannot be read yet: its length is limited by the entry's size, which
      // a pax record may still replace below.
      if (major == "1" && minor == "0") {
        data_map = true;
        sparse = true;
      } else if (list) {  // forms 0.0 and 0.1; a version of another kind is handed out as stored
        sparse = true;
        sparse_map = parse_sparse_list(*list);
        if (!sparse_map) sparse_ok = false;
        if (auto blocks = text("GNU.sparse.numblocks"); sparse_map && blocks) {
          auto count = parse_unsigned_decimal(*blocks);
          if (!count || *count != sparse_map->size()) sparse_ok = false;
        }
      }
      if (sparse) {
        sparse_name = text("GNU.sparse.name");
        const bool has_real = pax.contains("GNU.sparse.realsize"), has_size = pax.contains("GNU.sparse.size");
        // Without a real size the length of the last hole is unknown, so the map is refused.
        if (!has_real && !has_size) sparse_ok = false;
        real_size = parse_optional_size(pax, has_real ? "GNU.sparse.realsize" : "GNU.sparse.size", sparse_ok);
      }
    }

    // A pax path wins over a long name, and that over the header's own name. A pax size or time
    // that does not parse leaves the header's value. The fraction of a time is cut off:
    // "1700000000.25" becomes 1700000000 and "-1.5" becomes -1.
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
    if (sparse_name) name = *sparse_name;

    // Worked out again, as a pax size may have replaced the one the first padding was based on.
    const std::uint64_t data_padding = tar::padding_of(size);
    // Noted before the slashes go, because an entry of a regular type whose name ends in '/' is
    // still a folder.
    const bool trailing_slash = !name.empty() && name.back() == '/';
    while (!name.empty() && name.back() == '/') name.pop_back();
    // "./" becomes "." here and names the archive's root, which is no entry of its own.
    if (name.empty() || name == ".") {
      reader.data_to_skip = size;
      reader.padding_to_skip = data_padding;
      continue;
    }

    reader.sparse = false;
    reader.sparse_map.clear();
    if (sparse) {
      std::uint64_t stored = size;
      if (data_map && sparse_ok) {
        auto read = read_data_sparse_map(*reader.source, stored);
        if (!read) return std::unexpected(read.error());
        sparse_map = std::move(*read);
        if (!sparse_map) sparse_ok = false;
      }
      // From here on the map is known to be ordered, within the real size and exactly as long as
      // the stored bytes. read_tar_piece depends on this and does not check again.
      if (!sparse_ok || !sparse_map || !sparse_map_fits(*sparse_map, real_size, stored))
        return std::unexpected(bad_sparse_map(name));
      reader.sparse = true;
      reader.sparse_map = std::move(*sparse_map);
      reader.sparse_size = real_size;
      reader.sparse_position = 0;
      reader.sparse_index = 0;
      reader.sparse_last_stored = last_stored_segment(reader.sparse_map);
      // The blocks of a form 1.0 map are already consumed, so only the rest counts. They were
      // whole blocks, so the padding worked out from the full size is still right.
      reader.data_to_skip = stored;
      reader.padding_to_skip = data_padding;
      ForeignEntry entry;
      entry.size = real_size;
      entry.mtime = mtime;
      const std::uint32_t mode = static_cast<std::uint32_t>(header_mode & 07777);
      entry.mode = mode != 0 ? mode : 0644u;
      entry.name = normalize_foreign_name(name);
      return entry;
    }

    ForeignEntry entry;
    // Links and devices stay what their type says even when the name ends in a slash.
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
    if (entry.is_link) {
      entry.special = special_kind_of(type);
      entry.method_label = std::string(special_kind_label(entry.special));
    }
    return entry;
  }
}

std::expected<TarPiece, CommandError> read_tar_piece(TarStreamReader& reader, std::span<std::uint8_t> buffer,
                                                     std::uint64_t max_hole) {
  // How many stored bytes to read now, or a hole, from the map.
  std::uint64_t stored_now = reader.data_to_skip;
  // Take segments (0, 100) and (4096, 50) in a file of 5000 bytes. The calls give 100 data bytes,
  // then, after 412 bytes of padding are skipped, a hole of 3996, then 50 data bytes, a hole of
  // 854 and the empty piece that ends the entry. Small buffers or a small `max_hole` split these
  // further.
  if (reader.sparse) {
    const auto& map = reader.sparse_map;
    while (reader.sparse_index < map.size() &&
           reader.sparse_position >= map[reader.sparse_index].offset + map[reader.sparse_index].length) {
      // The padding that brings the next segment to a block boundary.
      if (reader.sparse_index < reader.sparse_last_stored) {
        const std::uint64_t padding = tar::padding_of(map[reader.sparse_index].length);
        if (auto skipped = skip_tar_bytes(*reader.source, padding); !skipped) return std::unexpected(skipped.error());
        // data_to_skip counts this padding too. Leaving it in would make the next header step skip
        // too far.
        reader.data_to_skip -= padding;
      }
      ++reader.sparse_index;
    }
    const std::uint64_t next_data =
        reader.sparse_index < map.size() ? map[reader.sparse_index].offset : reader.sparse_size;
    if (reader.sparse_position < next_data) {
      // The buffer is not touched for a hole; the caller gets only its length and has to supply
      // the zeros.
      const std::uint64_t hole = std::min(next_data - reader.sparse_position, max_hole);
      reader.sparse_position += hole;
      return TarPiece{hole, true};
    }
    if (reader.sparse_index == map.size()) return TarPiece{};
    const auto& segment = map[reader.sparse_index];
    // Stops at the segment's end, where padding may follow that must not be handed out as data.
    stored_now = std::min(stored_now, segment.offset + segment.length - reader.sparse_position);
  }
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(stored_now, buffer.size()));
  // An empty buffer gives the same empty piece as the end of the data, so callers need a buffer
  // with room to tell the end.
  if (want == 0) return TarPiece{};
  for (;;) {
    auto got = reader.source->read(buffer.first(want));
    if (!got) {
      if (got.error().kind() == IoErrorKind::Interrupted) continue;
      return std::unexpected(foreign_reading_error(got.error()));
    }
    if (*got == 0) return std::unexpected(truncated());
    reader.data_to_skip -= *got;
    // Also moves for ordinary entries, where nothing reads it; the next sparse entry starts it
    // again at 0.
    reader.sparse_position += *got;
    return TarPiece{*got, false};
  }
}

std::expected<std::size_t, CommandError> read_tar_entry_data(TarStreamReader& reader, std::span<std::uint8_t> out) {
  // Holes are limited to the size of `out`, so the zeros fit. For a caller with a non-empty
  // buffer, 0 means the end of the entry.
  auto piece = read_tar_piece(reader, out, out.size());
  if (!piece) return std::unexpected(piece.error());
  if (piece->hole) std::fill_n(out.begin(), static_cast<std::size_t>(piece->length), std::uint8_t{0});
  return static_cast<std::size_t>(piece->length);
}

// Builds a chain in which each reader owns the one below, so the returned pointer keeps the file
// open. With gzip a second buffer sits above the decoder, since headers are asked for in blocks of
// only 512 bytes.
std::unique_ptr<ByteReader> open_tar_source(std::unique_ptr<ForeignFile> file, bool gzipped) {
  std::unique_ptr<ByteReader> source =
      std::make_unique<OwningBufferedReader>(std::make_unique<OwningFileReader>(std::move(file)));
  if (gzipped) source = std::make_unique<OwningBufferedReader>(open_gzip_reader(std::move(source)));
  return source;
}

std::expected<std::vector<ForeignEntry>, CommandError> list_tar_stream(TarStreamReader& reader,
                                                                       std::string_view shown_path) {
  std::vector<ForeignEntry> entries;
  ListingBudget budget;
  for (;;) {
    auto next = read_next_tar_header(reader);
    if (!next) return std::unexpected(next.error());
    if (!*next) return entries;
    // Checked before the entry is stored, so an archive with countless entries is refused before
    // the list outgrows the budget.
    if (!budget.add(**next)) return std::unexpected(listing_too_large_error(shown_path));
    entries.push_back(std::move(**next));
    // skip_tar_bytes looks for a cancel only when it has bytes to skip, so a long run of empty
    // files would otherwise never notice one.
    if (CANCEL_REQUESTED.load())
      return std::unexpected(CommandError{CommandErrorKind::Fatal, tr("Cancelled.")});
  }
}

}  // namespace quobra
