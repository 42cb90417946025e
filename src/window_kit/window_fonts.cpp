#include "window_kit/window_fonts.h"

#include <system_error>
#include <utility>

#include "textshape/embedded_fonts.h"

namespace quobra {

namespace fs = std::filesystem;

namespace {

constexpr int kSimplifiedChineseFace = 2;

// The faces a family whose first face is `latin` lists after it, in fallback
// order: Chinese, Devanagari, Bengali and Arabic, then the replacement
// character's, in the weight the shaper gives that family, so that a text
// being edited (drawn character by character) shows those scripts too.
std::vector<std::string> faces_behind(std::string_view latin) {
  if (latin == "display" || latin == "ui")
    return {"sc", "deva-medium", "beng-medium", "arab-medium", "replacement-medium"};
  return {"sc", "deva", "beng", "arab", "replacement"};
}

}  // namespace

const std::vector<SystemFontFile>& system_font_files() {
  static const std::vector<SystemFontFile> files = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", kSimplifiedChineseFace},
      {"/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc", kSimplifiedChineseFace},
      {"/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf"},
      // None of the above holds Thai, which people's file names are written in too.
      {"/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf"},
  };
  return files;
}

std::vector<SystemFont> load_system_fonts(const std::vector<SystemFontFile>& files) {
  std::vector<SystemFont> fonts;
  for (const SystemFontFile& file : files) {
    std::error_code error;
    if (!fs::is_regular_file(file.path, error) || fs::file_size(file.path, error) <= 1000 || error) continue;
    fonts.push_back({"sys-" + file.path.filename().string(), file.path, file.face_index});
  }
  return fonts;
}

std::vector<SystemFont> find_system_fonts() { return load_system_fonts(system_font_files()); }

std::vector<std::string> window_family(std::vector<std::string> own, const InstalledWindowFonts& installed) {
  const std::vector<std::string> behind = faces_behind(own.empty() ? std::string_view() : own.back());
  own.insert(own.end(), behind.begin(), behind.end());
  own.insert(own.end(), installed.system_faces.begin(), installed.system_faces.end());
  return own;
}

std::expected<InstalledWindowFonts, std::string> install_window_fonts(toolkit::FontSet& fonts,
                                                                      const std::vector<SystemFont>& system_fonts) {
  struct Face {
    const char* name;
    EmbeddedFont font;
  };
  const Face faces[] = {
      {"display-light", EmbeddedFont::InterDisplayExtraLight},
      {"display", EmbeddedFont::InterDisplayMedium},
      {"ui-light", EmbeddedFont::InterLight},
      {"ui", EmbeddedFont::InterMedium},
      {"sc", EmbeddedFont::NotoSansScThin},
      {"deva", EmbeddedFont::NotoSansDevanagariRegular},
      {"deva-medium", EmbeddedFont::NotoSansDevanagariMedium},
      {"beng", EmbeddedFont::NotoSansBengaliRegular},
      {"beng-medium", EmbeddedFont::NotoSansBengaliMedium},
      {"arab", EmbeddedFont::NotoSansArabicRegular},
      {"arab-medium", EmbeddedFont::NotoSansArabicMedium},
      {"replacement", EmbeddedFont::NotoSansLight},
      {"replacement-medium", EmbeddedFont::NotoSansMedium},
  };
  for (const auto& face : faces) {
    // The Chinese face joins its families once its worker has unpacked it;
    // until then its characters fall back to the faces after it.
    if (stored_compressed(face.font)) fonts.add_face_later(face.name, embedded_font_later(face.font));
    else if (auto added = fonts.add_face(face.name, embedded_font(face.font)); !added)
      return std::unexpected(added.error());
  }
  // Behind every built-in face, the system fonts the machine has.
  InstalledWindowFonts installed;
  for (const SystemFont& font : system_fonts)
    if (fonts.add_face_file(font.name, {font.file}, font.face_index)) installed.system_faces.push_back(font.name);
  for (const char* latin : {"display-light", "display", "ui-light", "ui"})
    fonts.set_family(latin, window_family({latin}, installed));
  fonts.set_family("proportional", window_family({"ui-light"}, installed));
  fonts.set_family("monospace", window_family({"ui-light"}, installed));
  fonts.set_default_family("proportional");
  return installed;
}

}  // namespace quobra
