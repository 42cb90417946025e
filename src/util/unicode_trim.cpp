#include "util/unicode_trim.h"

#include <cstddef>

#include "util/utf8_check.h"

namespace quobra {
namespace {

// Whether a white-space character is encoded at pos, and its length. A byte
// that starts no well-formed sequence stands alone and is never white space,
// so broken UTF-8 is kept as it is, never cut into.
bool white_space_at(std::string_view s, std::size_t pos, std::size_t& length) {
  length = utf8_sequence_length(s.substr(pos));
  if (length == 0) {
    length = 1;
    return false;
  }
  return is_unicode_white_space(utf8_scalar_value(s.substr(pos), length));
}

}  // namespace

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t begin = 0, length = 0;
  while (begin < s.size() && white_space_at(s, begin, length)) begin += length;
  std::size_t end = s.size();
  while (end > begin) {
    // The white-space characters are at most three bytes long.
    bool found = false;
    for (std::size_t back = 1; back <= 3 && back <= end - begin; ++back) {
      if (white_space_at(s, end - back, length) && length == back) {
        end -= back;
        found = true;
        break;
      }
    }
    if (!found) break;
  }
  return s.substr(begin, end - begin);
}

}  // namespace quobra
