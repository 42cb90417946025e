#include "window_kit/window_fonts.h"

#include "textshape/embedded_fonts.h"

namespace quobra {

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
  };
  for (const auto& face : faces)
    if (auto added = fonts.add_face(face.name, embedded_font(face.font)); !added) return added;
  for (const char* family : {"display-light", "display", "ui-light", "ui"}) fonts.set_family(family, {family, "sc"});
  fonts.set_family("proportional", {"ui-light", "sc"});
  fonts.set_family("monospace", {"ui-light", "sc"});
  fonts.set_default_family("proportional");
  return {};
}

}  // namespace quobra
