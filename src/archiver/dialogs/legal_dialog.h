#pragma once
// The LEGAL STATEMENT dialog: the terms every archive the window creates from
// now on carries, and whether they are attached at all. The text is kept in
// "legal.txt" beside the settings file and the switch in the setting "legal".
// Save writes the file first (through a temporary file and a rename), then
// the setting, then the window's options, so a failed write stores nothing
// and leaves the dialog open with the system's reason. Window thread only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/dialogs/dialog_state.h"

namespace quobra {

struct DialogFrame;

struct LegalDialogState final : DialogState {
  std::string text;
  std::optional<std::string> message;
  bool attach = false;
};

// The state the dialog opens with: the window's text, and the switch on
// when it is off over a blank text (a first use starts ready to attach).
std::unique_ptr<LegalDialogState> open_legal_dialog(bool legal_on, const std::string& legal_text);

// Only spaces, tabs and line breaks, or nothing.
bool is_blank_text(std::string_view text);

struct LegalSaveDecision {
  std::optional<std::string> refused;  // the translated message; nothing stored
  bool legal_on = false;
};
// Save: refuses an attached blank text, else writes "legal.txt" and the
// setting. The window's options are the caller's to set when nothing was refused.
LegalSaveDecision save_legal_statement(const LegalDialogState& state);

void draw_legal_dialog(DialogFrame& frame, LegalDialogState& state);

}  // namespace quobra
