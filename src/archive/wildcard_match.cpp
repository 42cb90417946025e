/*
 * Matches whole names against patterns of *, ? and bracketed sets, comparing code points rather
 * than bytes. Pattern and text pass through the same decoder, so invalid UTF-8 still compares byte
 * for byte. Compiling yields a list of tokens, whose sets index into one shared list of ranges;
 * matching then walks those tokens over the decoded text.
 */
#include "job/wildcard_match.h"

namespace quobra {

namespace {

// A character of a name: the code point of a valid UTF-8 sequence, or a
// stray byte mapped above the Unicode range so it equals only itself.
constexpr std::uint32_t kStrayByteBase = 0x110000;

// Needs at to be inside the text. It moves at forward by at least one, so decode ends; a bad
// sequence gives up only its lead byte, and the bytes after it are decoded afresh.
std::uint32_t next_char(std::string_view text, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint32_t c = 0, minimum = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, minimum = 0x10000;
  }
  if (length == 0 || at + length > text.size()) {
    ++at;
    return kStrayByteBase + lead;
  }
  for (std::size_t i = 1; i < length; ++i) {
    std::uint8_t b = byte(at + i);
    if ((b & 0xC0) != 0x80) {
      ++at;
      return kStrayByteBase + lead;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: E0 80 AF yields 0x2F, below 0x800, so its lead becomes
  // 0x1100E0 and no slash appears.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++at;
    return kStrayByteBase + lead;
  }
  at += length;
  return c;
}

std::vector<std::uint32_t> decode(std::string_view text) {
  std::vector<std::uint32_t> chars;
  chars.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) chars.push_back(next_char(text, at));
  return chars;
}

}  // namespace

std::optional<WildcardPattern> WildcardPattern::compile(std::string_view pattern) {
  WildcardPattern compiled;
  const std::vector<std::uint32_t> chars = decode(pattern);
  for (std::size_t i = 0; i < chars.size();) {
    std::uint32_t c = chars[i];
    if (c == '*') {
      // A run of stars means what one star means.
      if (compiled.tokens_.empty() || compiled.tokens_.back().kind != Kind::AnyRun)
        compiled.tokens_.push_back({Kind::AnyRun});
      ++i;
    } else if (c == '?') {
      compiled.tokens_.push_back({Kind::AnyOne});
      ++i;
    } else if (c == '[') {
      Token set{Kind::Set};
      std::size_t j = i + 1;
      if (j < chars.size() && chars[j] == '!') {
        set.negated = true;
        ++j;
      }
      set.first_range = static_cast<std::uint32_t>(compiled.ranges_.size());
      bool first = true, closed = false;
      while (j < chars.size()) {
        // A ] in first place is a member: []a] holds ] and a, while [] alone stays unclosed.
        if (chars[j] == ']' && !first) {
          closed = true;
          ++j;
          break;
        }
        first = false;
        std::uint32_t low = chars[j], high = chars[j];
        // A dash forms a range only between two characters: [a-c] spans a to c, but [a-] holds a
        // and the dash. A reversed range such as [c-a] is kept and contains nothing.
        if (j + 2 < chars.size() && chars[j + 1] == '-' && chars[j + 2] != ']') {
          high = chars[j + 2];
          j += 3;
        } else {
          ++j;
        }
        compiled.ranges_.push_back({low, high});
      }
      // An unclosed set is the one pattern that fails to compile; wildcard_match then compares it
      // as plain text, so a[b matches just itself.
      if (!closed) return std::nullopt;
      set.range_count = static_cast<std::uint32_t>(compiled.ranges_.size()) - set.first_range;
      compiled.tokens_.push_back(set);
      i = j;
    } else {
      compiled.tokens_.push_back({Kind::Literal, false, c});
      ++i;
    }
  }
  return compiled;
}

bool WildcardPattern::token_matches(const Token& token, std::uint32_t c) const {
  switch (token.kind) {
    case Kind::Literal: return c == token.literal;
    case Kind::AnyOne: return true;
    // The walk in matches handles stars before it asks about a single character.
    case Kind::AnyRun: return false;
    case Kind::Set: {
      bool in = false;
      for (std::uint32_t r = 0; r < token.range_count && !in; ++r) {
        const Range& range = ranges_[token.first_range + r];
        in = c >= range.low && c <= range.high;
      }
      return in != token.negated;
    }
  }
  return false;
}

bool WildcardPattern::matches(std::string_view text) const {
  const std::vector<std::uint32_t> chars = decode(text);
  // Greedy walk that returns to the last star on a mismatch: a later star
  // always covers whatever an earlier one could, so one return point is
  // enough and the work stays within pattern length times text length.
  std::size_t t = 0, c = 0;
  std::optional<std::size_t> star_token, star_char;
  while (c < chars.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) {
      star_token = t++;
      star_char = c;
    } else if (t < tokens_.size() && token_matches(tokens_[t], chars[c])) {
      ++t;
      ++c;
    } else if (star_token) {
      t = *star_token + 1;
      // The star takes one more character and the tokens after it start over: *ab on aab fails at
      // the second a, resumes there and matches.
      c = ++*star_char;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Kind::AnyRun) ++t;
  // Tokens left over besides stars still need a character, so a? fails on a, whereas a* matches
  // it.
  return t == tokens_.size();
}

bool has_wildcard_chars(std::string_view text) { return text.find_first_of("*?[") != std::string_view::npos; }

bool wildcard_match(std::string_view pattern, std::string_view text) {
  if (auto compiled = WildcardPattern::compile(pattern)) return compiled->matches(text);
  return pattern == text;
}

}  // namespace quobra
