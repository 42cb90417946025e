/*
 * Decides which foreign archive format a file holds, from its first 512 bytes and its name.
 * Signatures are tried first, then the TAR header fields, and the name alone settles what remains.
 * The TAR number parser feeds the checksum test, which takes its zero result as no usable value. A
 * separate signature table names formats that have no ForeignKind.
 */
#include "foreign/foreign_kind.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "file_kind/file_kind.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/path_parts.h"
#include "util/text_trim.h"

namespace quobra {

namespace {

// Reads up to out.size() bytes from the start of the file, retrying short and
// interrupted reads; nothing when it is not a regular file or cannot be read.
std::optional<std::size_t> read_file_head(std::string_view path, std::span<std::uint8_t> out) {
  auto file = open_for_probing(std::string(path));
  if (!file) return std::nullopt;
  FdReader reader(file->get());
  std::size_t got = 0;
  while (got < out.size()) {
    auto n = reader.read(out.subspan(got));
    if (!n) return std::nullopt;
    if (*n == 0) break;
    got += *n;
  }
  return got;
}

// The extension of the path's last component: the text after its last '.',
// where that '.' is not the component's first character and the component is
// not "..".
std::optional<std::string_view> last_extension(std::string_view path) {
  std::string_view last = path_last_component(path);
  if (last == "..") return std::nullopt;
  auto dot = last.rfind('.');
  // "a.tar.gz" gives "gz" and ".profile" gives nothing, while "name." gives an empty extension
  // rather than none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return last.substr(dot + 1);
}

}  // namespace

ForeignKind detect_foreign_kind_from_head(std::span<const std::uint8_t> head, std::string_view path) {
  const std::size_t n = head.size();
  // The native kinds are ruled out before anything else, so a foreign-looking name cannot override
  // their content.
  if (const FileKind kind = sniff_file_kind(head); kind == FileKind::NativeArchive || kind == FileKind::Package)
    return ForeignKind::None;
  // A ZIP normally starts with a local file header (3, 4), but one without entries starts with its
  // end record (5, 6).
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' &&
      ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6) || (head[2] == 7 && head[3] == 8)))
    return ForeignKind::Zip;
  const std::string text = display_text(path);
  // The gzip signature does not tell what is compressed, so the name decides: "a.log.gz" is Gzip,
  // while "a.tgz" and a bare "backup" are both TarGz.
  if (n >= 2 && head[0] == 0x1F && head[1] == 0x8B) {
    const std::string lower = ascii_lower(text);
    if (lower.ends_with(".tar.gz") || lower.ends_with(".tgz")) return ForeignKind::TarGz;
    auto ext = last_extension(text);
    if (ext && equals_ignoring_ascii_case(*ext, "gz")) return ForeignKind::Gzip;
    return ForeignKind::TarGz;
  }
  // A TAR header fills one 512-byte block, so the TAR tests need exactly that length; any other
  // head goes on to the name.
  if (n == 512) {
    if (std::memcmp(head.data() + 257, "ustar", 5) == 0) return ForeignKind::Tar;
    // Old TAR headers lack the "ustar" mark and are known only by their checksum. A zero first
    // byte means an empty name, as in the zero blocks that end an archive.
    if (head[0] != 0 && tar_checksum_ok(std::span<const std::uint8_t, 512>(head.data(), 512)))
      return ForeignKind::Tar;
  }
  return guess_foreign_kind_from_name(text);
}

ForeignKind detect_foreign_kind(std::string_view path) {
  std::array<std::uint8_t, 512> head{};
  auto got = read_file_head(path, head);
  if (!got) return ForeignKind::None;
  // Only the bytes really read are passed on, so the zero padding of the array is not taken for
  // file content.
  return detect_foreign_kind_from_head(std::span(head.data(), *got), path);
}

ForeignKind guess_foreign_kind_from_name(std::string_view name) {
  const std::string lower = ascii_lower(name);
  // The double ending must be tested before the last piece, or "a.tar.gz" would come out as Gzip.
  if (lower.ends_with(".tgz") || lower.ends_with(".tar.gz")) return ForeignKind::TarGz;
  auto dot = lower.rfind('.');
  // A name without a dot is itself the piece, so plain "zip" counts as Zip.
  std::string_view piece = dot == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(dot + 1);
  if (piece == "gz") return ForeignKind::Gzip;
  static constexpr std::string_view kZipFamily[] = {"zip", "jar", "cbz", "apk", "xpi", "whl", "ipa", "epub", "nupkg"};
  if (std::find(std::begin(kZipFamily), std::end(kZipFamily), piece) != std::end(kZipFamily)) return ForeignKind::Zip;
  if (piece == "tar") return ForeignKind::Tar;
  return ForeignKind::None;
}

std::string_view foreign_kind_label(ForeignKind kind) {
  switch (kind) {
    case ForeignKind::Zip: return "ZIP";
    case ForeignKind::Tar: return "TAR";
    case ForeignKind::TarGz: return "TAR.GZ (compressed TAR)";
    case ForeignKind::Gzip: return "GZIP";
    case ForeignKind::None: break;
  }
  return {};
}

// Reads either a big-endian binary number, marked by the top bit of the first byte, or octal text
// that ends at the first NUL. Zero is returned for a real zero and for a field that cannot be
// read, so callers cannot tell the two apart.
std::uint64_t parse_tar_number(std::span<const std::uint8_t> field) {
  if (field.empty()) return 0;
  if (field[0] & 0x80) {
    if (field[0] & 0x40) return 0;  // negative
    // The two flag bits are masked off and the rest starts the number: 0x80 0x01 0x02 gives 258.
    std::uint64_t value = field[0] & 0x3F;
    for (std::size_t i = 1; i < field.size(); ++i) value = (value << 8) | field[i];
    return value;
  }
  std::size_t end = 0;
  while (end < field.size() && field[end] != 0) ++end;
  std::string_view raw(reinterpret_cast<const char*>(field.data()), end);
  if (display_text(raw) != raw) return 0;  // invalid UTF-8 counts as empty
  std::string_view text = trim_whitespace(raw);
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '7') return 0;
    // Tested before the shift, which would otherwise push set bits out of the top. The text
    // "0000644" passes and gives 420.
    if (value > (UINT64_MAX >> 3)) return 0;
    value = (value << 3) | static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool tar_checksum_ok(std::span<const std::uint8_t, 512> block) {
  const std::uint64_t stored = parse_tar_number(block.subspan(148, 8));
  // The eight spaces counted below already make the unsigned sum at least 256, so zero is never a
  // valid unsigned checksum.
  if (stored == 0) return false;
  std::int64_t unsigned_sum = 0, signed_sum = 0;
  for (std::size_t i = 0; i < 512; ++i) {
    // The checksum field counts as spaces, because the sum is defined that way. A block holding
    // only "a" sums to 97 + 256 = 353, stored as octal 541.
    const std::uint8_t b = (i >= 148 && i < 156) ? std::uint8_t{32} : block[i];
    unsigned_sum += b;
    // Some old writers summed signed chars, so both sums are kept; a byte 0xE9 adds 233 to one and
    // -23 to the other.
    signed_sum += static_cast<std::int8_t>(b);
  }
  return stored == static_cast<std::uint64_t>(unsigned_sum) ||
         (signed_sum >= 0 && stored == static_cast<std::uint64_t>(signed_sum));
}

std::string normalize_foreign_name(std::string_view name) {
  std::string out(name);
  // Backslashes must be turned first so that a leading ".\" is also stripped: ".\a\b\" becomes
  // "a/b", and "./" becomes empty.
  std::replace(out.begin(), out.end(), '\\', '/');
  std::size_t start = 0;
  while (out.size() - start >= 2 && out[start] == '.' && out[start + 1] == '/') start += 2;
  out.erase(0, start);
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string_view> name_unsupported_format_from_head(std::span<const std::uint8_t> head) {
  // Shorter signatures leave zeros at the end of bytes; length keeps those out of the comparison.
  struct Signature { std::size_t length; std::uint8_t bytes[6]; std::string_view name; };
  static constexpr Signature kSignatures[] = {
      {6, {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, "7z"},
      {6, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07}, "RAR"},
      {6, {0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00}, "XZ"},
      {3, {0x42, 0x5A, 0x68}, "bzip2"},
      {4, {0x28, 0xB5, 0x2F, 0xFD}, "Zstandard"},
      {2, {0x1F, 0x9D}, "compress"},
  };
  for (const auto& sig : kSignatures)
    if (head.size() >= sig.length && std::memcmp(head.data(), sig.bytes, sig.length) == 0) return sig.name;
  return std::nullopt;
}

std::optional<std::string_view> name_unsupported_format(std::string_view path) {
  // Must hold at least the longest signature in the table, now six bytes.
  std::array<std::uint8_t, 8> head{};
  auto got = read_file_head(path, head);
  if (!got) return std::nullopt;
  return name_unsupported_format_from_head(std::span(head.data(), *got));
}

}  // namespace quobra
