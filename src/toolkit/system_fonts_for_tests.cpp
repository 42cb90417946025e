/*
 * Fills a font set from fixed system paths and embedded script faces, then builds families from
 * those face names and picks the default. Faces go in before the families that name them. The
 * first failed read or add ends the load and returns its error, with faces added earlier left in
 * the set.
 */
#include "toolkit/system_fonts_for_tests.h"

#include <utility>
#include <vector>

#include "textshape/embedded_fonts.h"
#include "util/file_io.h"

namespace quobra::toolkit {
namespace {

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return std::unexpected("cannot read " + path);
  return std::move(*bytes);
}

}  // namespace

std::expected<void, std::string> load_system_fonts_for_tests(FontSet& fonts) {
  struct Face {
    const char* name;
    const char* path;
    // Picks one font inside a collection file: the .ttc holds several, while the single-font .otf
    // files use 0.
    int index;
  };
  const Face faces[] = {
      {"display-light", "/usr/share/fonts/opentype/inter/InterDisplay-ExtraLight.otf", 0},
      {"display", "/usr/share/fonts/opentype/inter/InterDisplay-Medium.otf", 0},
      {"ui-light", "/usr/share/fonts/opentype/inter/Inter-Light.otf", 0},
      {"ui", "/usr/share/fonts/opentype/inter/Inter-Medium.otf", 0},
      {"sc", "/usr/share/fonts/opentype/noto/NotoSansCJK-Thin.ttc", 2},
  };
  for (const auto& face : faces) {
    auto bytes = read_file(face.path);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto added = fonts.add_face(face.name, *bytes, face.index); !added) return added;
  }
  // The program's own faces of the scripts Debian's packages may lack.
  const std::pair<const char*, EmbeddedFont> scripts[] = {{"deva", EmbeddedFont::NotoSansDevanagariRegular},
                                                          {"beng", EmbeddedFont::NotoSansBengaliRegular},
                                                          {"arab", EmbeddedFont::NotoSansArabicRegular}};
  for (const auto& [name, font] : scripts)
    if (auto added = fonts.add_face(name, embedded_font(font)); !added) return added;
  // Each name here serves as both family and face: its own face leads the list and the shared
  // script faces follow.
  for (const char* family : {"display-light", "display", "ui-light", "ui"})
    fonts.set_family(family, {family, "sc", "deva", "beng", "arab"});
  // Both generic names get the same list, so text laid out in either uses the same faces.
  fonts.set_family("proportional", {"ui-light", "sc", "deva", "beng", "arab"});
  fonts.set_family("monospace", {"ui-light", "sc", "deva", "beng", "arab"});
  fonts.set_default_family("proportional");
  return {};
}

}  // namespace quobra::toolkit
