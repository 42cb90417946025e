/*
 * Sorts file extensions into broad kinds through a fixed table. The table is written by kind for
 * easy editing, sorted by extension while compiling, and then only read, so lookups share no
 * changing state. classify_extension expects the extension alone, without its dot and already in
 * lower case, and answers Other for whatever the table does not hold.
 */
#include "oxtel/model/file_kind.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quobra {

namespace {

using Row = std::pair<std::string_view, FileKind>;

// Sorted by extension so the lookup is a binary search.
constexpr auto kExtensions = [] {
  // The size must follow the list. More rows than 126 do not compile; fewer leave empty rows at
  // the end, which sort to the front. Each extension should appear once, since a lookup returns a
  // single row and the order of equal ones is not fixed by the sort. The letters must be lower
  // case to match what callers look up.
  std::array<Row, 126> rows{{
      {"cfg", FileKind::Text}, {"conf", FileKind::Text}, {"csv", FileKind::Text}, {"ini", FileKind::Text},
      {"log", FileKind::Text}, {"md", FileKind::Text}, {"nfo", FileKind::Text}, {"rtf", FileKind::Text},
      {"srt", FileKind::Text}, {"tsv", FileKind::Text}, {"txt", FileKind::Text},
      {"asm", FileKind::Code}, {"bat", FileKind::Code}, {"c", FileKind::Code}, {"cc", FileKind::Code},
      {"cmd", FileKind::Code}, {"cpp", FileKind::Code}, {"cs", FileKind::Code}, {"css", FileKind::Code},
      {"go", FileKind::Code}, {"gradle", FileKind::Code}, {"h", FileKind::Code}, {"hpp", FileKind::Code},
      {"htm", FileKind::Code}, {"html", FileKind::Code}, {"iss", FileKind::Code}, {"java", FileKind::Code},
      {"js", FileKind::Code}, {"json", FileKind::Code}, {"jsx", FileKind::Code}, {"kt", FileKind::Code},
      {"lock", FileKind::Code}, {"lua", FileKind::Code}, {"m", FileKind::Code}, {"php", FileKind::Code},
      {"pl", FileKind::Code}, {"ps1", FileKind::Code}, {"py", FileKind::Code}, {"rb", FileKind::Code},
      {"rs", FileKind::Code}, {"scss", FileKind::Code}, {"sh", FileKind::Code}, {"sql", FileKind::Code},
      {"swift", FileKind::Code}, {"toml", FileKind::Code}, {"ts", FileKind::Code}, {"tsx", FileKind::Code},
      {"vb", FileKind::Code}, {"xml", FileKind::Code}, {"yaml", FileKind::Code}, {"yml", FileKind::Code},
      {"doc", FileKind::Document}, {"docx", FileKind::Document}, {"epub", FileKind::Document},
      {"odp", FileKind::Document}, {"odt", FileKind::Document}, {"pages", FileKind::Document},
      {"pdf", FileKind::Document}, {"ppt", FileKind::Document}, {"pptx", FileKind::Document},
      {"numbers", FileKind::Spreadsheet}, {"ods", FileKind::Spreadsheet}, {"xls", FileKind::Spreadsheet},
      {"xlsx", FileKind::Spreadsheet},
      {"bmp", FileKind::Image}, {"gif", FileKind::Image}, {"heic", FileKind::Image}, {"ico", FileKind::Image},
      {"jpeg", FileKind::Image}, {"jpg", FileKind::Image}, {"png", FileKind::Image}, {"psd", FileKind::Image},
      {"raw", FileKind::Image}, {"svg", FileKind::Image}, {"tif", FileKind::Image}, {"tiff", FileKind::Image},
      {"webp", FileKind::Image},
      {"aac", FileKind::Audio}, {"aif", FileKind::Audio}, {"aiff", FileKind::Audio}, {"flac", FileKind::Audio},
      {"it", FileKind::Audio}, {"m4a", FileKind::Audio}, {"mid", FileKind::Audio}, {"mod", FileKind::Audio},
      {"mp3", FileKind::Audio}, {"ogg", FileKind::Audio}, {"opus", FileKind::Audio}, {"s3m", FileKind::Audio},
      {"wav", FileKind::Audio}, {"wma", FileKind::Audio}, {"xm", FileKind::Audio},
      {"avi", FileKind::Video}, {"flv", FileKind::Video}, {"m4v", FileKind::Video}, {"mkv", FileKind::Video},
      {"mov", FileKind::Video}, {"mp4", FileKind::Video}, {"mpeg", FileKind::Video}, {"mpg", FileKind::Video},
      {"webm", FileKind::Video}, {"wmv", FileKind::Video},
      {"7z", FileKind::Archive}, {"apk", FileKind::Archive}, {"bz2", FileKind::Archive}, {"cab", FileKind::Archive},
      {"gz", FileKind::Archive}, {"iso", FileKind::Archive}, {"jar", FileKind::Archive}, {"qob", FileKind::Archive},
      {"rar", FileKind::Archive}, {"tar", FileKind::Archive}, {"tgz", FileKind::Archive}, {"xz", FileKind::Archive},
      {"zip", FileKind::Archive}, {"zst", FileKind::Archive},
      {"app", FileKind::Program}, {"bin", FileKind::Program}, {"com", FileKind::Program}, {"dll", FileKind::Program},
      {"dylib", FileKind::Program}, {"exe", FileKind::Program}, {"msi", FileKind::Program},
      {"scr", FileKind::Program}, {"so", FileKind::Program}, {"sys", FileKind::Program},
  }};
  // Orders by the extension alone, byte by byte, so digits come before letters and "7z" leads the
  // table. The lookup must use this same order and projection, or the binary search would miss
  // rows that are there.
  std::ranges::sort(rows, {}, &Row::first);
  return rows;
}();

}  // namespace

FileKind classify_extension(std::string_view extension) {
  // The longest extension in the table, "numbers", has 7 bytes, so anything longer cannot match
  // and skips the search. Adding a longer extension means raising this bound too.
  if (extension.empty() || extension.size() > 7) return FileKind::Other;
  // lower_bound gives the first row not less than the extension, which may be a different one:
  // "jpe" lands on "jpeg". That is why the text is compared again, after the check for the end of
  // the table, where "zzz" would land.
  auto found = std::ranges::lower_bound(kExtensions, extension, {}, &Row::first);
  if (found != kExtensions.end() && found->first == extension) return found->second;
  return FileKind::Other;
}

}  // namespace quobra
