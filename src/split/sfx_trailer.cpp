/*
 * Writes and recognises the fixed-size trailer that marks a file as carrying an embedded archive.
 * The encoder builds the bytes in memory, and the probe reads them back from the file's tail,
 * accepting them only after magic, marker, checksum and range checks pass in turn. Both must agree
 * on every field offset.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "split/sfx_format.h"
#include "util/crc32.h"
#include "util/file_io.h"
#include "util/le_bytes.h"

namespace quobra {

std::array<std::uint8_t, kSfxTrailerSize> encode_sfx_trailer(std::uint64_t archive_offset,
                                                             std::uint64_t archive_length) {
  std::vector<std::uint8_t> bytes = {'Q', 'U', 'O', 'B', 'R', 'A', 'S', 'F'};
  put_le<std::uint32_t>(bytes, kSfxMarker);
  put_le<std::uint64_t>(bytes, archive_offset);
  put_le<std::uint64_t>(bytes, archive_length);
  put_le<std::uint64_t>(bytes, archive_offset + archive_length);
  // The checksum argument is computed before anything is appended, so it covers exactly the 36
  // bytes written so far.
  put_le<std::uint32_t>(bytes, crc32_of(bytes));
  std::array<std::uint8_t, kSfxTrailerSize> out{};
  std::memcpy(out.data(), bytes.data(), kSfxTrailerSize);
  return out;
}

std::optional<SfxLocation> probe_sfx_trailer(const std::string& path) {
  auto file = open_for_probing(path);
  if (!file) return std::nullopt;
  struct stat st {};
  if (::fstat(file->get(), &st) != 0 || st.st_size < static_cast<off_t>(kSfxTrailerSize)) return std::nullopt;
  std::uint8_t t[kSfxTrailerSize];
  if (::pread(file->get(), t, kSfxTrailerSize, st.st_size - static_cast<off_t>(kSfxTrailerSize)) !=
      static_cast<ssize_t>(kSfxTrailerSize))
    return std::nullopt;
  std::span<const std::uint8_t> s(t, kSfxTrailerSize);
  if (std::memcmp(t, "QUOBRASF", 8) != 0 || get_le<std::uint32_t>(s.subspan(8)) != kSfxMarker) return std::nullopt;
  if (get_le<std::uint32_t>(s.subspan(36)) != crc32_of(s.first(36))) return std::nullopt;
  SfxLocation loc{get_le<std::uint64_t>(s.subspan(12)), get_le<std::uint64_t>(s.subspan(20))};
  std::uint64_t end = loc.archive_offset + loc.archive_length;
  // Unsigned addition wraps: offset 100 with length 2^64 - 50 gives end 50, which would pass the
  // size check below.
  if (end < loc.archive_offset) return std::nullopt;
  // The subtraction cannot underflow, since files under 40 bytes were rejected earlier.
  if (end > static_cast<std::uint64_t>(st.st_size) - kSfxTrailerSize) return std::nullopt;
  return loc;
}

}  // namespace quobra
