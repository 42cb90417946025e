#pragma once
// The font faces compiled into both programs: subsets of Debian's Inter,
// Noto Sans Devanagari, Bengali and Arabic, Noto Sans SC Thin (whole: every
// character it holds, within the Basic Multilingual Plane and beyond), Noto
// Sans Light and Medium (only the replacement character U+FFFD, which the
// others lack) and JetBrains Mono, made at build time.
// The bytes live in read-only data for the whole run, except the Chinese
// face's: it is stored compressed and unpacked once, by a worker thread that
// the first call asking for it starts (start_unpacking_fonts at start-up
// runs it beside the window's own start), into memory kept for the rest of
// the run. Every function here may be called from any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <span>
#include <string_view>

namespace quobra {

// The first thirteen are the shaping faces 0 to 12, in that order.
enum class EmbeddedFont : std::uint8_t {
  InterLight,
  InterMedium,
  InterDisplayExtraLight,
  InterDisplayMedium,
  NotoSansDevanagariRegular,
  NotoSansDevanagariMedium,
  NotoSansBengaliRegular,
  NotoSansBengaliMedium,
  NotoSansArabicRegular,
  NotoSansArabicMedium,
  NotoSansScThin,
  NotoSansLight,
  NotoSansMedium,
  JetBrainsMonoRegular,
};

inline constexpr std::size_t kEmbeddedFontCount = 14;

inline constexpr std::array<std::string_view, kEmbeddedFontCount> kEmbeddedFontNames{
    "Inter Light",           "Inter Medium",          "Inter Display ExtraLight", "Inter Display Medium",
    "Noto Sans Devanagari",  "Noto Sans Devanagari Medium", "Noto Sans Bengali", "Noto Sans Bengali Medium",
    "Noto Sans Arabic",      "Noto Sans Arabic Medium",     "Noto Sans SC Thin", "Noto Sans Light",
    "Noto Sans Medium",      "JetBrains Mono"};

// The font file of one face (OpenType, CFF or TrueType outlines). For the
// Chinese face this waits for its unpacking; a window thread asks for
// embedded_font_later instead.
std::span<const std::uint8_t> embedded_font(EmbeddedFont font);

// The font file once it is ready: at once for the faces kept whole, when the
// worker has unpacked it for the Chinese face. Never blocks; an empty span
// when the stored bytes do not unpack (a broken build).
std::shared_future<std::span<const std::uint8_t>> embedded_font_later(EmbeddedFont font);

// Starts unpacking the compressed faces on their worker, if it has not
// started yet, and returns at once.
void start_unpacking_fonts();

// The bytes compiled into the program for one face: a zstd frame for the
// Chinese face, the font file itself for the others.
std::span<const std::uint8_t> stored_font(EmbeddedFont font);
inline constexpr bool stored_compressed(EmbeddedFont font) { return font == EmbeddedFont::NotoSansScThin; }

inline std::span<const std::uint8_t> inter_light_font() { return embedded_font(EmbeddedFont::InterLight); }
inline std::span<const std::uint8_t> inter_medium_font() { return embedded_font(EmbeddedFont::InterMedium); }
inline std::span<const std::uint8_t> inter_display_extralight_font() {
  return embedded_font(EmbeddedFont::InterDisplayExtraLight);
}
inline std::span<const std::uint8_t> inter_display_medium_font() {
  return embedded_font(EmbeddedFont::InterDisplayMedium);
}
inline std::span<const std::uint8_t> noto_sans_sc_thin_font() { return embedded_font(EmbeddedFont::NotoSansScThin); }
inline std::span<const std::uint8_t> jetbrains_mono_font() { return embedded_font(EmbeddedFont::JetBrainsMonoRegular); }

// All font bytes compiled into the program together, as stored.
inline std::size_t embedded_font_bytes() {
  std::size_t total = 0;
  for (std::size_t i = 0; i < kEmbeddedFontCount; ++i) total += stored_font(static_cast<EmbeddedFont>(i)).size();
  return total;
}

}  // namespace quobra
