/*
 * Loads the embedded fonts into HarfBuzz and FreeType and answers questions about them by face
 * number. Each lookup goes through face_at, which loads on first use: faces() builds everything
 * but the symbol face, symbol_face() adds that one later. Fonts and metrics are read without a
 * lock once loaded, whereas outlines are copied out of FreeType under the face's lock, through
 * callbacks that append to a GlyphOutline.
 */
#include "textshape/font_faces.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include "textshape/embedded_fonts.h"

namespace quobra {

namespace {

// One font file seen by both libraries. Both views point into the same embedded bytes, which must
// outlive them.
struct LoadedFace {
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  hb_font_t* font = nullptr;
  FT_Face outline = nullptr;
  FaceMetrics metrics{};
  std::mutex outline_lock;
};

struct LoadedFaces {
  FT_Library library = nullptr;
  std::array<LoadedFace, kShapingFaceCount> faces;
};

// The faces are part of the program: one that does not load is a broken
// build, not a condition the windows could work around.
[[noreturn]] void embedded_font_defect() {
  std::fputs("embedded font\n", stderr);
  std::abort();
}

// The index doubles as the EmbeddedFont value, so the enum's first thirteen entries must keep the
// order of the face numbers.
void load_face(FT_Library library, int index, LoadedFace& out) {
  std::span<const std::uint8_t> bytes = embedded_font(static_cast<EmbeddedFont>(index));
  if (bytes.empty()) embedded_font_defect();
  // Read-only mode without a destroy callback: HarfBuzz uses the bytes in place and does not free
  // them.
  out.blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  out.face = hb_face_create(out.blob, 0);
  out.font = hb_font_create(out.face);
  // hb_face_create returns an empty face rather than null for data it cannot read, so a glyph
  // count of 0 is the sign of failure.
  if (hb_face_get_glyph_count(out.face) == 0) embedded_font_defect();
  // Threads share this font without a lock, so it must not change from here on.
  hb_font_make_immutable(out.font);
  if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &out.outline) != 0)
    embedded_font_defect();
  // OS/2 may be missing, and FreeType marks that with version 0xFFFF; the ascender and descender
  // then come from hhea, which is required.
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(out.outline, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(out.outline, FT_SFNT_HHEA));
  if (hhea == nullptr || out.outline->units_per_EM == 0) embedded_font_defect();
  out.metrics.units_per_em = static_cast<float>(out.outline->units_per_EM);
  // Bit 7 of fsSelection: the typographic values are the ones to use.
  if (os2 != nullptr && os2->version != 0xFFFF && (os2->fsSelection & 0x80) != 0) {
    out.metrics.ascender = os2->sTypoAscender;
    out.metrics.descender = os2->sTypoDescender;
  } else {
    out.metrics.ascender = hhea->Ascender;
    out.metrics.descender = hhea->Descender;
  }
}

LoadedFaces& faces() {
  // Built once, kept for the life of the process. The symbol face is loaded
  // on its own (symbol_face), so that text which never needs it never waits
  // for its unpacking.
  static LoadedFaces* loaded = [] {
    // Not deleted, so no destructor runs for the faces at exit.
    auto* all = new LoadedFaces;
    if (FT_Init_FreeType(&all->library) != 0) embedded_font_defect();
    for (int i = 0; i < kShapingFaceCount; ++i)
      if (i != kSymbolFace) load_face(all->library, i, all->faces[static_cast<std::size_t>(i)]);
    return all;
  }();
  return *loaded;
}

// Fills the slot that faces() left empty. face_at sends this number only here, so nobody reads the
// slot before it is loaded. faces() must not call back into this function, or the two one-time
// guards would wait on each other.
LoadedFace& symbol_face() {
  static LoadedFace* loaded = [] {
    LoadedFace* face = &faces().faces[kSymbolFace];
    load_face(faces().library, kSymbolFace, *face);
    return face;
  }();
  return *loaded;
}

// Numbers out of range fall back to face 0: both -1 and 13 give the first face.
LoadedFace& face_at(int face) {
  if (face == kSymbolFace) return symbol_face();
  return faces().faces[static_cast<std::size_t>(face < 0 || face >= kShapingFaceCount ? 0 : face)];
}

struct OutlineSink {
  GlyphOutline* out;
};

// As in the three callbacks below, returning 0 tells FreeType to go on; any other value would stop
// the walk.
int move_to(const FT_Vector* to, void* user) {
  auto* out = static_cast<OutlineSink*>(user)->out;
  out->ops.push_back(GlyphOutline::Op::MoveTo);
  out->points.push_back({static_cast<float>(to->x), static_cast<float>(to->y)});
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  auto* out = static_cast<OutlineSink*>(user)->out;
  out->ops.push_back(GlyphOutline::Op::LineTo);
  out->points.push_back({static_cast<float>(to->x), static_cast<float>(to->y)});
  return 0;
}
// The control point goes before the end point, the order in which add_outline reads them back.
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  auto* out = static_cast<OutlineSink*>(user)->out;
  out->ops.push_back(GlyphOutline::Op::QuadTo);
  out->points.push_back({static_cast<float>(control->x), static_cast<float>(control->y)});
  out->points.push_back({static_cast<float>(to->x), static_cast<float>(to->y)});
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  auto* out = static_cast<OutlineSink*>(user)->out;
  out->ops.push_back(GlyphOutline::Op::CubicTo);
  out->points.push_back({static_cast<float>(c1->x), static_cast<float>(c1->y)});
  out->points.push_back({static_cast<float>(c2->x), static_cast<float>(c2->y)});
  out->points.push_back({static_cast<float>(to->x), static_cast<float>(to->y)});
  return 0;
}

}  // namespace

hb_font_t* shaping_font(int face) { return face_at(face).font; }

const FaceMetrics& face_metrics(int face) { return face_at(face).metrics; }

std::uint32_t face_glyph_for(int face, char32_t c) {
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(face_at(face).font, c, &glyph)) return 0;
  return glyph;
}

GlyphOutline face_glyph_outline(int face, std::uint32_t glyph) {
  GlyphOutline outline;
  LoadedFace& loaded = face_at(face);
  // Held until the outline has been copied, because the next load on this face overwrites its
  // glyph slot.
  std::lock_guard lock(loaded.outline_lock);
  if (glyph >= static_cast<std::uint32_t>(loaded.outline->num_glyphs)) return outline;
  if (FT_Load_Glyph(loaded.outline, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
    return outline;
  if (loaded.outline->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return outline;
  // Zeroed so that shift and delta stay 0 and the points arrive in unchanged font units.
  FT_Outline_Funcs funcs{};
  funcs.move_to = move_to;
  funcs.line_to = line_to;
  funcs.conic_to = conic_to;
  funcs.cubic_to = cubic_to;
  OutlineSink sink{&outline};
  // A walk that fails midway may already have added commands, so a fresh empty outline is returned
  // instead of the partial one.
  if (FT_Outline_Decompose(&loaded.outline->glyph->outline, &funcs, &sink) != 0) return GlyphOutline{};
  return outline;
}

// One call is enough, since symbol_face() goes through faces() first.
void load_shaping_faces() { symbol_face(); }

}  // namespace quobra
