// The scene-render tool: it writes a picture of a known scene and refuses
// anything else with status 2, a clear message and no file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "skin_scenes/scene_image_file.h"
#include "util/temp_dir_for_tests.h"

namespace quobra::scenes {
namespace {

struct ToolRun {
  int status;
  std::string err;
};

// Runs the tool through the shell and collects its exit status and error text. args is pasted in
// unquoted, so its spaces separate the tool's arguments. The captured text goes through a file in
// dir, which is removed before returning so that a later folder listing shows only what the tool
// left there.
ToolRun render(const std::string& args, const testing::TempDir& dir) {
  const std::string err_path = dir / "stderr.txt";
  const std::string command =
      std::string(QUOBRA_BINARY_DIR) + "/src/skin_scenes/scene-render " + args + " 2>" + err_path;
  const int raw = std::system(command.c_str());
  // std::system returns a wait status, not the exit code, so it has to be unpacked; -1 stands for
  // a run that did not exit normally and matches no expected status.
  ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ""};
  const auto bytes = testing::read_file(err_path);
  run.err.assign(bytes.begin(), bytes.end());
  std::remove(err_path.c_str());
  return run;
}

TEST(SceneRender, WritesPngAndPfm) {
  testing::TempDir dir;
  ASSERT_EQ(render("chess 50 56 " + dir / "chess.png", dir).status, 0);
  const auto png = read_png_rgb8(dir / "chess.png");
  ASSERT_TRUE(png.has_value());
  EXPECT_EQ(png->width, 50u);
  EXPECT_EQ(png->height, 56u);
  ASSERT_EQ(render("mario 7 3 " + dir / "mario.pfm", dir).status, 0);
  const auto pfm = testing::read_file(dir / "mario.pfm");
  const std::string header = "PF\n7 3\n-1.0\n";
  // Three 4-byte floats make 12 bytes a pixel: 7 x 3 x 12 = 252 bytes after a 12-byte header, 264
  // in all.
  ASSERT_EQ(pfm.size(), header.size() + 7 * 3 * 12);
  EXPECT_EQ(std::string(pfm.begin(), pfm.begin() + static_cast<long>(header.size())), header);
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"chess.png", "mario.pfm"}));
}

TEST(SceneRender, RefusesBadInputAndWritesNothing) {
  testing::TempDir dir;
  const std::string out = dir / "out.png";
  // says is a piece of the message that belongs to one particular check, so a case refused for the
  // wrong reason fails too. The sizes 0 and 1401 sit just outside the allowed range.
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"nosuch 10 10 " + out, "lightning"},  // the known ids are listed
      {"chess 0 10 " + out, "1 to 1400"},
      {"chess 10 1401 " + out, "1 to 1400"},
      {"chess 10x 10 " + out, "1 to 1400"},
      {"chess -5 10 " + out, "1 to 1400"},
      {"chess 10 10 " + dir / "out.bmp", ".pfm or .png"},
      {"chess 10 10 " + dir / "missing/out.png", "cannot write"},
      {"chess 10 10", "usage"},
  };
  for (const auto& c : cases) {
    const ToolRun run = render(c.args, dir);
    EXPECT_EQ(run.status, 2) << c.args;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << ": " << run.err;
    EXPECT_TRUE(testing::list_folder(dir.path()).empty()) << c.args;
  }
}

}  // namespace
}  // namespace quobra::scenes
