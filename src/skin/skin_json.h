#pragma once
// The small, lenient JSON reader of skin files. It accepts a little more than
// strict JSON (trailing commas, "+1", ".5", raw control characters in
// strings) and reports short English messages, which the skin dialog shows
// when an import fails. Nesting is bounded, so a crafted file cannot exhaust
// the stack. Pure, any thread.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quobra::skin {

struct JsonMember;

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::vector<JsonMember> members;  // in text order; duplicate keys stay

  // The first member with this key, or nullptr.
  const JsonValue* find(std::string_view key) const;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

// Arrays and objects inside one another deeper than this end in an error.
constexpr int kMaxJsonDepth = 64;

// Reads one value starting at pos and leaves pos after it.
std::expected<JsonValue, std::string> read_json(std::string_view text, std::size_t& pos);

}  // namespace quobra::skin
