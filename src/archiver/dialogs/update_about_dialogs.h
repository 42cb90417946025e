#pragma once
// The two read-only dialogs: UPDATE, which says that a newer version exists
// and opens its download page, and ABOUT, with the product, its version and
// its distributor. Neither starts a job or writes a setting. Window thread.

#include <string_view>

#include "update/update_check.h"

namespace quobra {

struct DialogFrame;

// The version this program shows, the one the update check compares.
std::string_view shown_program_version();

void draw_update_dialog(DialogFrame& frame, const update::UpdateInfo& info);
void draw_about_dialog(DialogFrame& frame);

// Where the release notes start: 8 points below the version paragraph, which
// starts at top + 108 and is `version_height` high.
float release_notes_top(float panel_top, float version_height);

}  // namespace quobra
