#pragma once
// A wrapped block of text, the one routine every painted paragraph, statement,
// licence and description of both windows goes through. The text falls into
// paragraphs at its line breaks (an empty line stays an empty line); each
// paragraph takes its direction from its own first strong letter, wraps
// where its script allows a break (spaces, and between Han characters), and
// lines up with its start edge (the right one for a right-to-left paragraph)
// or, for a centred block, with the middle. Text in a script the toolkit
// cannot shape (Arabic, Devanagari, Bengali) is shaped line by line; other
// text goes to the toolkit's own layout. Window thread, except the pure
// wrap_text_block.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "textshape/text_paragraphs.h"
#include "textshape/text_shaper.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// One line of a shaped block: its text, with direction marks when the shaper
// would otherwise lay it out the other way, and its paragraph's direction.
// An empty text is an empty line.
struct BlockLine {
  std::string text;
  TextDirection direction = TextDirection::LeftToRight;
  bool operator==(const BlockLine&) const = default;
};

// The lines of a shaped block at this size (points as pixels) and width: no
// line wider than the width, unless a single word is (it keeps a line of its
// own). Spaces where a line breaks are dropped.
std::vector<BlockLine> wrap_text_block(std::string_view text, FontKind kind, float size, float width);
// The same lines, kept by text, face, size and width for the window thread:
// a long statement measured every frame is wrapped once. The few last blocks
// are kept (at most kWrappedBlocksKept, and their text at most 4 MiB).
std::shared_ptr<const std::vector<BlockLine>> wrapped_block_lines(std::string_view text, FontKind kind, float size,
                                                                  float width);
inline constexpr std::size_t kWrappedBlocksKept = 16;

enum class BlockAlignment {
  Start,   // each paragraph at its start edge: forms, statements, licences
  Centre,  // every line in the middle of the width: results and messages
};

// The block's height, without painting it.
float measure_text_block(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                         float width);
// Paints the block in the band from left to left + width, its first line's
// top at top; its height.
float paint_text_block(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                       const toolkit::FontId& font, toolkit::Rgba8 colour, float left, float top, float width,
                       BlockAlignment alignment = BlockAlignment::Start);

}  // namespace quobra
