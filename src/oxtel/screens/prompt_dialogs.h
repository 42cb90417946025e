#pragma once
// The two dialogs that stand between the user and an archive that cannot be
// listed yet: the password prompt of an encrypted archive and the legal
// statement an archive must have approved before anything in it is shown.
// Neither opens the archive: on confirmation each hands the archive's path
// and password back as a request, which the frame carries out after the
// dialog has drawn. The typed password stays in the dialog's SecretString,
// edited through the toolkit's secret text edit, and reaches the request
// only as a SecretString, so every copy is wiped with its owner. Window
// thread.

#include <deque>
#include <optional>
#include <string>

#include "oxtel/model/modal.h"
#include "oxtel/screens/dialog_frame.h"
#include "oxtel/screens/information_dialogs.h"

namespace quobra {

// The side of the legal-statement dialog's cover for a card of that height:
// what is left above the paragraph, box and buttons, at most 120 points;
// nothing below 60, where a picture would only crowd the statement.
std::optional<float> statement_cover_side(float card_height);

// Draws the password prompt. Open, or Enter in the field, with a password
// typed (taken as typed, spaces included) closes it and asks to reopen the
// archive with that password; with an empty field both do nothing. True when
// it is cancelled (Cancel, its X or Escape), which asks for nothing else.
bool draw_password_dialog(DialogSurface& s, PasswordPromptModal& prompt, const toolkit::TextureHandle& cover,
                          bool focus_field, DialogRequests& requests);

// Draws the legal-statement dialog. "I approve" remembers the statement as
// accepted for this archive for the life of the process, closes the dialog
// and asks to reopen the archive with the password given before. True when
// it is refused (Cancel, its X or Escape); the caller then ends the batch
// the archive belongs to.
bool draw_legal_statement_dialog(DialogSurface& s, const LegalStatementModal& dialog,
                                 const toolkit::TextureHandle& cover, DialogRequests& requests);

}  // namespace quobra
