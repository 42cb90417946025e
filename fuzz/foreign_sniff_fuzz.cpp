// Format sniffing, the name rules and the GZIP listing on arbitrary bytes:
// the first byte gives the length of a file name taken from the end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foreign/foreign_kind.h"
#include "foreign/gzip_reader.h"
#include "foreign/tar_reader.h"
#include "foreign/zip_reader.h"

// Cuts one input into a file name and a body and passes them to independent parsing helpers. Their
// results are dropped, so a run reports trouble only through a crash, a hang or a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t name_length = std::min<std::size_t>(data[0], size - 1);
  // With 10 bytes and a first byte of 3, the name is the last 3 bytes and the body the 6 between.
  // A first byte of 200 is cut to 9, which leaves the body empty.
  std::string name(reinterpret_cast<const char*>(data + size - name_length), name_length);
  std::span<const std::uint8_t> body(data + 1, size - 1 - name_length);

  (void)quobra::detect_foreign_kind_from_head(body.first(std::min<std::size_t>(body.size(), 512)), name);
  (void)quobra::guess_foreign_kind_from_name(name);
  (void)quobra::name_unsupported_format_from_head(body.first(std::min<std::size_t>(body.size(), 8)));
  (void)quobra::normalize_foreign_name(name);
  (void)quobra::decode_zip_name(body, static_cast<std::uint16_t>(size));
  for (std::size_t width : {8u, 12u})
    if (body.size() >= width) (void)quobra::parse_tar_number(body.first(width));
  // The span's fixed extent needs exactly 512 bytes, so shorter bodies skip this call.
  if (body.size() >= 512) (void)quobra::tar_checksum_ok(std::span<const std::uint8_t, 512>(body.data(), 512));
  std::map<std::string, std::string> pax;
  quobra::parse_pax_records(body, pax);
  (void)quobra::read_tar_text(body.first(std::min<std::size_t>(body.size(), 100)));

  quobra::MemoryForeignFile file(std::vector<std::uint8_t>(body.begin(), body.end()));
  (void)quobra::list_gzip_archive(file, name);
  return 0;
}
