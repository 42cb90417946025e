/*
 * Looks up one member of a flat JSON object by scanning the text from the left, and converts
 * string literals and decimal numbers. The lookup moves a single position forward past each key
 * and value and never goes back, which keeps it linear in the text's length. Keys and quoted
 * values go through the same unescaping, so a key written with escapes still matches. Whatever
 * follows the member found is not checked.
 */
#include "package/json_field.h"

#include "util/unicode_trim.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

bool is_json_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

std::size_t skip_space(std::string_view text, std::size_t pos) {
  while (pos < text.size() && is_json_space(text[pos])) ++pos;
  return pos;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four bytes after "\u", read as an unsigned hexadecimal number that may
// carry one leading '+'.
std::optional<std::uint32_t> parse_escape_code(std::string_view four) {
  // The caller passes exactly four bytes. After a '+' three digits remain: "+041" is read as 0x41,
  // 'A'.
  std::size_t start = four[0] == '+' ? 1 : 0;
  std::uint32_t value = 0;
  for (std::size_t i = start; i < four.size(); ++i) {
    int digit = hex_digit(four[i]);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

}  // namespace

std::optional<std::pair<std::string, std::size_t>> json_unescape_string(std::string_view text, std::size_t quote) {
  std::string out;
  // The byte at `quote` is taken to be the opening quote without a check; callers test it first.
  std::size_t pos = quote + 1;
  while (pos < text.size()) {
    char c = text[pos];
    if (c == '"') return std::pair{std::move(out), pos + 1};
    if (c != '\\') {
      out += c;
      ++pos;
      continue;
    }
    if (pos + 1 >= text.size()) return std::nullopt;
    char e = text[pos + 1];
    pos += 2;
    switch (e) {
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        // Four ASCII bytes are the only four bytes that are valid UTF-8 and
        // can hold a number, so anything else is refused here too.
        if (pos + 4 > text.size()) return std::nullopt;
        auto code = parse_escape_code(text.substr(pos, 4));
        if (!code) return std::nullopt;
        // Each escape is decoded alone, so a surrogate pair becomes two U+FFFD rather than one
        // character.
        append_utf8(out, *code >= 0xD800 && *code <= 0xDFFF ? 0xFFFD : *code);
        pos += 4;
        break;
      }
      default:
        if (static_cast<unsigned char>(e) >= 0x80) return std::nullopt;
        out += e;
    }
  }
  return std::nullopt;
}

std::string json_escape_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Compared as unsigned: where char is signed, UTF-8 bytes from 0x80 up would be negative and
    // wrongly count as control characters.
    auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (b < 0x20) {
          out += "\\u00";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::optional<std::string> read_json_field(std::string_view text, std::string_view key) {
  std::size_t pos = skip_space(text, 0);
  if (pos >= text.size() || text[pos] != '{') return std::nullopt;
  ++pos;
  for (;;) {
    pos = skip_space(text, pos);
    if (pos >= text.size() || text[pos] != '"') return std::nullopt;
    auto member = json_unescape_string(text, pos);
    if (!member) return std::nullopt;
    pos = skip_space(text, member->second);
    if (pos >= text.size() || text[pos] != ':') return std::nullopt;
    pos = skip_space(text, pos + 1);

    std::optional<std::string> value;
    if (pos < text.size() && text[pos] == '"') {
      auto literal = json_unescape_string(text, pos);
      if (!literal) return std::nullopt;
      value = std::move(literal->first);
      pos = literal->second;
    } else {
      // A bare value runs to the next ',' or '}', or to the end of the text. For [1,2] that gives
      // "[1", and the next round then finds 2 where a key's quote must be and gives up.
      std::size_t end = text.find_first_of(",}", pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view raw = trim_unicode_space(text.substr(pos, end - pos));
      if (!raw.empty() && raw != "null") value = std::string(raw);
      pos = end;
    }
    // Tested only once the value has been read, so a malformed string under the wanted key gives
    // none. The first of several equal keys wins.
    if (member->first == key) return value;

    pos = skip_space(text, pos);
    if (pos >= text.size() || text[pos] != ',') return std::nullopt;
    ++pos;
  }
}

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the product cannot wrap. With value 1844674407370955161 a digit
    // 5 still fits and gives UINT64_MAX, while for 6 the bound drops to 1844674407370955160 and
    // the number is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace quobra
