// The file of the -legal option, read in bounded pieces, against the same
// bytes read whole and made into the archive's text: both must agree on the
// text, on "too long" and on broken UTF-8 (which the pieces may not reach
// once the text is too long). The first byte repeats the rest, so that texts
// around the limit, long runs of white space and CR LF pairs cut across the
// pieces come up. Nothing may crash, hang or disagree.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "legal/legal_statement.h"
#include "util/utf8_check.h"

namespace {

const std::string& statement_path() {
  static const std::string path = [] {
    std::string pattern = "/tmp/quobra-fuzz-legal-XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string piece(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string bytes;
  const std::size_t copies = piece.empty() ? 0 : std::min<std::size_t>(1 + data[0] * 64u, 300000 / piece.size() + 1);
  for (std::size_t n = 0; n < copies; ++n) bytes += piece;
  std::FILE* out = std::fopen(statement_path().c_str(), "wb");
  if (out == nullptr) std::abort();
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) std::abort();
  std::fclose(out);

  auto read = quobra::read_legal_statement_file(statement_path());
  const bool read_too_long = !read && read.error().message.starts_with("The legal statement is too long (");
  if (!quobra::is_valid_utf8(bytes)) {
    if (read) std::abort();
    return 0;
  }
  std::string whole = bytes;
  while (whole.starts_with("\xEF\xBB\xBF")) whole.erase(0, 3);
  auto made = quobra::load_legal_text(whole);
  if (!made) {
    if (!read_too_long) std::abort();
    return 0;
  }
  if (!read) std::abort();
  if (*read != made->value_or(std::string())) std::abort();
  return 0;
}
