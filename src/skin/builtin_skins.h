#pragma once
// The skins both programs carry: 75 ordinary rows and 14 scene rows of
// constant data, plus the few overrides applied on top of them. The order of
// the rows is the order of the skin dialog's tiles. Pure, any thread.

#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "skin/skin.h"

namespace quobra::skin {

struct SkinVar {
  std::string_view name, value;
};

struct BuiltinSkinRow {
  std::string_view id, name;
  bool dark;
  std::span<const SkinVar> vars;
  // Every colour of the row is fixed as it was published, its texts'
  // included: they are written in the colours themselves, never in a text
  // form made to read (Palette::ok_text...).
  bool colours_as_published = false;
};

extern const std::array<BuiltinSkinRow, 75> kOrdinarySkinRows;
extern const std::array<BuiltinSkinRow, 14> kSceneSkinRows;

struct SkinOverride {
  std::string_view id, name, value;
};
extern const std::array<SkinOverride, 11> kSkinOverrides;

constexpr std::size_t kBuiltinSkinCount = 89;

// The row's variables with its overrides applied, as build_skin takes them.
SkinVars builtin_skin_vars(const BuiltinSkinRow& row);
SkinRef build_builtin_skin(const BuiltinSkinRow& row);
// Every built-in skin, ordinary rows first, then scene rows.
std::vector<SkinRef> build_builtin_skins();

// Exact bytes: user skins with such an id are never loaded or imported.
bool is_builtin_skin_id(std::string_view id);

// The row of the default skin "felmora", from which skin files start.
const BuiltinSkinRow& default_skin_row();

}  // namespace quobra::skin
