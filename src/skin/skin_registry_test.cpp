/*
 * Runs SkinRegistry against real files in a temporary folder: which skins load and in what order,
 * which one starts as current, how far each operation moves the generation, and what the
 * operations do to the list, the palette and the stored setting. The fixture points the settings
 * file and the skins folder there before a test builds its own registry, since a registry loads
 * once and keeps what it found. The expected sizes rest on 89 built-in skins. The last test uses
 * the process-wide registry instead.
 */
#include "skin/skin_registry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "skin/builtin_skins.h"
#include "skin/skin_file.h"

namespace quobra::skin {
namespace {

using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Every test runs against its own settings file and skins folder.
class SkinRegistryTest : public ::testing::Test {
 protected:
  // Must run before a registry loads: the skins folder is found beside the settings file, and a
  // QUOBRA_GUI_SKIN inherited from the caller's shell would override the starting skin.
  SkinRegistryTest() {
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    env_.unset("QUOBRA_GUI_SKIN");
    std::filesystem::create_directory(skins_dir());
  }
  std::filesystem::path skins_dir() const { return folder_.path() / "skins"; }
  // Name and id go into the JSON unescaped, so pass no quotes or backslashes.
  void add_skin_file(const std::string& file, const std::string& name, const std::string& id) {
    std::ofstream(skins_dir() / file) << "{\"name\": \"" << name << "\", \"id\": \"" << id
                                      << "\", \"vars\": {\"accent\": \"#ff0000\"}}";
  }
  static Skin user_skin(const std::string& id, const char* accent = "#00ff00") {
    return build_skin(id, id, true, true, {{"accent", accent}});
  }

  // Members are destroyed in reverse order, so env_ goes before the folder its variables point
  // into.
  TempFolder folder_;
  ScopedEnv env_;
};

TEST_F(SkinRegistryTest, LoadsBuiltinsThenUserSkins) {
  // Written in reverse, so the expected order of alpha before beta cannot come from the order of
  // creation.
  add_skin_file("b.json", "Beta", "beta");
  add_skin_file("a.json", "Alpha", "alpha");
  SkinRegistry registry;
  const auto list = registry.skin_list();
  // 89 built-in skins at 0 to 88, plus the two files.
  ASSERT_EQ(list.size(), 91u);
  EXPECT_EQ(list[0]->id, "felmora");
  EXPECT_EQ(list[88]->id, "chess");
  EXPECT_EQ(list[89]->id, "alpha");
  EXPECT_EQ(list[90]->id, "beta");
  EXPECT_EQ(registry.current_skin()->id, "felmora");
  EXPECT_EQ(registry.generation(), 1u);  // loading is no change
}

TEST_F(SkinRegistryTest, ChoosingTheStartingSkin) {
  struct Case {
    std::optional<std::string> env, setting;
    std::string want;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, "felmora"},
      {std::nullopt, "nord", "nord"},
      {"dracula", "nord", "dracula"},
      {"", "nord", "felmora"},              // set but empty: used as given, and no skin has it
      {"\xff\xfe", "nord", "nord"},         // not UTF-8: ignored
      {std::nullopt, "deleted-skin", "felmora"},
      {std::nullopt, "mine", "mine"},
  };
  add_skin_file("mine.json", "Mine", "mine");
  for (const Case& c : cases) {
    if (c.env) env_.set("QUOBRA_GUI_SKIN", *c.env);
    else env_.unset("QUOBRA_GUI_SKIN");
    // Drops what the previous case stored, so that a case without a setting really has none.
    std::filesystem::remove(folder_.path() / "settings.txt");
    if (c.setting) settings_set("skin", *c.setting);
    // A fresh registry for each case, because the starting skin is chosen only at the first load.
    SkinRegistry registry;
    EXPECT_EQ(registry.current_skin()->id, c.want) << c.env.value_or("(unset)") << " / " << c.setting.value_or("-");
    // Loading never rewrites the setting, even when it names a lost skin.
    EXPECT_EQ(settings_get("skin"), c.setting);
  }
}

TEST_F(SkinRegistryTest, GenerationCountsEveryPaletteChange) {
  SkinRegistry registry;
  struct Step {
    const char* what;
    std::function<void()> run;
    std::uint64_t added;
  };
  // The steps share one registry and run in order, so each count depends on the state left before
  // it: "preview nord again" adds 0 only because nord is already previewed. Apply, forget and
  // install add 1 even when the shown palette stays the same, as when an unknown id is applied
  // with no preview set.
  const std::vector<Step> steps{
      {"preview none while none is set", [&] { registry.preview_skin(std::nullopt); }, 0},
      {"preview nord", [&] { registry.preview_skin("nord"); }, 1},
      {"preview nord again", [&] { registry.preview_skin("nord"); }, 0},
      {"preview an unknown id clears it", [&] { registry.preview_skin("nope"); }, 1},
      {"preview none again", [&] { registry.preview_skin(std::nullopt); }, 0},
      {"apply an unknown id", [&] { registry.apply_skin("nope"); }, 1},
      {"forget the current skin", [&] { registry.forget_skin("felmora"); }, 1},
      {"install a new skin", [&] { registry.install_skin(user_skin("fresh")); }, 1},
      {"install replacing it", [&] { registry.install_skin(user_skin("fresh", "#0000ff")); }, 1},
      {"follow a known skin", [&] { registry.follow_skin_setting("nord"); }, 1},
      {"follow loading new user skins", [&] {
         // The file appears only after the registry has loaded, so following it first adds the
         // skin to the list (1) and then makes it current (1).
         add_skin_file("late.json", "Late", "late");
         registry.follow_skin_setting("late");
       }, 2},
      {"follow an id nobody has", [&] { registry.follow_skin_setting("ghost"); }, 0},
      {"follow the current skin", [&] { registry.follow_skin_setting("late"); }, 0},
  };
  for (const Step& step : steps) {
    const std::uint64_t before = registry.generation();
    step.run();
    EXPECT_EQ(registry.generation() - before, step.added) << step.what;
  }
  EXPECT_EQ(registry.current_skin()->id, "late");
}

TEST_F(SkinRegistryTest, PreviewApplyForgetInstall) {
  SkinRegistry registry;
  const Palette felmora = registry.current_palette();
  registry.preview_skin("nord");
  EXPECT_EQ(registry.shown_skin()->id, "nord");
  EXPECT_EQ(registry.current_skin()->id, "felmora");
  EXPECT_EQ(registry.current_palette(), registry.shown_skin()->palette);
  EXPECT_NE(registry.current_palette(), felmora);

  // An unknown id keeps the current skin, clears the preview and stores the
  // current skin's id.
  registry.apply_skin("no-such-skin");
  EXPECT_EQ(registry.shown_skin()->id, "felmora");
  EXPECT_EQ(settings_get("skin"), "felmora");
  registry.apply_skin("dracula");
  EXPECT_EQ(settings_get("skin"), "dracula");

  // Forgetting the current skin leaves it painting.
  const Palette dracula = registry.current_palette();
  registry.forget_skin("dracula");
  EXPECT_EQ(registry.current_skin()->id, "dracula");
  EXPECT_EQ(registry.current_palette(), dracula);
  for (const SkinRef& skin : registry.skin_list()) EXPECT_NE(skin->id, "dracula");
  // The 89 built-in skins less dracula.
  EXPECT_EQ(registry.skin_list().size(), 88u);

  // Forgetting the previewed skin clears the preview.
  registry.preview_skin("nord");
  registry.forget_skin("nord");
  EXPECT_EQ(registry.shown_skin()->id, "dracula");

  registry.install_skin(user_skin("fresh"));
  // Measured after the first install, so the equal size below shows that the second one replaced
  // the skin instead of adding another.
  const std::size_t size = registry.skin_list().size();
  registry.install_skin(user_skin("fresh", "#0000ff"));
  const auto list = registry.skin_list();
  EXPECT_EQ(list.size(), size);
  EXPECT_EQ(list.back()->id, "fresh");
  EXPECT_EQ(list.back()->palette.accent, (Rgba8{0, 0, 255, 255}));
}

TEST_F(SkinRegistryTest, FollowAddsOnlyUnknownUserSkins) {
  add_skin_file("a.json", "Old", "old");
  SkinRegistry registry;
  // The folder now holds two skins with the id "old", which is already known, so only "new" may be
  // added: 89 built in + old + new = 91.
  add_skin_file("b.json", "Old again", "old");
  add_skin_file("c.json", "New", "new");
  registry.follow_skin_setting("new");
  EXPECT_EQ(registry.current_skin()->id, "new");
  int old = 0;
  for (const SkinRef& skin : registry.skin_list()) old += skin->id == "old";
  EXPECT_EQ(old, 1);
  EXPECT_EQ(registry.skin_list().size(), 91u);
  // Nothing was stored before, and following a skin does not write the setting.
  EXPECT_FALSE(settings_get("skin").has_value());
}

// Two first callers at once: one list wins whole, and both see it.
TEST_F(SkinRegistryTest, ConcurrentFirstLoadsSeeOneWholeList) {
  for (int i = 0; i < 5; ++i) add_skin_file("s" + std::to_string(i) + ".json", "S" + std::to_string(i), "s" + std::to_string(i));
  // Only a first load can race, so each round needs a new registry; repeating raises the chance
  // that both threads build a list.
  for (int round = 0; round < 20; ++round) {
    SkinRegistry registry;
    std::vector<SkinRef> seen[2];
    // Each thread writes its own element, and both are read only after the joins, so the test
    // needs no lock of its own.
    std::thread a([&] { seen[0] = registry.skin_list(); });
    std::thread b([&] { seen[1] = registry.skin_list(); });
    a.join();
    b.join();
    // 89 built-in skins plus the five files.
    ASSERT_EQ(seen[0].size(), 94u);
    ASSERT_EQ(seen[1].size(), 94u);
    EXPECT_EQ(seen[0], seen[1]);  // the very same skins, not two lists
  }
}

// The process-wide registry loads once and outlives this test, so the size is compared with the
// registry's own list and the generation with its earlier value, not with fixed numbers.
TEST_F(SkinRegistryTest, ProcessRegistryShorthands) {
  ensure_skins_loaded();
  EXPECT_EQ(skin_list().size(), process_skin_registry().skin_list().size());
  const std::uint64_t before = skin_generation();
  preview_skin("nord");
  EXPECT_EQ(current_palette(), shown_skin()->palette);
  preview_skin(std::nullopt);
  // One for setting the preview and one for clearing it.
  EXPECT_EQ(skin_generation(), before + 2);
  EXPECT_EQ(shown_skin(), current_skin());
}

}  // namespace
}  // namespace quobra::skin
