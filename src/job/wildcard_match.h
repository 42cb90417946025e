#pragma once
// Our own wildcard matcher, the same on every system and in every locale:
//   *       any run of characters, '/' and a leading '.' included
//   ?       any one character
//   [abc]   one character of the set; "a-z" is a range of code points, a
//           leading '!' negates the set, a ']' right after "[" or "[!" and a
//           '-' at either end are members
// Everything else stands for itself; letters keep their case, there is no
// escape character. Characters are UTF-8 code points; a byte that is no part
// of a valid sequence counts as one character of its own. A '[' without its
// closing ']' makes the pattern invalid.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quobra {

class WildcardPattern {
 public:
  // None when the pattern is invalid.
  static std::optional<WildcardPattern> compile(std::string_view pattern);

  // Whether the whole text matches.
  bool matches(std::string_view text) const;

 private:
  struct Range {
    std::uint32_t low, high;
  };
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun, Set };
  struct Token {
    Kind kind;
    bool negated = false;
    std::uint32_t literal = 0;
    std::uint32_t first_range = 0, range_count = 0;  // into ranges_
  };
  bool token_matches(const Token& token, std::uint32_t c) const;

  std::vector<Token> tokens_;
  std::vector<Range> ranges_;
};

// Whether text holds '*', '?' or '['.
bool has_wildcard_chars(std::string_view text);

// The pattern against the whole text; an invalid pattern matches exactly the
// text whose bytes equal it.
bool wildcard_match(std::string_view pattern, std::string_view text);

}  // namespace quobra
