#pragma once
// The file viewer's text rows for one frame: each row laid out in the
// direction of its source line (a wrapped row keeps it), with its line
// number and the marks of its find matches; a row too long to lay out whole
// is laid out only where it shows, piece by piece (oxtel/viewer/long_rows.h).
// Window thread, inside the frame.
//
// The horizontal offset is one for all rows, in points. At 0 every row shows
// its start: a left-to-right row at the text area's left edge, a
// right-to-left row at its right edge, as a desktop viewer sets a text whose
// lines run both ways. Scrolling moves every row alike: above 0 the rows move
// left and what left-to-right rows hold further on comes in from the right;
// below 0 they move right and what right-to-left rows hold further on comes
// in from the left. The offset is limited by the rows shown, on each side
// by the rows that run off that side.

#include <cstddef>
#include <string_view>

#include "oxtel/viewer/text_viewer.h"
#include "skin/palette.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

inline constexpr float kViewerRowHeight = 19;
inline const toolkit::FontId kViewerMono{"mono", 13};

// The rows a view `visible` points high, scrolled down by `scroll`, shows
// out of `count`: [first, end).
struct VisibleRows {
  std::size_t first = 0, end = 0;
};
VisibleRows visible_rows(float scroll, float visible, std::size_t count);

// Where the text rows go.
struct TextRowsPlace {
  toolkit::Rect content;  // line numbers and text; row 0 at its top before scrolling
  float text_x = 0;       // the text's left edge, right of the line numbers
  float view_width = 0;   // the width the text is set in, from text_x
  float digit = 1;        // the width of the mono font's "0"
  float scroll = 0;       // vertical, in points
  bool sideways = false;  // the horizontal offset applies (the unwrapped view)
};

// Paints the rows that show at the horizontal offset `offset`, first limited
// to what those rows hold beyond the text area on each side, and 40 points
// more (0 unless `place.sideways`); returns the offset as limited. The text
// is clipped right of the line numbers, whichever way it runs off.
float paint_text_rows(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const skin::Palette& palette,
                      ViewerState& state, const TextRowsPlace& place, float offset);

}  // namespace quobra
