/*
 * Draws text as a soft mask of square dots and can turn that mask into glowing lettering.
 * bitmap_text_mask decodes the UTF-8 text one character at a time, looks up seven rows of dots for
 * it and moves a pen along the line. Bad input does not stop the drawing: it becomes a question
 * mark and takes up a normal character's width. neon_text_mask builds such a mask once and blurs
 * it three times for two halos and a core.
 */
#include "skin_scenes/bitmap_font.h"

#include "skin_scenes/scene_math.h"
#include "skin_scenes/shape_masks.h"

namespace quobra::scenes {

namespace {

// One column for every code from 32 to 90, both included: 90 - 32 + 1.
constexpr std::size_t kGlyphCount = 59;

// Seven row planes of 59 bytes: plane r holds row r of every glyph from code
// 32 to 90. The codes # $ % & ; and @ have no glyph of their own and carry
// the question mark.
constexpr std::uint8_t kFontPlanes[7][kGlyphCount] = {
    {0, 4, 10, 14, 14, 14, 14, 4, 2, 8, 0, 0, 0, 0, 0, 1, 14, 4, 14, 30, 2, 31, 6, 31, 14, 14, 0, 14, 2, 0,
     8, 14, 14, 14, 30, 14, 30, 31, 31, 14, 17, 14, 7, 17, 16, 17, 17, 14, 30, 14, 30, 15, 31, 17, 17, 17, 17, 17,
     31},
    {0, 4, 10, 17, 17, 17, 17, 4, 4, 4, 21, 4, 0, 0, 0, 2, 17, 12, 17, 1, 6, 16, 8, 1, 17, 17, 12, 17, 4, 0,
     4, 17, 17, 17, 17, 17, 17, 16, 16, 17, 17, 4, 2, 18, 16, 27, 25, 17, 17, 17, 17, 16, 4, 17, 17, 17, 17, 17,
     1},
    {0, 4, 0, 1, 1, 1, 1, 0, 8, 2, 14, 4, 0, 0, 0, 2, 19, 4, 1, 1, 10, 30, 16, 2, 17, 17, 12, 1, 8, 31, 2, 1,
     1, 17, 17, 16, 17, 16, 16, 16, 17, 4, 2, 20, 16, 21, 21, 17, 17, 17, 17, 16, 4, 17, 17, 17, 10, 10, 2},
    {0, 4, 0, 2, 2, 2, 2, 0, 8, 2, 31, 31, 0, 31, 0, 4, 21, 4, 2, 14, 18, 1, 30, 4, 14, 15, 0, 2, 16, 0, 1,
     2, 2, 31, 30, 16, 17, 30, 30, 23, 31, 4, 2, 24, 16, 21, 19, 17, 30, 17, 30, 14, 4, 17, 17, 21, 4, 4, 4},
    {0, 4, 0, 4, 4, 4, 4, 0, 8, 2, 14, 4, 12, 0, 0, 8, 25, 4, 4, 1, 31, 1, 17, 8, 17, 1, 12, 4, 8, 31, 2, 4,
     4, 17, 17, 16, 17, 16, 16, 17, 17, 4, 2, 20, 16, 17, 17, 17, 16, 21, 20, 1, 4, 17, 17, 21, 10, 4, 8},
    {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 21, 4, 12, 0, 12, 8, 17, 4, 8, 1, 2, 17, 17, 8, 17, 2, 12, 0, 4, 0, 4, 0,
     0, 17, 17, 17, 17, 16, 16, 17, 17, 4, 18, 18, 16, 17, 17, 17, 16, 18, 18, 1, 4, 17, 10, 27, 17, 4, 16},
    {0, 4, 0, 4, 4, 4, 4, 0, 2, 8, 0, 0, 8, 0, 12, 16, 14, 14, 31, 30, 2, 14, 14, 8, 14, 12, 0, 4, 2, 0, 8,
     4, 4, 17, 30, 14, 30, 31, 16, 15, 17, 14, 12, 17, 31, 17, 17, 14, 16, 13, 17, 30, 4, 14, 4, 17, 17, 4, 31},
};

// Used for characters outside the table, which have no column to read.
constexpr std::array<std::uint8_t, 7> kQuestionMark = {14, 17, 1, 2, 4, 0, 4};

// Next Unicode character of UTF-8 text; a byte that does not start a valid
// sequence is consumed alone and reported as U+FFFD, which draws as "?".
char32_t next_character(std::string_view text, std::size_t& at) {
  // Read as unsigned, because a plain char may be negative for bytes from 0x80 up and would then
  // pass the ASCII test. The caller must make sure that at is inside the text.
  const auto lead = static_cast<unsigned char>(text[at]);
  // The lead byte is consumed before any check, so every call advances and the caller's loop ends.
  ++at;
  if (lead < 0x80) return lead;
  std::size_t extra = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes. It exposes overlong forms: C0 80 decodes to 0,
  // which is below 0x80.
  char32_t least = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, value = lead & 0x1Fu, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, value = lead & 0x0Fu, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, value = lead & 0x07u, least = 0x10000;
  } else {
    // Reached for a continuation byte without a lead and for bytes from F8 up.
    return U'\uFFFD';
  }
  // A broken sequence is consumed up to its first byte that cannot belong
  // to it, and draws one question mark.
  for (std::size_t k = 0; k < extra; ++k) {
    if (at + k >= text.size()) {
      at += k;
      return U'\uFFFD';
    }
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) {
      // Stops on the offending byte, which is then decoded on its own: E2 82 41 gives one question
      // mark followed by "A".
      at += k;
      return U'\uFFFD';
    }
    // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 0xE9.
    value = (value << 6) | (next & 0x3Fu);
  }
  // Moves on before the value is judged, so an overlong form or a surrogate is consumed whole and
  // draws a single question mark.
  at += extra;
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return U'\uFFFD';
  return value;
}

}  // namespace

std::array<std::uint8_t, 7> glyph_rows(char32_t character) {
  // Has to come before the range test, which would reject small letters: "a" is 97, becomes 65 and
  // reads column 33.
  if (character >= U'a' && character <= U'z') character = character - U'a' + U'A';
  // Guards the table index below; for codes under 32 the unsigned subtraction would wrap to a huge
  // number.
  if (character < 32 || character > 90) return kQuestionMark;
  std::array<std::uint8_t, 7> rows{};
  for (std::size_t r = 0; r < 7; ++r) rows[r] = kFontPlanes[r][character - 32];
  return rows;
}

CoverageMask bitmap_text_mask(std::size_t w, std::size_t h, std::string_view text, float x, float y, float size) {
  CoverageMask mask(w, h);
  const float W = as_float(mask.width);
  const float H = as_float(mask.height);
  // Both directions use this height-based size, so dots stay square on any canvas. At a height of
  // 1000, size 0.0022 gives dots of 2.2 pixels, letters 15.4 high and an advance of 13.2.
  const float c = maxf(size * H, 0.05f);
  float pen = x * W;
  const float top = y * H;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto rows = glyph_rows(next_character(text, at));
    for (std::size_t r = 0; r < 7; ++r) {
      if (rows[r] == 0) continue;
      const float T = top + as_float(r) * c;
      const PixelSpan ys = pixel_span(T, T + c, mask.height);
      for (std::size_t k = 0; k < 5; ++k) {
        // Column 0 tests bit 4 and column 4 tests bit 0, so a row value of 17 lights the two outer
        // dots.
        if (((rows[r] >> (4 - k)) & 1u) == 0) continue;
        const float L = pen + as_float(k) * c;
        const PixelSpan xs = pixel_span(L, L + c, mask.width);
        mask.cover(span_box(xs, ys));
        for (std::size_t j = ys.begin; j < ys.end; ++j) {
          const float py = as_float(j) + 0.5f;
          // Both edges fade over 0.6 pixels, centred on the edge, where the value is one half. The
          // second call has its limits swapped, so it falls instead of rising.
          const float vertical = smoothstep(T - 0.3f, T + 0.3f, py) * smoothstep(T + c + 0.3f, T + c - 0.3f, py);
          for (std::size_t i = xs.begin; i < xs.end; ++i) {
            const float px = as_float(i) + 0.5f;
            const float horizontal =
                smoothstep(L - 0.3f, L + 0.3f, px) * smoothstep(L + c + 0.3f, L + c - 0.3f, px);
            float& v = mask.cell(i, j);
            // Neighbouring dots overlap in their soft edges; taking the larger value keeps the
            // coverage from adding up beyond 1.
            v = maxf(v, horizontal * vertical);
          }
        }
      }
    }
    // Five columns of dots and an empty one, also after spaces and question marks.
    pen += 6.0f * c;
  }
  return mask;
}

void neon_text_mask(SceneCanvas& canvas, std::string_view text, SceneColour colour, float x, float y, float size,
                    float glow_radius, float glow_strength) {
  const CoverageMask m = bitmap_text_mask(canvas.width, canvas.height, text, x, y, size);
  // The halos add light first and the core is painted over them, so their colour does not tint it.
  // With a glow radius of 10 the blurs are 10, 3.5 and, for the core, a fixed 0.8.
  add_light(canvas, blur_mask(m, glow_radius), colour, glow_strength);
  add_light(canvas, blur_mask(m, 0.35f * glow_radius), colour, 0.8f * glow_strength);
  paint_mask(canvas, blur_mask(m, 0.8f), toward_white(colour, 0.55f));
}

}  // namespace quobra::scenes
