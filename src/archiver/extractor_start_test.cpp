/*
 * Tests the extractor search, the start of the extractor and the restart after a language choice
 * with real child processes. Shell scripts in the test world's folder stand in for the programs
 * and leave a record that the tests wait for and compare. A counter in the close callback shows
 * whether the window was asked to close.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "archiver/archiver_app.h"
#include "archiver/archiver_test_support.h"
#include "archiver/extractor_start.h"
#include "archiver/language_menu.h"
#include "i18n/translate.h"
#include "launch/program_location.h"
#include "settings/settings_file.h"
#include "util/child_process.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::ArchiverWorld;
using testing::wait_until;

// A stand-in program that writes its arguments, working folder and switch
// mark into a record file beside it, then ends.
void write_stand_in(const fs::path& path, const fs::path& record, mode_t mode = 0755) {
  // The script fills a .tmp file and renames it last, so a test that sees the record sees all of
  // it.
  std::ofstream(path) << "#!/bin/sh\n{ for a in \"$@\"; do echo \"arg=$a\"; done; pwd; echo \"mark=${QUOBRA_SFX_SWITCHED-unset}\"; } > '"
                      << record.string() << ".tmp' && mv '" << record.string() << ".tmp' '" << record.string() << "'\n";
  ::chmod(path.c_str(), mode);
}

// Nobody waits for the child to end, so the record is polled for; if it never appears the
// expectation fails and the result is empty.
std::string wait_for_record(const fs::path& record) {
  EXPECT_TRUE(wait_until([&] { return fs::exists(record); })) << "the stand-in wrote no " << record;
  std::ifstream in(record);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ExtractorSearch, ExactNameFirstThenAnyCaseSkippingWhatCannotRun) {
  ArchiverWorld world;
  fs::path dir = world.folder.path();
  fs::create_directory(dir / "Oxtel");                 // a folder of the name
  fs::create_symlink(dir / "missing", dir / "oXtel");  // a broken link
  // Written without an execute bit and still found: the search passes over the folder and the
  // broken link, not over files that lack the permission.
  std::ofstream(dir / "OXTEL") << "x";
  EXPECT_EQ(find_extractor_in(dir), dir / "OXTEL");
  std::ofstream(dir / "oxtel") << "x";
  EXPECT_EQ(find_extractor_in(dir), dir / "oxtel");
  fs::remove(dir / "OXTEL");
  fs::remove(dir / "oxtel");
  EXPECT_EQ(find_extractor_in(dir), std::nullopt);
}

TEST(ExtractorStart, StartsBesideItselfMarkedAsSwitched) {
  ArchiverWorld world;
  fs::path dir = fs::canonical(world.folder.path());
  fs::path record = dir / "record";
  write_stand_in(dir / "OXTEL", record);
  int closes = 0;
  // The old mark is 0 so that the record proves it was replaced; PATH lets the script find mv.
  ExtractorStart start{find_extractor_in(dir), {"PATH=/usr/bin:/bin", "QUOBRA_SFX_SWITCHED=0"}, [&] { ++closes; }};

  EXPECT_EQ(launch_extractor(start, "/some/archive with space.qob", true), std::nullopt);
  EXPECT_EQ(wait_for_record(record), "arg=/some/archive with space.qob\n" + dir.string() + "\nmark=1\n");
  EXPECT_EQ(closes, 1);

  // Without this the second wait would be satisfied by the first run's record.
  fs::remove(record);
  EXPECT_EQ(launch_extractor(start, "ignored", false), std::nullopt);
  EXPECT_EQ(wait_for_record(record), dir.string() + "\nmark=1\n");
}

TEST(ExtractorStart, FailuresKeepTheWindowOpen) {
  ArchiverWorld world;
  CURRENT_LANGUAGE = 0;
  fs::path dir = world.folder.path();
  int closes = 0;
  ExtractorStart none{std::nullopt, {}, [&] { ++closes; }};
  EXPECT_EQ(launch_extractor(none, "", false), "Cannot find Oxtel next to this program.");

  // Mode 0644 has no execute bit, so the program is found but the system refuses to start it.
  write_stand_in(dir / "oxtel", dir / "record", 0644);
  ExtractorStart refused{dir / "oxtel", {}, [&] { ++closes; }};
  EXPECT_EQ(launch_extractor(refused, "", false), "Cannot start " + (dir / "oxtel").string() + ": Permission denied");
  EXPECT_EQ(closes, 0);
}

TEST(LanguageRestart, SavesTheChoiceAndClosesOnlyOnceTheNewProcessRuns) {
  ArchiverWorld world;
  CURRENT_LANGUAGE = 0;
  fs::path dir = fs::canonical(world.folder.path());
  fs::path record = dir / "record";
  write_stand_in(dir / "quobra", record);
  int closes = 0;
  LanguageRestart restart{[&]() -> std::expected<std::string, std::string> { return (dir / "quobra").string(); },
                          [&] { ++closes; }};
  EXPECT_EQ(restart_in_language(5, restart), std::nullopt);
  EXPECT_EQ(settings_get("language"), "fr");
  EXPECT_EQ(closes, 1);
  std::string seen = wait_for_record(record);
  // Only the beginning is compared, because the mark line after it depends on the environment the
  // test itself runs in.
  EXPECT_TRUE(seen.starts_with(fs::current_path().string() + "\n")) << "no arguments, this process's folder: " << seen;

  // A restart that cannot start keeps the window, with the reason in the job slot.
  ::chmod((dir / "quobra").c_str(), 0644);
  testing_support::RecordingWindowPort port;
  toolkit::RecordingContext ctx;
  auto app = new_archiver_app(ctx, {}, std::nullopt, {}, {});
  choose_language_row(*app, 3, restart);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(app->language_menu_open);
  EXPECT_EQ(app->job.state, CompressJob::State::Failed);
  EXPECT_EQ(app->job.message, "Cannot start " + (dir / "quobra").string() + ": Permission denied");
  EXPECT_EQ(settings_get("language"), "es");

  // The current language's row only closes the menu.
  app->language_menu_open = true;
  app->job = {};
  choose_language_row(*app, 0, restart);
  EXPECT_FALSE(app->language_menu_open);
  EXPECT_EQ(app->job.state, CompressJob::State::Idle);
  EXPECT_EQ(settings_get("language"), "es");
}

}  // namespace
}  // namespace quobra
