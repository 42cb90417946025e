#pragma once
// The window's faces and families, and text layout and glyph rasterising over
// them with FreeType. Any size is laid out exactly, so fitted labels may take
// sizes no atlas baked in advance; a family lists faces in fallback order
// (Latin first, then a CJK face), and a character missing from every face is
// drawn as U+FFFD.
//
// Not thread-safe: one FontSet belongs to one window thread. Face bytes are
// copied in, so callers' buffers need not outlive it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/text_layout.h"

namespace quobra::toolkit {

// Coverage of one rasterised glyph: width × height bytes, 0 to 255, and the
// offset of its top-left pixel from the pen position on the baseline.
struct GlyphBitmap {
  std::uint32_t width = 0, height = 0;
  int left = 0, top = 0;  // top: pixels above the baseline
  std::vector<std::uint8_t> coverage;
};

// Sizes beyond this many pixels are drawn at it, so a hostile size cannot ask
// for an arbitrarily large glyph.
inline constexpr float kMaxGlyphPixels = 512;

class FontSet {
 public:
  FontSet();
  ~FontSet();
  FontSet(const FontSet&) = delete;
  FontSet& operator=(const FontSet&) = delete;

  // Adds a face under a name (face_index picks one of a collection); an error
  // text when FreeType cannot read it.
  std::expected<void, std::string> add_face(std::string name, std::span<const std::uint8_t> bytes,
                                            int face_index = 0);
  // A face in a file, which the font library reads from there as glyphs are
  // needed; nothing of it is read until a character that the faces before it
  // in a family lack is first laid out, so a large fallback face (a system
  // CJK collection) costs nothing at start-up. Several files may be named:
  // the first that exists and parses is taken. An error text when none of
  // them exists. The file must stay in place while the set lives; its bytes
  // are not available through first_face_bytes.
  std::expected<void, std::string> add_face_file(std::string name, const std::vector<std::filesystem::path>& files,
                                                 int face_index = 0);

  // A face whose bytes are still being made elsewhere (a compressed face
  // unpacked by a worker): the set leaves it out of every family until
  // open_arrived_faces finds the bytes ready. They are not copied and must
  // outlive the set; empty bytes, or bytes FreeType cannot read, leave the
  // face out for good.
  void add_face_later(std::string name, std::shared_future<std::span<const std::uint8_t>> bytes);
  // Opens the faces of add_face_later whose bytes have arrived, without
  // waiting for the others, and moves the generation on when one opened, so
  // that texts laid out without it are laid out again. Called between
  // frames; true while some face is still awaited.
  bool open_arrived_faces();
  // The same, waiting for every awaited face first: for the recording
  // toolkit and tools, whose pictures must not depend on a worker's speed.
  void wait_for_faces();

  // Declares a family as faces in fallback order; unknown face names are left out.
  void set_family(std::string family, const std::vector<std::string>& faces);
  bool has_family(std::string_view family) const;
  // The family used for a name that is not declared.
  void set_default_family(std::string family);

  // One line of text (line breaks count as spaces), laid out by the one
  // line routine (text_line_layout.h): shaped, in its own direction, its
  // runs in display order. Letter spacing in points is added after every
  // cluster. Empty text, a size that is not above 0 or not
  // a number, or an empty font set give an empty layout.
  SharedTextLayout layout_line(std::string_view text, const FontId& font, float pixels_per_point,
                               float letter_spacing = 0) const;
  // One line of exactly these bytes (a field's text: the offsets of the
  // layout's map are offsets into it; bytes that are not UTF-8 show as
  // U+FFFD), in the direction the options impose or its own, with the
  // options' letter spacing in points.
  SharedTextLayout layout_text_line(std::string_view text, const FontId& font, float pixels_per_point,
                                    const LineLayoutOptions& options) const;
  // A paragraph: explicit line breaks, and word wrapping at the style's width.
  SharedTextLayout layout_paragraph(std::string_view text, const FontId& font, float pixels_per_point,
                                    const ParagraphStyle& style) const;

  GlyphBitmap rasterise(std::uint16_t face, std::uint32_t glyph, float pixel_size) const;
  std::size_t face_count() const;
  // The bytes of a family's first face (empty when there is none), for the
  // widget library's own text edits and tooltips.
  std::span<const std::uint8_t> first_face_bytes(std::string_view family) const;
  // Moves on with every change of faces or families.
  std::uint64_t generation() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quobra::toolkit
