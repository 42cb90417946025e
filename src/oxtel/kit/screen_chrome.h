#pragma once
// What the extractor's screens draw around their content, since the window
// has no system decorations: the skinned background, the big glowing title,
// and the round header buttons (sounds, theme, skins, switch to the
// archiver). Each is drawn in immediate mode every frame; the sounds and
// theme buttons act by themselves, the others report their click.
// Window thread.

#include <string_view>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// The hover-preview skin's background when one is set, else the current
// skin's; skins that ask for it get a translucent inset panel over it.
void paint_screen_background(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& rect,
                             float corner_radius);

// A glowing title centred on the point with an underline that fades out
// towards both ends.
void paint_screen_title(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, std::string_view text,
                        toolkit::Vec2 centre, float size);

// The alpha of underline segment i (0 … 39) of a title: strongest in the
// middle, nothing at the ends; `peak` is the alpha at the middle.
std::uint8_t title_underline_alpha(int segment, float peak);

// The small screens' top strip (start and self-extractor): the 110 points
// at the top of the screen that move the window, the header buttons laid
// over them.
toolkit::Rect compact_screen_top_band(const toolkit::Rect& screen);

// The small screens' title bar, right to left from `rightmost`: close and
// minimise (which ask the window themselves) and About, whose click is
// returned. There is no maximise button.
bool paint_title_bar(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& rightmost);

// Switches the interface sounds: off plays "off" before they fall silent,
// on plays "on" once they are back; either way the shared setting is written.
toolkit::Response sounds_toggle_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                       const toolkit::Rect& rect);

// A dark current skin shows a sun and switches to the bright default skin;
// any bright skin shows a moon and switches to the dark default.
toolkit::Response theme_toggle_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                      const toolkit::Rect& rect);
// The skin the theme button switches to from the current one.
std::string_view theme_toggle_target(bool current_skin_dark);

// True when clicked; the caller opens or closes the skins menu.
bool skins_menu_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& rect,
                       bool pressed);

// Drawn dimmed with the not-allowed pointer while disabled, when its click
// is dropped; the caller asks for the switch to the archiver.
toolkit::Response switch_to_archiver_button(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                            const toolkit::Rect& rect, bool enabled);

}  // namespace quobra
