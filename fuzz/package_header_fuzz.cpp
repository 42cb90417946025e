// A package file's layout and header on arbitrary bytes: splitting, every
// member lookup, and the escaper and base64 coder read back equal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "package/base64.h"
#include "package/json_field.h"
#include "package/package_file.h"
#include "package/package_info.h"
#include "util/utf8_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto view = quobra::split_package_file(bytes)) {
    quobra::PackageInfo info = quobra::parse_package_header(view->header_text);
    (void)quobra::describe_package_not_archive(info);
    if (view->tag && view->body.size() + 32 > size) std::abort();
  }
  // The header reader is handed valid UTF-8 only; other bytes must still be safe.
  (void)quobra::parse_package_header(text);
  for (const char* key : {"name", "count", "cover", "salt", "a"}) (void)quobra::read_json_field(text, key);

  std::string object = "{\"k\":\"" + quobra::json_escape_string(text) + "\"}";
  auto back = quobra::read_json_field(object, "k");
  if (!back || *back != text) std::abort();

  auto decoded = quobra::base64_decode(quobra::base64_encode(bytes), quobra::Base64Leniency::Strict);
  if (!decoded || !std::equal(decoded->begin(), decoded->end(), bytes.begin(), bytes.end())) std::abort();
  (void)quobra::base64_decode(text, quobra::Base64Leniency::LineBreaks);
  return 0;
}
