/*
 * Builds a complete WAV file in memory by appending the header fields in file order and then the
 * samples, so each field's offset follows from those before it.
 */
#include "sfx/wav_format.h"

#include "util/le_bytes.h"

namespace quobra {

namespace {

// A four-letter literal is an array of five with its closing zero, which must not reach the file.
void put_tag(std::vector<std::uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

}  // namespace

std::vector<std::uint8_t> wav_image(std::span<const std::int16_t> samples) {
  const auto data_bytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> out;
  out.reserve(kWavHeaderSize + data_bytes);
  put_tag(out, "RIFF");
  put_le<std::uint32_t>(out, 36 + data_bytes);
  put_tag(out, "WAVE");
  put_tag(out, "fmt ");
  put_le<std::uint32_t>(out, 16);
  put_le<std::uint16_t>(out, 1);
  put_le<std::uint16_t>(out, 1);
  put_le<std::uint32_t>(out, kWavSampleRate);
  put_le<std::uint32_t>(out, kWavSampleRate * 2);
  put_le<std::uint16_t>(out, 2);
  put_le<std::uint16_t>(out, 16);
  put_tag(out, "data");
  put_le<std::uint32_t>(out, data_bytes);
  for (std::int16_t s : samples) put_le<std::uint16_t>(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace quobra
