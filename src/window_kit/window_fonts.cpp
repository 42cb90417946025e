#include "window_kit/window_fonts.h"

#include <filesystem>
#include <vector>

#include "textshape/embedded_fonts.h"

namespace quobra {

// The system CJK face, read when a character the built-in faces lack (one
// the built-in Chinese face does not hold) is first shown in a name.
const std::vector<std::filesystem::path> kSystemCjkFiles = {
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
};
constexpr int kSimplifiedChineseFace = 2;

std::vector<std::string> script_faces_behind(std::string_view latin) {
  const bool medium = latin == "display" || latin == "ui";
  if (medium) return {"sc", "deva-medium", "beng-medium", "arab-medium", "replacement-medium"};
  return {"sc", "deva", "beng", "arab", "replacement"};
}

std::expected<void, std::string> install_window_fonts(toolkit::FontSet& fonts) {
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
    else if (auto added = fonts.add_face(face.name, embedded_font(face.font)); !added) return added;
  }
  // A system without the CJK face shows such characters as U+FFFD.
  (void)fonts.add_face_file("system-cjk", kSystemCjkFiles, kSimplifiedChineseFace);
  // Behind the Latin face the other scripts' faces, and the system CJK face last.
  auto family_of = [](const char* latin) {
    std::vector<std::string> faces{latin};
    std::vector<std::string> rest = script_faces_behind(latin);
    faces.insert(faces.end(), rest.begin(), rest.end());
    faces.push_back("system-cjk");
    return faces;
  };
  fonts.set_family("display-light", family_of("display-light"));
  fonts.set_family("display", family_of("display"));
  fonts.set_family("ui-light", family_of("ui-light"));
  fonts.set_family("ui", family_of("ui"));
  fonts.set_family("proportional", family_of("ui-light"));
  fonts.set_family("monospace", family_of("ui-light"));
  fonts.set_default_family("proportional");
  return {};
}

}  // namespace quobra
