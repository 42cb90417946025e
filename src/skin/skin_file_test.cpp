/*
 * Exercises the skin parser on literal JSON and the loader on a temporary folder. The parser tests
 * compare error texts, names, ids and the resulting palette. The loader test fills a folder with
 * acceptable and unacceptable entries and compares the exact list that comes back. The last test
 * steers the settings location through environment variables.
 */
#include "skin/skin_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "settings/test_environment.h"
#include "skin/builtin_skins.h"

namespace quobra::skin {
namespace {

using testing_support::TempFolder;

// Uses EXPECT because gtest's ASSERT macros need a function returning void. On failure an empty
// Skin is returned, so the caller's own checks still run and report.
Skin parse_ok(std::string_view text) {
  auto skin = parse_skin_json(text);
  EXPECT_TRUE(skin) << (skin ? "" : skin.error());
  return skin ? *skin : Skin{};
}

// Success is mapped to "(read)", so accepted and refused texts can be compared the same way.
std::string error_of(std::string_view text) {
  auto skin = parse_skin_json(text);
  return skin ? std::string("(read)") : skin.error();
}

// The temporary stream is closed at the end of the statement, so the bytes are on disk before a
// loader opens the file.
void write(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Nothing is escaped: a quote or backslash in either argument would change the JSON.
std::string skin_text(std::string_view name, std::string_view id) {
  return "{\"name\": \"" + std::string(name) + "\", \"id\": \"" + std::string(id) + "\", \"vars\": {}}";
}

TEST(SkinFile, Messages) {
  struct Case {
    std::string text, message;
  };
  // A lone byte order mark is stripped and leaves empty text, hence "unexpected end". In the last
  // case the unknown escape \x is read as a plain "x", so the complaint is about the missing quote
  // and not about the escape.
  const Case cases[] = {
      {"[]", "a skin is a JSON object"},
      {"\"vars\"", "a skin is a JSON object"},
      {"{}", "the skin needs a \"vars\" object"},
      {"{\"vars\": 3}", "the skin needs a \"vars\" object"},
      {"{\"vars\": {}", "expected ',' or '}'"},
      {"{\"vars\" {}}", "expected ':'"},
      {"", "unexpected end"},
      {"\xEF\xBB\xBF", "unexpected end"},
      {"{\"vars\": {\"a\": \"\\x", "unterminated string"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
  EXPECT_EQ(error_of("{\"vars\": {},}"), "(read)");  // a trailing comma is accepted
  EXPECT_EQ(error_of("{\"vars\": {}} trailing words"), "(read)");
}

TEST(SkinFile, MinimalFileStartsFromTheDefaultSkin) {
  // The reference is built straight from the default variables; its id and name play no part,
  // since only palette entries are compared.
  const Skin felmora = build_skin("felmora", "x", true, true, builtin_skin_vars(default_skin_row()));
  const std::string plain = "{\"vars\": {\"--accent\": \"#ff0000\"}}";
  for (const std::string& text : {plain, "\xEF\xBB\xBF" + plain, "\xEF\xBB\xBF\xEF\xBB\xBF" + plain}) {
    const Skin skin = parse_ok(text);
    EXPECT_EQ(skin.name, "Custom skin");
    // The fallback name "Custom skin" goes through the same slug rule as a given name, which is
    // why "custom" appears twice.
    EXPECT_EQ(skin.id, "custom-custom-skin");
    EXPECT_TRUE(skin.dark);
    EXPECT_TRUE(skin.user);
    EXPECT_EQ(skin.palette.accent, (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(skin.palette.bg, felmora.palette.bg);
    EXPECT_EQ(skin.layers.size(), 2u);  // the default skin's "app-bg"
    EXPECT_EQ(skin.palette.panel_top, felmora.palette.panel_top);
  }
}

TEST(SkinFile, OwnBaseColoursDropTheDefaultGradients) {
  const Skin skin = parse_ok(R"({"vars": {"bg": "#000000", "panel": "#ffffff", "dialog": "#00ff00"}})");
  // Setting "bg" removed the default "app-bg", and the file brings no gradient of its own.
  EXPECT_TRUE(skin.layers.empty());
  EXPECT_EQ(skin.palette.bg_top, to_rgba8(*parse_css_color("#071331")));  // the default skin's bg-alt
  EXPECT_EQ(skin.palette.bg_bottom, (Rgba8{0, 0, 0, 255}));
  EXPECT_EQ(skin.palette.panel_top, (Rgba8{255, 255, 255, 255}));
  EXPECT_EQ(skin.palette.dialog_bottom, (Rgba8{0, 255, 0, 255}));
  // Setting only "panel" keeps the default window gradient.
  EXPECT_EQ(parse_ok(R"({"vars": {"panel": "#fff"}})").layers.size(), 2u);
}

TEST(SkinFile, NamesIdsDarkAndVariables) {
  struct Case {
    std::string json, name, id;
  };
  // The É of "Été  Öl" becomes a leading dash and is trimmed; é, two spaces and ö then give four
  // dashes between "t" and "l". In the last case the first "name" counts, because find returns the
  // first match.
  const Case cases[] = {
      {R"({"name": "  Ocean Deep! ", "vars": {}})", "Ocean Deep!", "custom-ocean-deep"},
      {R"({"name": "X", "id": "   ", "vars": {}})", "X", "custom-x"},
      {R"({"name": "  ", "vars": {}})", "Custom skin", "custom-custom-skin"},
      {R"({"name": 5, "id": 7, "vars": {}})", "Custom skin", "custom-custom-skin"},
      {R"({"name": "Été  Öl", "vars": {}})", "Été  Öl", "custom-t----l"},
      {R"({"name": "A", "id": " mine ", "name": "B", "vars": {}})", "A", "mine"},
  };
  for (const Case& c : cases) {
    const Skin skin = parse_ok(c.json);
    EXPECT_EQ(skin.name, c.name) << c.json;
    EXPECT_EQ(skin.id, c.id) << c.json;
  }
  EXPECT_FALSE(parse_ok(R"({"dark": false, "vars": {}})").dark);
  EXPECT_TRUE(parse_ok(R"({"dark": "no", "vars": {}})").dark);
  // A repeated "dark" follows the same first-match rule, unlike the variables below.
  EXPECT_TRUE(parse_ok(R"({"dark": true, "dark": false, "vars": {}})").dark);

  // Numbers are written back as short decimals and read as lengths; "--"
  // pairs are stripped however many there are; later members replace.
  Skin skin = parse_ok(R"({"vars": {"----radius": 12, "accent": [1], "--accent": "#00f", "accent": "#0f0"}})");
  // The number 12 is written as "12" and ends up as a scale relative to 14.
  EXPECT_FLOAT_EQ(skin.palette.radius_scale, 12.0f / 14.0f);
  // The array is skipped, "#00f" is stored under "accent", and "#0f0" then replaces it.
  EXPECT_EQ(skin.palette.accent, (Rgba8{0, 255, 0, 255}));
  skin = parse_ok(R"({"vars": {"radius": 0.5}})");
  EXPECT_FLOAT_EQ(skin.palette.radius_scale, 0.5f / 14.0f);
  // 1e999 reads as infinity; such a radius falls back like one that does not read.
  skin = parse_ok(R"({"vars": {"radius": 1e999}})");
  EXPECT_FLOAT_EQ(skin.palette.radius_scale, 10.0f / 14.0f);
}

TEST(SkinFile, LoaderFiltersSortsAndThins) {
  TempFolder folder;
  const auto& dir = folder.path();
  write(dir / "a.json", skin_text("Zebra", "same"));
  write(dir / "B.JSON", skin_text("Ocean", "same"));
  // Its only dot is the first character, so it has no extension to match.
  write(dir / ".json", skin_text("Hidden", "hidden"));
  write(dir / "c.txt", skin_text("Text", "text"));
  // Same names in lower case sort together; of neighbours with one id only
  // the first listed stays, while Zebra keeps its place beside another id.
  write(dir / "d.json", skin_text("ocean", "deep"));
  write(dir / "n.json", skin_text("OCEAN", "deep"));
  write(dir / "e.json", skin_text("apple", "apple"));
  write(dir / "f.json", skin_text("Felmora clone", "felmora"));
  write(dir / "g.json", skin_text("Moon clone", "moon"));
  write(dir / "h.json", "{\"vars\": 1}");
  // The JSON around the bad byte is well formed, so only the UTF-8 check can keep this file out.
  write(dir / "i.json", "{\"name\": \"\xff\", \"vars\": {}}");  // not UTF-8
  // Leading spaces are valid JSON whitespace, so size is the sole reason to refuse this file.
  write(dir / "j.json", std::string(kMaxSkinFileBytes + 1, ' ') + skin_text("Huge", "huge"));
  // Nobody opens the other end, so a blocking open for reading would wait forever and hang the
  // test.
  ASSERT_EQ(::mkfifo((dir / "k.json").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "l.json");

  const std::vector<Skin> skins = load_user_skins_from(dir);
  std::vector<std::pair<std::string, std::string>> got;
  for (const Skin& s : skins) {
    got.emplace_back(s.name, s.id);
    EXPECT_TRUE(s.user);
  }
  // In byte order "B.JSON" comes before "a.json" and "d.json". The three oceans tie and keep that
  // order, then n.json is dropped because it follows d.json with the same id.
  const std::vector<std::pair<std::string, std::string>> want{
      {"apple", "apple"}, {"Ocean", "same"}, {"ocean", "deep"}, {"Zebra", "same"}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(load_user_skins_from(dir / "missing").empty());
}

TEST(SkinFile, FolderBesideTheSettingsFile) {
  TempFolder folder;
  testing_support::ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (folder.path() / "settings.txt").string());
  EXPECT_EQ(user_skins_dir(), folder.path() / "skins");
  std::filesystem::create_directory(folder.path() / "skins");
  write(folder.path() / "skins" / "x.json", skin_text("Mine", "mine"));
  ASSERT_EQ(load_user_skins().size(), 1u);
  // The expected nullopt depends on all three variables being gone.
  env.unset("QUOBRA_GUI_SETTINGS");
  env.unset("XDG_CONFIG_HOME");
  env.unset("HOME");
  EXPECT_FALSE(user_skins_dir().has_value());
  EXPECT_TRUE(load_user_skins().empty());
}

}  // namespace
}  // namespace quobra::skin
