/*
 * Finds where raw Deflate data may start by matching byte patterns, without decoding anything. The
 * signature at the front of a file gives its kind, and the kind selects the scan. Offsets are only
 * candidates: a pattern can occur by chance inside other data, so the caller has to try each one.
 */
#include "recomp/recomp_detect.h"

#include <array>
#include <cstring>

#include "util/le_bytes.h"

namespace quobra {

namespace {

bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
  if (bytes.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

void find_zip_streams(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& found) {
  const std::size_t m = bytes.size();
  if (m < 30) return;
  std::size_t p = 0;
  while (p + 30 <= m) {
    if (bytes[p] == 'P' && bytes[p + 1] == 'K' && bytes[p + 2] == 3 && bytes[p + 3] == 4) {
      if (get_le<std::uint16_t>(bytes, p + 8) == 8) {
        // The fixed header is 30 bytes, followed by the name and the extra field. A header at 100
        // with a 5-byte name and no extra field puts the data at 135.
        const std::uint64_t d =
            std::uint64_t{p} + 30 + get_le<std::uint16_t>(bytes, p + 26) + get_le<std::uint16_t>(bytes, p + 28);
        if (d < m) found.push_back(d);
      }
      // Steps over the signature only, because the sizes in the header are not used and the next
      // header may be anywhere.
      p += 4;
    } else {
      ++p;
    }
  }
}

void find_pdf_streams(std::span<const std::uint8_t> bytes, std::vector<std::uint64_t>& found) {
  static constexpr std::string_view kKeyword = "stream";
  const std::size_t m = bytes.size();
  const auto* begin = reinterpret_cast<const char*>(bytes.data());
  std::string_view text(begin, m);
  std::size_t at = text.find(kKeyword);
  while (at != std::string_view::npos) {
    std::size_t k = at + kKeyword.size();
    if (k < m && bytes[k] == 0x0D) ++k;
    if (k < m && bytes[k] == 0x0A) ++k;
    // Leaves room for the two zlib header bytes and at least one byte of data.
    if (k + 2 < m) {
      const unsigned first = bytes[k], second = bytes[k + 1];
      // Method 8, a window size in range, no preset dictionary, and a header that divides by 31:
      // 0x78 0x9C is 30876, or 31 * 996. The offset stored is past these two bytes, where the raw
      // data starts.
      if ((first & 0x8F) == 0x08 && (second & 0x20) == 0 && (first * 256 + second) % 31 == 0) found.push_back(k + 2);
    }
    // This also finds the end of "endstream", where the header test normally turns the match down.
    at = text.find(kKeyword, at + kKeyword.size());
  }
}

}  // namespace

RecompSource detect_recomp_container(SourceFile& file, std::uint64_t file_size) {
  if (file_size < kMinRecompFileSize || file_size > kMaxRecompFileSize) return RecompSource::None;
  std::array<std::uint8_t, 8> head{};
  if (!file.seek(0) || !file.read_exact(head) || !file.seek(0)) return RecompSource::None;
  if (starts_with(head, {'P', 'K', 3, 4})) return RecompSource::Zip;
  if (starts_with(head, {'%', 'P', 'D', 'F', '-'})) return RecompSource::Pdf;
  if (starts_with(head, {0x1F, 0x8B, 0x08})) return RecompSource::Gzip;
  return RecompSource::None;
}

std::optional<std::uint64_t> gzip_member_start(std::span<const std::uint8_t> bytes) {
  const std::size_t m = bytes.size();
  // A 10-byte header and an 8-byte trailer make 18 the least a member can take; this also keeps
  // the reads at fixed offsets below in range.
  if (m <= 17 || !starts_with(bytes, {0x1F, 0x8B, 0x08})) return std::nullopt;
  const std::uint8_t flags = bytes[3];
  std::uint64_t at = 10;
  if (flags & 0x04) at = 12 + std::uint64_t{get_le<std::uint16_t>(bytes, 10)};
  auto skip_text = [&] {
    while (at < m && bytes[at] != 0) ++at;
    if (at < m) ++at;
  };
  // The optional fields are skipped in the order they are stored. With only the name flag set and
  // the name "a.txt", at goes from 10 to 16, past the closing zero.
  if (flags & 0x08) skip_text();
  if (flags & 0x10) skip_text();
  if (flags & 0x02) at += 2;
  // The extra field's length is not checked before this, so at may be far past the end.
  if (at >= m) return std::nullopt;
  return at;
}

std::vector<std::uint64_t> find_deflate_streams(std::span<const std::uint8_t> bytes, RecompSource source) {
  std::vector<std::uint64_t> found;
  switch (source) {
    case RecompSource::Zip: find_zip_streams(bytes, found); break;
    case RecompSource::Pdf: find_pdf_streams(bytes, found); break;
    case RecompSource::Gzip:
      // Only the first member: where the next one starts is known only after this stream has been
      // analysed, and the builder adds it then.
      if (auto start = gzip_member_start(bytes)) found.push_back(*start);
      break;
    case RecompSource::None: break;
  }
  return found;
}

}  // namespace quobra
