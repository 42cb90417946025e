/*
 * Converts between bytes and Base64 text. Encoding packs three bytes at a time into a 24-bit value
 * and pads the last group; decoding shifts 6-bit values into a small bit buffer and emits a byte
 * as soon as eight bits are there, so it needs no grouping by four.
 */
#include "package/base64.h"

namespace quobra {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing low bytes count as zero bits: a lone 'A' (0x41) gives the sextets 16 and 16,
    // hence "QQ==".
    std::uint32_t v = bytes[i] << 16;
    if (rest == 2) v |= bytes[i + 1] << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text, Base64Leniency leniency) {
  while (text.ends_with('=')) text.remove_suffix(1);
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int gathered = 0;
  std::size_t characters = 0;
  for (char c : text) {
    if (leniency == Base64Leniency::LineBreaks && (c == '\r' || c == '\n')) continue;
    int value = sextet(c);
    if (value < 0) return std::nullopt;
    ++characters;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    gathered += 6;
    if (gathered >= 8) {
      gathered -= 8;
      // Emits the oldest eight bits; the mask below keeps the rest. After "QU" the buffer is 1044
      // with 12 bits gathered: 65 goes out and 4 stays.
      out.push_back(static_cast<std::uint8_t>(bits >> gathered));
      bits &= (1u << gathered) - 1;
    }
  }
  if (leniency == Base64Leniency::Strict && characters % 4 == 1) return std::nullopt;
  return out;
}

}  // namespace quobra
