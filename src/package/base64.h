#pragma once
// Base64 with the standard alphabet (RFC 4648), as package and sound-bank
// headers carry their cover pictures.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// With "=" padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);

enum class Base64Leniency : std::uint8_t {
  // Package covers: nothing but alphabet characters before the trailing "=",
  // and a last group of one character (6 spare bits) is refused.
  Strict,
  // Sound-bank covers: CR and LF anywhere are skipped, spare bits of any
  // length are dropped.
  LineBreaks,
};

// Trailing "=" are removed first; any other character outside the alphabet
// gives none. Bits left over after the last whole byte are dropped unseen.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Leniency leniency);

}  // namespace quobra
