/*
 * Reads a package's header for display and words a notice from it. read_package_info gathers bytes
 * up to the first LF, checks the signature and the encoding, and hands the remaining text to
 * parse_package_header, which looks up each member on its own. Trouble with opening or reading is
 * Fatal, while content that does not fit the format is Damaged.
 */
#include "package/package_info.h"

#include <cstring>

#include <fmt/format.h>

#include "package/base64.h"
#include "package/json_field.h"
#include "package/package_format.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/unicode_trim.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

std::unexpected<CommandError> damaged(std::string message) {
  return command_fail(CommandErrorKind::Damaged, std::move(message));
}

}  // namespace

PackageInfo parse_package_header(std::string_view header_text) {
  PackageInfo info;
  info.name = read_json_field(header_text, "name").value_or("Package");
  info.author = read_json_field(header_text, "author").value_or("");
  info.description = read_json_field(header_text, "description").value_or("");
  info.eula = read_json_field(header_text, "eula");
  info.cover_type = read_json_field(header_text, "coverType");
  // An unusable count becomes 0, but an unusable fileCount stays empty, so that the notice can
  // fall back to count.
  if (auto count = read_json_field(header_text, "count")) info.count = parse_unsigned_decimal(*count).value_or(0);
  if (auto files = read_json_field(header_text, "fileCount")) info.file_count = parse_unsigned_decimal(*files);
  if (auto cover = read_json_field(header_text, "cover")) info.cover = base64_decode(*cover, Base64Leniency::Strict);
  info.encrypted = read_json_field(header_text, "encrypted") == "true";
  return info;
}

std::expected<PackageInfo, CommandError> read_package_info(const std::string& path) {
  const std::string shown = display_text(path);
  auto file = open_for_probing(path);
  if (!file) return command_fail(CommandErrorKind::Fatal, fmt::format("Cannot open '{}': {}", shown, file.error().message()));
  FdReader reader(file->get());
  std::string line;
  std::vector<std::uint8_t> piece(8192);
  for (;;) {
    auto got = reader.read(piece);
    if (!got) return command_fail(CommandErrorKind::Fatal, fmt::format("Cannot read '{}': {}", shown, got.error().message()));
    // The file ended before any LF. An empty file ends here too, so the signature is judged only
    // once a whole line was found.
    if (*got == 0) return damaged("The package has no readable header.");
    const char* bytes = reinterpret_cast<const char*>(piece.data());
    const void* lf = std::memchr(bytes, '\n', *got);
    if (lf) {
      line.append(bytes, static_cast<const char*>(lf) - bytes);
      break;
    }
    line.append(bytes, *got);
    // Keeps a file without line breaks from being gathered whole: the line stays shorter than the
    // limit plus one 8192-byte piece.
    if (line.size() >= kMaxPackageHeaderBytes) return damaged("The package has no readable header.");
  }
  if (line.size() < kPackageSignature.size() || !line.starts_with(kPackageSignature))
    return damaged("Not a Quobra package.");
  std::string_view header = std::string_view(line).substr(kPackageSignature.size());
  if (!is_valid_utf8(header)) return damaged("The package header is not text.");
  return parse_package_header(header);
}

std::string describe_package_not_archive(const PackageInfo& info) {
  // A header that tells its files apart from its folders is told by files.
  const std::uint64_t files = info.file_count.value_or(info.count);
  // Only exactly 1 is singular, so 0 gives "0 files".
  std::string text = fmt::format("This is a Quobra package ({} file{}", files, files == 1 ? "" : "s");
  // Trimmed before the test for empty, so an author made of spaces adds no "by" part.
  std::string_view author = trim_unicode_space(info.author);
  // The author comes from the file: shown without its control characters.
  if (!author.empty()) text += fmt::format(", by {}", terminal_safe_text(author));
  text += "), not a Quobra archive. Open it with Oxtel or Quobra to unpack it.";
  return text;
}

}  // namespace quobra
