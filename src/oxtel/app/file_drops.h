#pragma once
// Files dragged over and dropped on the extractor window: the hover sound
// once when a drag enters, and which dropped file opens. Taken only on a
// plain window: never during a job, on the self-extractor screen, or over a
// dialog other than a message; such drops are ignored, not kept for later.
// Window thread.

#include <string>
#include <string_view>
#include <vector>

#include "oxtel/state/extractor_app.h"

namespace quobra {

// The part of the last component after its last ".", compared without ASCII
// case; ".qob" (nothing before its only dot) and ".." have no extension.
bool has_qob_extension(std::string_view path);

// Plays the hover sound when files start hovering over the window.
void follow_file_hover(ExtractorApp& app, AppHost& host, bool hovering_now);

// The first ".qob" file opens; else the first path when the probe reads it
// as an archive; else the not-an-archive message. The other paths are left.
void take_dropped_files(ExtractorApp& app, AppHost& host, const std::vector<std::string>& dropped);

}  // namespace quobra
