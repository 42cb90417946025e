#pragma once
// Keeps the toolkit's own look (text edits, scroll bars, selections, tooltips,
// menus, plain labels) in step with the shown skin's palette.

#include "skin/palette.h"
#include "toolkit/toolkit_context.h"
#include "toolkit/visuals.h"

namespace quobra {

// The stock light or dark visuals (after the palette's `dark`) with the
// skin's overrides: text, label strokes, cursor, selection, sunken fill,
// window and panel fills, window border and corner radius.
toolkit::Visuals skin_visuals(const skin::Palette& palette);

// Installs skin_visuals of the current palette when skin_generation has moved
// since this thread last looked; otherwise only compares. Window thread.
void apply_skin_style(toolkit::ToolkitContext& context);

}  // namespace quobra
