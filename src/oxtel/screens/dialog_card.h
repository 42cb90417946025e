#pragma once
// Where the one dialog of the extractor window sits: its card is centred on
// the screen's content and sized by the dialog, and hints and long words are
// shortened with an ellipsis to fit their width (one-line labels are cut by
// fit_text_with_ellipsis, window_kit/label_painting.h). Geometry only, so
// every rule can be checked without a window; painting lives with the
// dialogs.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "oxtel/state/window_scale.h"

namespace quobra {

// The dialogs in their fixed order; the number is the dialog's tag.
enum class ModalTag : std::uint8_t {
  None = 0,
  PasswordPrompt = 1,
  LegalStatement = 2,
  Cover = 3,
  ExtractTo = 4,
  DeleteConfirm = 5,
  Viewer = 6,
  Message = 7,
  LibraryInfo = 8,
  PackageOpen = 9,
  About = 10,
  ArchiverMissing = 11,
};

// What sizes a card besides the screen: the measured heights of the texts
// the dialog holds, and whether a cover picture is shown.
struct CardContent {
  bool cover = false;
  float text_height = 0;         // Message: the text at 340 points, 13 points
  float description_height = 0;  // LibraryInfo: the description
  bool legal_text = false;       // LibraryInfo: the library carries one
  float body_height = 0;         // ArchiverMissing: its body text
};

// The card's size for a dialog on a screen of that size; 0 × 0 for None and
// for the viewer, which sizes itself.
SizePoints card_size(ModalTag tag, SizePoints screen, const CardContent& content);

// The side of the Cover dialog's picture: min(H − 150, W − 80) in 160…560.
float cover_picture_side(SizePoints screen);

// The card centred on the screen rectangle.
ScreenRect centred_card(const ScreenRect& screen, SizePoints card);

// A hint that must not run into what stands beside it: the text when it fits
// max_width; else shortened with "…" at its end, text in a shaped script
// (Arabic, Devanagari, Bengali) only after a whole word
// (cut_line_at_word_to_width: a word ends at a space, a trailing " ·" goes
// with the words cut), other text after any whole cluster
// (fit_text_with_ellipsis); empty (the hint is left out) when not even one
// word, or the ellipsis alone, fits.
std::string fit_hint_text(std::string_view text, float max_width,
                          const std::function<float(std::string_view)>& measure);

// A word too wide for one line, shortened in its middle: its start and its
// end kept around "…", so a long name or path still shows where it begins.
// Cut only where every cut may fall (line_cut_offsets): between whole
// clusters, never inside a conjunct. The word itself when it fits, or when
// max_width is below kLeastCutWidth.
std::string shorten_in_middle(std::string_view word, float max_width,
                              const std::function<float(std::string_view)>& measure);

// A paragraph whose every word (a run between spaces and line breaks) wider
// than max_width is shortened in its middle; the rest stays as it is.
std::string shorten_long_words(std::string_view text, float max_width,
                               const std::function<float(std::string_view)>& measure);

}  // namespace quobra
