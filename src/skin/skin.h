#pragma once
// One skin: its id and name, its background layers and its resolved Palette.
// A Skin is built once from its variables (build_skin) and never changed
// afterwards, so shared references to it may be read from any thread.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "skin/css_background.h"
#include "skin/css_color.h"
#include "skin/palette.h"

namespace quobra::skin {

// Variable name -> text value; inserting a present name replaces its value.
using SkinVars = std::map<std::string, std::string, std::less<>>;

struct Skin {
  std::string id;
  std::string name;  // display name
  std::vector<BackgroundLayer> layers;  // from "app-bg"; empty when none reads
  Palette palette;
  bool dark = true;
  bool user = false;
  // Opaque, sized radial patterns (pepperoni, dots) behind which the main
  // screen lays a calming panel gradient.
  bool busy_background = false;
  // Painted from a scene picture instead of its layers.
  bool has_scene = false;
};

using SkinRef = std::shared_ptr<const Skin>;

Skin build_skin(std::string id, std::string name, bool dark, bool user, const SkinVars& vars);

// The skin's value, else the default table's, else nothing.
std::optional<std::string> skin_var(const SkinVars& vars, std::string_view name);
// skin_var parsed, falling back to the table's value, then to opaque mid grey.
CssColor skin_color(const SkinVars& vars, std::string_view name);
// The skin's own value of name when it parses, else skin_color(fallback).
CssColor skin_color_or(const SkinVars& vars, std::string_view name, std::string_view fallback);

// The 32 variable names a skin may set.
extern const std::vector<std::string_view> kSkinVariableNames;
// The 16 ids whose window background is a painted scene.
bool is_scene_skin_id(std::string_view id);

}  // namespace quobra::skin
