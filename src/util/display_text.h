#pragma once
// Paths and stored names are bytes. Wherever one is shown, bytes that are not
// valid UTF-8 are replaced with U+FFFD.

#include <string>
#include <string_view>

namespace quobra {

std::string display_text(std::string_view bytes);

// How much layout a shown text may keep.
enum class TerminalTextMode {
  SingleLine,  // names, comments, notices: every control character goes
  Statement,   // legal statements and multi-line messages: LF and TAB stay
};

// The form of outside bytes (names, statements, comments, notices from an
// archive or a package) that is safe to show a person: invalid UTF-8 as
// display_text shows it, and every C0 control, DEL and C1 control
// (U+0080..U+009F) replaced with U+FFFD, so that no text can move the
// cursor, clear the screen, retitle the terminal or make it answer; so is
// every invisible format character (bidirectional controls such as U+202E,
// zero-width characters, U+FEFF and the rest of category Cf), so that no
// name can show itself as another. The
// stored bytes are never changed; only what is shown. Every window and the
// command line draw outside text through this function. Pure and thread-safe.
std::string terminal_safe_text(std::string_view bytes, TerminalTextMode mode = TerminalTextMode::SingleLine);

// The first `characters` code points of a text (whole sequences; bytes that
// are not UTF-8 count one each). A direction isolate opened in the kept part
// and closed after the cut is closed at its end, so a value that a
// right-to-left line wraps in FSI…PDI keeps its pair when the line is cut.
std::string cut_to_characters(std::string_view text, std::size_t characters);

}  // namespace quobra
