/*
 * Checks the texts at their unit boundaries, the remembered paths and stored values against a
 * temporary settings file, and the opener with a script that stands in for xdg-open. The script
 * logs what it received, and /proc tells whether finished children were collected. The environment
 * is changed through a scoped helper, because both the settings path and the opener's search path
 * are taken from it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <sys/stat.h>

#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "window_kit/window_utilities.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {
using testing::wait_until;

// The values sit at the edges of units and of rounding: 999'499 bytes is 999.499 KB and rounds
// down to "999 KB", while 89.4 seconds is still under 90 and loses its fraction.
TEST(WindowUtilities, ShortSizesAndDurations) {
  struct Size {
    std::uint64_t bytes;
    const char* text;
  } sizes[] = {{0, "0 B"}, {999, "999 B"}, {1000, "1 KB"}, {999'499, "999 KB"}, {1'000'000, "1.0 MB"},
               {1'000'000'000, "1.00 GB"}, {123'456'789'012, "123.46 GB"}};
  for (const auto& s : sizes) EXPECT_EQ(format_size_short(s.bytes), s.text) << s.bytes;
  struct Duration {
    double seconds;
    const char* text;
  } durations[] = {{0, "0 s"}, {89.4, "89 s"}, {90, "1.5 min"}, {5399, "90.0 min"}, {5400, "1.5 h"}};
  for (const auto& d : durations) EXPECT_EQ(format_duration(d.seconds), d.text) << d.seconds;
  EXPECT_EQ(display_to_string(std::filesystem::path("a\xff.txt")), "a\xEF\xBF\xBD.txt");
}

TEST(WindowUtilities, RememberedFilesAndSplitSettingsLiveBesideTheSettingsFile) {
  testing_support::TempFolder folder;
  testing_support::ScopedEnv env;
  env.set("QUOBRA_GUI_SETTINGS", (folder.path() / "settings.txt").string());
  EXPECT_EQ(remembered_legal_path(), folder.path() / "legal.txt");
  EXPECT_EQ(remembered_cover_path(), folder.path() / "cover.jpg");
  EXPECT_EQ(remembered_eula_path(), folder.path() / "package-eula.txt");
  // A volume size is passed although splitting is off, to show that "0" is stored in its place.
  save_split_settings(false, 734003200, true);
  EXPECT_EQ(settings_get("split"), "0");
  EXPECT_EQ(settings_get("sfx"), "1");
  save_split_settings(true, 734003200, false);
  EXPECT_EQ(settings_get("split"), "734003200");
  EXPECT_EQ(settings_get("sfx"), "0");

  // With all three variables gone there is no settings folder to stand beside, so the paths must
  // be empty rather than relative.
  env.unset("QUOBRA_GUI_SETTINGS");
  env.unset("HOME");
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(remembered_legal_path(), std::nullopt);
  EXPECT_EQ(remembered_cover_path(), std::nullopt);
}

// Counts this process's direct children that have ended but were not waited for. Entries of /proc
// without a readable stat line, such as those that are not processes or that vanish during the
// scan, are skipped.
int zombie_children() {
  int zombies = 0;
  const std::string me = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The command name stands in parentheses and may itself hold spaces or parentheses, so fields
    // are counted from the last one. In "12 (xdg-open) Z 7" the state starts two characters after
    // it, followed by the parent's id.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (parent == me && state == "Z") ++zombies;
  }
  return zombies;
}

TEST(WindowUtilities, OpenerGetsOneArgumentWithoutAShellAndLeavesNoZombies) {
  testing_support::TempFolder folder;
  testing_support::ScopedEnv env;
  const auto log = folder.path() / "log";
  const auto opener = folder.path() / "xdg-open";
  {
    std::ofstream script(opener);
    // Writes the argument count, a bar and the first argument. Appending lets all the openers
    // share one log.
    script << "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" << log.string() << "'\n";
  }
  ::chmod(opener.c_str(), 0755);
  env.set("PATH", folder.path().string());
  // A shell would split this text at the semicolon and expand the substitutions, so the logged
  // line would no longer be "1|" followed by the whole text.
  const std::string hostile = "https://example.com/a;touch " + (folder.path() / "pwned").string() + " $(id) `id`";
  for (int k = 0; k < 20; ++k) open_externally(hostile);
  // Wait for the twenty openers to finish (bounded), collecting them as they end.
  wait_until([] { return reap_finished_openers() == 0; });
  EXPECT_EQ(reap_finished_openers(), 0u);
  EXPECT_EQ(zombie_children(), 0);
  std::ifstream in(log);
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    EXPECT_EQ(line, "1|" + hostile);
    ++lines;
  }
  EXPECT_EQ(lines, 20);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "pwned"));
  // No opener on the path: nothing happens, nothing is reported.
  env.set("PATH", (folder.path() / "nowhere").string());
  open_externally("/tmp");
}

}  // namespace
}  // namespace quobra
