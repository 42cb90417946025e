#pragma once
// Labels as one line of the window: plain text that the toolkit lays out, or,
// for text in a script the toolkit cannot shape (Arabic, Devanagari,
// Bengali), a shaped picture: white coverage uploaded as a texture and
// painted tinted. Shaped pictures are cached by text, face family, size and
// scale, so a label is shaped once and reused every frame.
//
// The cache is process-wide and takes its mutex only to look up and insert.
// It is bounded by texture bytes: outside texts (file names) would otherwise
// add pictures for the rest of the run. Past the budget the least recently
// drawn pictures go, never one drawn in the current frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "textshape/shaped_picture.h"
#include "textshape/text_shaper.h"
#include "toolkit/rgba8.h"
#include "toolkit/text_layout.h"
#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The faces a shaped label is drawn in: 1 "ui", 2 "display-light",
// 3 "display", 0 every other family ("ui-light" included: the light faces).
FontKind font_kind_of(std::string_view family);

// One character of Arabic, Devanagari, Bengali or their extensions makes the
// whole text shaped.
bool needs_shaping(std::string_view text);

// A label that is content (a file, package or author name, a path) rather
// than the interface's own text reads in its own direction, from its first
// strong letter: "Пакет 包 حزمة" stays in that order. Text the toolkit lays
// out itself is left as it is.
std::string content_label(std::string_view text);
// A message line that is either the interface's translated sentence or a
// command's own English one quoting names as they are: it reads in the
// direction of its first strong letter outside the values isolated in it, so
// an Arabic sentence reads right to left and an English one left to right in
// every interface, each with its names in their own order.
std::string message_line(std::string_view text);
// A line of the interface, shaped in the interface's direction whatever
// content is set into it ("by حزمة" in an English window reads left to
// right).
std::string interface_line(std::string_view text);

struct ShapedText {
  toolkit::TextureHandle texture;  // null for an empty label
  toolkit::Vec2 size;              // points
};
using SharedShapedText = std::shared_ptr<const ShapedText>;

struct PlainLabel {
  toolkit::SharedTextLayout layout;
  toolkit::Rgba8 colour;
};

// A laid-out label: plain text or a shaped picture, each shared.
using LabelLayout = std::variant<PlainLabel, SharedShapedText>;

toolkit::Vec2 label_size(const LabelLayout& layout);

// Shapes and rasterises a text into its coverage picture (2-pixel margin included).
using ShapeText = std::function<CoveragePicture(std::string_view text, FontKind kind, float pixel_size)>;

// The shaper of this build.
const ShapeText& default_text_shaper();

inline constexpr std::uint64_t kShapedTextByteBudget = 64ull << 20;

LabelLayout layout_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font);
// The width in points of what layout_label gives the text, without making a
// picture for it: what a cut measures its candidates with. A shaped text's
// width comes from the shaper (or from its picture, when one was made) and
// is kept for the frame and the next, as the toolkit keeps its layouts.
float measure_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font);
void release_label_layout(LabelLayout& layout);
PlainLabel layout_plain_text(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                             toolkit::Rgba8 colour);
SharedShapedText shape_text_cached(toolkit::ToolkitContext& ctx, std::string_view text, FontKind kind, float size);

// The process-wide cache, for tests: its entries and texture bytes, a shaper
// in place of the real one, and emptying it.
struct ShapedTextCacheStats {
  std::size_t entries = 0;
  std::uint64_t bytes = 0;
};
ShapedTextCacheStats shaped_text_cache_stats();
void set_text_shaper_for_tests(ShapeText shaper);
void clear_shaped_text_cache();

}  // namespace quobra
