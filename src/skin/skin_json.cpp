/*
 * A recursive descent reader that turns text into a JsonValue tree. value looks at the next
 * character and hands over to the method for that kind; arrays and objects call value again for
 * their contents. All of them share one position that only moves forward, and each leaves it just
 * behind what it read. The first error is passed up unchanged and ends the reading. Bytes of
 * strings are copied without a UTF-8 check.
 */
#include "skin/skin_json.h"

#include "skin/decimal_number.h"

namespace quobra::skin {
namespace {

using Result = std::expected<JsonValue, std::string>;

// Holds a view of the text and a reference to the caller's position, so both must outlive the
// reader.
class Reader {
 public:
  Reader(std::string_view text, std::size_t& pos) : text_(text), pos_(pos) {}

  Result value(int depth) {
    skip_space();
    if (pos_ >= text_.size()) return fail("unexpected end");
    switch (text_[pos_]) {
      case '"': return string();
      case '[': return nested(depth, &Reader::array);
      case '{': return nested(depth, &Reader::object);
      case 't':
        if (literal("true")) return boolean(true);
        break;
      case 'f':
        if (literal("false")) return boolean(false);
        break;
      case 'n':
        if (literal("null")) return JsonValue{};
        break;
      default: break;
    }
    // Misspelt words such as "tru" land here as well, since literal moves the position only on a
    // full match.
    return number();
  }

 private:
  static Result fail(const char* message) { return std::unexpected(std::string(message)); }

  void skip_space() {
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool literal(std::string_view word) {
    // substr stops at the end of the text, so a cut-off word simply compares unequal. What follows
    // the word is not examined.
    if (text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  static JsonValue boolean(bool b) {
    JsonValue v;
    v.kind = JsonValue::Kind::Bool;
    v.boolean = b;
    return v;
  }

  // Limits the recursion, and with it the stack a hostile nesting could use. The root container
  // arrives with depth 0, so kMaxJsonDepth containers may stand inside one another and the next
  // one is refused.
  Result nested(int depth, Result (Reader::*read)(int)) {
    if (depth >= kMaxJsonDepth) return fail("the skin is nested too deeply");
    return (this->*read)(depth + 1);
  }

  // Writes the code point as UTF-8. For U+00E9 the second branch gives 0xC0 | 3 = 0xC3 and 0x80 |
  // 0x29 = 0xA9.
  static void append_code_point(std::string& out, char32_t c) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }

  // Four characters of a \u escape: hexadecimal digits, the first of which
  // may be a plus sign.
  static bool hex4(std::string_view digits, char32_t& out) {
    // Needs at least four characters, which the caller checks. "00e9" builds up as 0, 0, 14 and 14
    // * 16 + 9 = 233; a leading plus adds nothing.
    out = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const char c = digits[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c == '+' && i == 0) continue;
      else return false;
      out = out * 16 + static_cast<char32_t>(d);
    }
    return true;
  }

  Result string() {
    ++pos_;  // opening quote
    JsonValue v;
    v.kind = JsonValue::Kind::String;
    while (pos_ < text_.size()) {
      // Raw line breaks and other control characters are taken as they are.
      const char c = text_[pos_++];
      if (c == '"') return v;
      if (c != '\\') {
        v.string.push_back(c);
        continue;
      }
      if (pos_ >= text_.size()) return fail("bad escape");
      const char e = text_[pos_++];
      switch (e) {
        case 'n': v.string.push_back('\n'); break;
        case 'r': v.string.push_back('\r'); break;
        case 't': v.string.push_back('\t'); break;
        // These two escapes are consumed and add nothing to the string.
        case 'b':
        case 'f': break;
        case 'u': {
          char32_t code = 0;
          if (text_.size() - pos_ < 4 || !hex4(text_.substr(pos_, 4), code)) return fail("bad escape");
          pos_ += 4;
          // Surrogates have no UTF-8 form of their own. Each escape is judged alone, so both
          // halves of a pair turn into U+FFFD.
          if (code >= 0xD800 && code <= 0xDFFF) code = 0xFFFD;
          append_code_point(v.string, code);
          break;
        }
        // Covers the quote, the backslash and the slash, and also keeps the character of an
        // unknown escape.
        default: v.string.push_back(e); break;
      }
    }
    return fail("unterminated string");
  }

  Result array(int depth) {
    ++pos_;
    JsonValue v;
    v.kind = JsonValue::Kind::Array;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      return v;
    }
    while (true) {
      Result item = value(depth);
      if (!item) return item;
      v.array.push_back(std::move(*item));
      skip_space();
      if (pos_ >= text_.size()) return fail("expected ',' or ']'");
      const char c = text_[pos_++];
      if (c == ']') return v;
      if (c != ',') return fail("expected ',' or ']'");
      // A closing bracket straight after a comma ends the array, so "[1,]" has one element.
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == ']') {
        ++pos_;
        return v;
      }
    }
  }

  Result object(int depth) {
    ++pos_;
    JsonValue v;
    v.kind = JsonValue::Kind::Object;
    skip_space();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      return v;
    }
    while (true) {
      // The key is read as any value and judged afterwards, so a number in its place gives
      // "expected a key".
      Result key = value(depth);
      if (!key) return key;
      if (key->kind != JsonValue::Kind::String) return fail("expected a key");
      skip_space();
      if (pos_ >= text_.size() || text_[pos_] != ':') return fail("expected ':'");
      ++pos_;
      Result member = value(depth);
      if (!member) return member;
      // Repeated keys are all kept in file order; find returns the first, while a loop over
      // members sees each one.
      v.members.push_back({std::move(key->string), std::move(*member)});
      skip_space();
      if (pos_ >= text_.size()) return fail("expected ',' or '}'");
      const char c = text_[pos_++];
      if (c == '}') return v;
      if (c != ',') return fail("expected ',' or '}'");
      skip_space();
      if (pos_ < text_.size() && text_[pos_] == '}') {
        ++pos_;
        return v;
      }
    }
  }

  // Collects the longest run of number characters and leaves the grammar to parse_decimal_double,
  // so "1-2" is judged as one piece.
  Result number() {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E') ++pos_;
      else break;
    }
    auto parsed = parse_decimal_double(text_.substr(start, pos_ - start));
    if (!parsed) return fail("not JSON");
    JsonValue v;
    v.kind = JsonValue::Kind::Number;
    v.number = *parsed;
    return v;
  }

  std::string_view text_;
  std::size_t& pos_;
};

}  // namespace

// The pointer leads into members and holds only while this value lives and its members are not
// changed.
const JsonValue* JsonValue::find(std::string_view key) const {
  for (const JsonMember& m : members)
    if (m.key == key) return &m.value;
  return nullptr;
}

// Starts at pos and on success leaves it just behind the value; whether more text may follow is
// the caller's decision.
std::expected<JsonValue, std::string> read_json(std::string_view text, std::size_t& pos) {
  return Reader(text, pos).value(0);
}

}  // namespace quobra::skin
