/*
 * Reads colour text by fixed character positions, so malformed text still yields a colour, and
 * mixes colours toward white.
 */
#include "skin_scenes/scene_colour.h"

namespace quobra::scenes {

namespace {

unsigned hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 0;
}

float channel(std::string_view digits, std::size_t at) {
  if (at + 1 >= digits.size()) return 0.0f;
  // The first digit is the high one: "5C" gives 5 * 16 + 12 = 92, so 92 / 255.
  const unsigned byte = hex_digit(digits[at]) * 16 + hex_digit(digits[at + 1]);
  return static_cast<float>(byte) / 255.0f;
}

}  // namespace

SceneColour parse_scene_colour(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  return {channel(text, 0), channel(text, 2), channel(text, 4)};
}

// k is not clamped: 0.5 takes 0.2 to 0.6, while k above 1 overshoots white.
SceneColour toward_white(SceneColour colour, float k) {
  return {colour.r + (1.0f - colour.r) * k, colour.g + (1.0f - colour.g) * k, colour.b + (1.0f - colour.b) * k};
}

}  // namespace quobra::scenes
