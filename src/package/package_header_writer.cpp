/*
 * Builds the header by appending to one string, so the order of the statements is the order of the
 * members. The opening fragment ends without a comma and each later piece brings its own in front,
 * which lets optional members drop out and still leave valid JSON.
 */
#include "package/package_header_writer.h"

#include <fmt/format.h>

#include "package/base64.h"
#include "package/json_field.h"
#include "package/package_cipher.h"
#include "package/package_format.h"

namespace quobra {
namespace {

std::string lower_hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// Only the value is escaped; the key goes in as it is and must need no escaping.
void add_string(std::string& out, std::string_view key, std::string_view value) {
  out += fmt::format(",\"{}\":\"{}\"", key, json_escape_string(value));
}

}  // namespace

std::string build_package_header(const PackageHeaderFields& fields) {
  std::string out = fmt::format("{{\"format\":\"{}\",\"version\":1", kPackageFormatName);
  add_string(out, "name", fields.name);
  out += fmt::format(",\"count\":{},\"encrypted\":true,\"fileCount\":{}", fields.count, fields.file_count);
  if (!fields.author.empty()) add_string(out, "author", fields.author);
  if (!fields.description.empty()) add_string(out, "description", fields.description);
  // An empty EULA is still written, because its presence alone makes open_package ask for
  // approval.
  if (fields.eula) add_string(out, "eula", *fields.eula);
  if (fields.cover) {
    add_string(out, "cover", base64_encode(*fields.cover));
    add_string(out, "coverType", package_cover_type(*fields.cover).value_or("image/jpeg"));
  }
  add_string(out, "salt", lower_hex(fields.salt));
  add_string(out, "nonce", lower_hex(fields.nonce));
  out += ",\"cipher\":\"sha256-ctr\",\"compression\":\"zstd\"}";
  return out;
}

}  // namespace quobra
