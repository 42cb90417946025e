#pragma once
// The dialogs that only inform: a message after a job or a failed action,
// the open archive's cover, what a sound bank or reverb library is, the
// program's name and version, and the notice that the archiver is missing.
// Each draws on its card and answers whether it closes this frame; none asks
// for anything else. Window thread.

#include <string>

#include "oxtel/model/modal.h"
#include "oxtel/screens/dialog_frame.h"

namespace quobra {

// Where a dialog's content is drawn this frame.
struct DialogSurface {
  toolkit::ToolkitContext& ctx;
  toolkit::Painter& painter;
  toolkit::Rect card;
  DialogKeys keys;
};

// Heights the cards are sized by.
float message_text_height(toolkit::ToolkitContext& ctx, const MessageModal& message);
// The message's text as the card shows it: words too long for a line
// shortened in their middle.
std::string message_paragraph(toolkit::ToolkitContext& ctx, const MessageModal& message);
float library_description_height(toolkit::ToolkitContext& ctx, const LibraryInfoModal& library);
float archiver_missing_body_height(toolkit::ToolkitContext& ctx);

// The texts a library's card shows.
std::string library_title(const SoundBankInfo& info);
std::string library_count_text(std::uint64_t count);
std::string archiver_missing_text();

// True when the dialog closes this frame.
bool draw_message_dialog(DialogSurface& s, const MessageModal& message);
bool draw_cover_dialog(DialogSurface& s, float picture_side, const toolkit::TextureHandle& cover);
bool draw_library_dialog(DialogSurface& s, const LibraryInfoModal& library, const toolkit::TextureHandle& cover);
bool draw_about_dialog(DialogSurface& s);
bool draw_archiver_missing_dialog(DialogSurface& s);

}  // namespace quobra
