/*
 * Turns constant rows into shared, immutable skins: a row's variables are gathered in a map, its
 * overrides are laid over them, and build_skin resolves the result. Nothing is cached here, so
 * each call builds new skins.
 */
#include "skin/builtin_skins.h"

#include <memory>

namespace quobra::skin {

// "lightning" carries its painted storm's own colours over the row's yellow.
const std::array<SkinOverride, 11> kSkinOverrides{{
    {"lightning", "bg", "#04070E"},
    {"lightning", "accent", "#8FC3FF"},
    {"lightning", "accent-soft", "#D8E9FF"},
    {"lightning", "accent-hover", "#A9D2FF"},
    {"lightning", "accent-fg", "#06101F"},
    {"lightning", "cursor", "rgba(143,195,255,.22)"},
    {"lightning", "glow", "rgba(143,195,255,.55)"},
    {"lightning", "glow-soft", "rgba(216,233,255,.20)"},
    {"lightning", "marked", "#FFD166"},
    {"lightning", "icon-arc", "#FFD166"},
    {"lightning", "icon-img", "#C9A6F0"},
}};

SkinVars builtin_skin_vars(const BuiltinSkinRow& row) {
  SkinVars vars;
  for (const SkinVar& var : row.vars) vars[std::string(var.name)] = std::string(var.value);
  // Must follow the row's own variables: an override replaces a value of the same name and adds
  // one the row lacks.
  for (const SkinOverride& o : kSkinOverrides)
    if (o.id == row.id) vars[std::string(o.name)] = std::string(o.value);
  return vars;
}

SkinRef build_builtin_skin(const BuiltinSkinRow& row) {
  Skin skin = build_skin(std::string(row.id), std::string(row.name), row.dark, false, builtin_skin_vars(row));
  // Replaces the text colours build_skin set, while the skin can still be changed. Accent text
  // takes accent_soft, not accent.
  if (row.colours_as_published) {
    Palette& p = skin.palette;
    p.accent_text = p.accent_soft;
    p.ok_text = p.ok;
    p.danger_text = p.danger;
    p.marked_text = p.marked;
  }
  return std::make_shared<const Skin>(std::move(skin));
}

std::vector<SkinRef> build_builtin_skins() {
  std::vector<SkinRef> skins;
  skins.reserve(kBuiltinSkinCount);
  for (const BuiltinSkinRow& row : kOrdinarySkinRows) skins.push_back(build_builtin_skin(row));
  for (const BuiltinSkinRow& row : kSceneSkinRows) skins.push_back(build_builtin_skin(row));
  return skins;
}

bool is_builtin_skin_id(std::string_view id) {
  for (const BuiltinSkinRow& row : kOrdinarySkinRows)
    if (row.id == id) return true;
  for (const BuiltinSkinRow& row : kSceneSkinRows)
    if (row.id == id) return true;
  return false;
}

// Tied to position: putting another row first changes the default skin.
const BuiltinSkinRow& default_skin_row() { return kOrdinarySkinRows[0]; }

}  // namespace quobra::skin
