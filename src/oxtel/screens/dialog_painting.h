#pragma once
// The painted parts every dialog card of the extractor is made of: the card
// body, centred and wrapped texts, a glowing title, the close button and the
// cover tile. Each reads the current palette when it paints, so a skin change
// shows in the next frame. Window thread.

#include <string_view>

#include "toolkit/painter.h"
#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"

namespace quobra::dialog_paint {

// A corner radius of v points as a byte: rounded half away from zero, 0..255.
std::uint8_t corner_byte(float v);

// The card: a soft accent glow behind it, a vertical gradient between the two
// dialog colours with corners of 18 × the radius scale, a thin accent border.
void modal_panel(toolkit::Painter& painter, const toolkit::Rect& card);

// A paragraph in "ui-light" wrapped at the width, each line centred in it,
// lines 1.45 × size apart (shaped scripts: 1.6 × size, line by line).
float paragraph_height(toolkit::ToolkitContext& ctx, std::string_view text, float width, float size);
float paragraph(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text, toolkit::Rgba8 colour,
                float left, float top, float width, float size);

// One line centred on the point; the painted rectangle.
toolkit::Rect text_centred(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                           const toolkit::FontId& font, toolkit::Rgba8 colour, toolkit::Vec2 centre,
                           float letter_spacing = 0);

// A title centred on the point, shrunk to 420 points when wider, over a halo
// of 24 copies in the glow colour (weakened by the skin's glow strength).
toolkit::Rect glow_label(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                         const toolkit::FontId& font, toolkit::Rgba8 colour, toolkit::Vec2 centre, float letter_spacing,
                         toolkit::Rgba8 glow);

// The 26-point X button centred 26 points left of `right` and below `top`.
// True when it was clicked, or when Escape was pressed this frame.
bool close_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view id, float top, float right,
                  bool escape_pressed);

// A rounded tile holding the picture inset by one point, or the placeholder
// text when there is none, with a thin border.
void cover_tile(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& tile,
                const toolkit::TextureHandle& picture, std::string_view placeholder);

}  // namespace quobra::dialog_paint
