#pragma once
// The font faces compiled into both programs: subsets of Debian's Inter,
// Noto Sans Devanagari, Bengali and Arabic, Noto Sans SC Thin (cut to the
// catalogue's Han) and JetBrains Mono, made at build time. The bytes live in
// read-only data for the whole run; nothing here allocates or fails.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quobra {

// The first eleven are the shaping faces 0 to 10, in that order.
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
  JetBrainsMonoRegular,
};

inline constexpr std::size_t kEmbeddedFontCount = 12;

inline constexpr std::array<std::string_view, kEmbeddedFontCount> kEmbeddedFontNames{
    "Inter Light",           "Inter Medium",          "Inter Display ExtraLight", "Inter Display Medium",
    "Noto Sans Devanagari",  "Noto Sans Devanagari Medium", "Noto Sans Bengali", "Noto Sans Bengali Medium",
    "Noto Sans Arabic",      "Noto Sans Arabic Medium",     "Noto Sans SC Thin", "JetBrains Mono"};

// The font file of one face (OpenType, CFF or TrueType outlines).
std::span<const std::uint8_t> embedded_font(EmbeddedFont font);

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

// All embedded font bytes together.
inline std::size_t embedded_font_bytes() {
  std::size_t total = 0;
  for (std::size_t i = 0; i < kEmbeddedFontCount; ++i) total += embedded_font(static_cast<EmbeddedFont>(i)).size();
  return total;
}

}  // namespace quobra
