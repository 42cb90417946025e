// The review tool end to end: listing, rendering and its refusals.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "settings/test_environment.h"
#include "skin/png_picture.h"

namespace quobra::skin {
namespace {

using testing_support::run_program;
using testing_support::TempFolder;

// The tests start the built program as a separate process, so they need its full path and judge it
// by its output, its exit status and the picture it writes.
const std::string kTool = std::string(QUOBRA_BINARY_DIR) + "/src/skin/skin-render";

TEST(SkinRender, ListsBuiltinAndUserSkins) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "skins");
  std::ofstream(folder.path() / "skins" / "mine.json") << R"({"name": "Mine", "id": "mine", "vars": {}})";
  // User skins are found in the skins folder beside this settings file, so skins installed on the
  // machine stay out of the count.
  const auto run = run_program({kTool, "--list"}, {{"QUOBRA_GUI_SETTINGS", (folder.path() / "settings.txt").string()},
                                                    {"QUOBRA_GUI_SKIN", std::nullopt}});
  ASSERT_EQ(run.status, 0) << run.err;
  std::istringstream lines(run.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // One row for each skin: 89 built in plus mine.
  ASSERT_EQ(rows.size(), 90u);
  // The id column is padded to 24 characters, so the trailing space proves that the id ends there.
  EXPECT_EQ(rows[0].substr(0, 8), "felmora ");
  EXPECT_NE(rows[0].find(" dark "), std::string::npos);
  EXPECT_NE(rows[21].find("pizza"), std::string::npos);
  // These two columns are 5 and 4 characters wide; "light" and "busy" fill them exactly, which
  // leaves single spaces between.
  EXPECT_NE(rows[21].find(" light busy "), std::string::npos);
  EXPECT_NE(rows[88].find("chess"), std::string::npos);
  EXPECT_NE(rows[88].find("scene"), std::string::npos);
  EXPECT_NE(rows[89].find("mine"), std::string::npos);
  EXPECT_NE(rows[89].find(" user"), std::string::npos);
}

// The table of the coloured texts made to read: one row per text whose
// form differs, each from under 3:1 to at least 3:1.
TEST(SkinRender, TellsTheColouredTextsMadeToRead) {
  TempFolder folder;
  const auto run = run_program({kTool, "--text-contrast"},
                               {{"QUOBRA_GUI_SETTINGS", (folder.path() / "settings.txt").string()},
                                {"QUOBRA_GUI_SKIN", std::nullopt}});
  ASSERT_EQ(run.status, 0) << run.err;
  // rfind from position 0 can match only at the start, so the table header must open the output.
  EXPECT_EQ(run.out.rfind("| skin | text | colour | ratio | text form | ratio |\n", 0), 0u);
  EXPECT_NE(run.out.find("| win7 | ok | "), std::string::npos);
  // The tool skips a text whose form equals its colour, so a skin with no adjusted text has no
  // row.
  EXPECT_EQ(run.out.find("| felmora"), std::string::npos) << "published colours stay";
}

TEST(SkinRender, RendersLayerSkinsAndRefusesTheRest) {
  TempFolder folder;
  // The skin to render is named by id on the command line, so the "skin" setting plays no part.
  const std::map<std::string, std::optional<std::string>> env{
      {"QUOBRA_GUI_SETTINGS", (folder.path() / "settings.txt").string()}};
  const std::string out = (folder.path() / "out.png").string();
  auto run = run_program({kTool, "felmora", "50", "40", "2", out}, env);
  ASSERT_EQ(run.status, 0) << run.err;
  auto picture = read_png(out);
  ASSERT_TRUE(picture) << picture.error();
  // 50 by 40 points at 2 pixels per point gives 100 by 80.
  EXPECT_EQ(picture->width, 100);
  EXPECT_EQ(picture->height, 80);

  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The tool checks the numbers, then the size, then the id, then the scene, so each rendering
  // case must pass the checks before the one it aims at. 1e9 is a valid positive number and fails
  // only on the limit of 16384 pixels; a lone id has too few arguments and gets the usage text.
  const Case cases[] = {
      {{"moon", "50", "40", "1", out}, "paints a scene picture"},
      {{"no-such", "50", "40", "1", out}, "No skin has the id"},
      {{"felmora", "nan", "40", "1", out}, "positive numbers"},
      {{"felmora", "50", "-4", "1", out}, "positive numbers"},
      {{"felmora", "1e9", "40", "1", out}, "pixels on each side"},
      {{"felmora"}, "usage"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{kTool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    run = run_program(argv, env);
    // Refused input exits with 2; the tool returns 1 when the picture cannot be written.
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace quobra::skin
