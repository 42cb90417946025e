#include "oxtel/extractor_gui.h"

#include <cstdlib>

#include "i18n/translate.h"

namespace quobra {

namespace {

bool display_named() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

std::expected<void, std::string> run_extractor_gui(GuiStart start) {
  (void)start;
  if (!display_named()) return std::unexpected(std::string("no display is set (DISPLAY, WAYLAND_DISPLAY)"));
  CURRENT_LANGUAGE = choose_language();
  // The window toolkit is not part of this build yet; until it is, a display
  // alone cannot give a window.
  return std::unexpected(std::string("the window is not available in this build"));
}

}  // namespace quobra
