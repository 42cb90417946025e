#pragma once
// The window's faces and families, the same in both programs: the fonts
// compiled into the program, "display-light", "display", "ui-light" and "ui"
// each with the faces of the other scripts and the replacement character's
// behind it (window_family), the toolkit's proportional and monospace
// families as "ui-light" and its faces, and every system font found at the
// end of every family. Nothing of the toolkit's own faces stays.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/font_set.h"

namespace quobra {

// A system font tried after the built-in faces; face_index picks one face of
// a collection.
struct SystemFontFile {
  std::filesystem::path path;
  int face_index = 0;
};

// The system fonts tried after the built-in faces, in order: they draw names
// in the scripts the built-in faces lack (Hebrew, Armenian, Georgian...). The
// CJK collections are taken in their Simplified Chinese face, the forms of
// the built-in Chinese face they stand behind.
const std::vector<SystemFontFile>& system_font_files();

struct SystemFont {
  std::string name;  // "sys-" + file name
  std::filesystem::path file;
  int face_index = 0;
};

// Each regular file longer than 1000 bytes; the rest are skipped without a
// word. The faces are read from their files as glyphs are needed, so a large
// fallback face (the system's CJK collection is 19 MB) costs nothing at start.
std::vector<SystemFont> load_system_fonts(const std::vector<SystemFontFile>& files);
// load_system_fonts of system_font_files().
std::vector<SystemFont> find_system_fonts();

// The names of the system faces that joined the families, in family order.
struct InstalledWindowFonts {
  std::vector<std::string> system_faces;
};

// Adds the built-in faces and the given system fonts (one that the font
// library cannot take is left out) and declares the families. Tests and
// tools that want pictures independent of the machine give no system fonts.
std::expected<InstalledWindowFonts, std::string> install_window_fonts(toolkit::FontSet& fonts,
                                                                      const std::vector<SystemFont>& system_fonts = {});

// A family's whole list: its own faces (the last of them the Latin one the
// others follow), the faces of the other scripts and the replacement
// character's in that one's weight, in fallback order (Chinese, Devanagari,
// Bengali, Arabic, then the replacement character: a text being edited,
// drawn character by character, shows those scripts too), then the system
// faces.
std::vector<std::string> window_family(std::vector<std::string> own, const InstalledWindowFonts& installed);

}  // namespace quobra
