// The window's compression on real archives: names, the destination checks,
// the options handed to the add executor, the job's end states and sounds,
// cancel and close leaving no partial file, and a thread the system refuses.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "archiver/archiver_test_support.h"
#include "archiver/compress_job.h"
#include "archiver/drop_zone.h"
#include "commands/extract_command.h"
#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "settings/settings_file.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::ArchiverWorld;
using toolkit::RecordingContext;

void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  return testing::read_text(path.string());
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A window's state without its window: the real compression, a private
// settings file, no update check.
struct Window {
  ArchiverWorld world;
  RecordingContext ctx;
  std::unique_ptr<ArchiverApp> app = new_archiver_app(ctx, {}, std::nullopt, {}, {});

  fs::path dir() const { return world.folder.path(); }
  // Waits for the running job's thread to end, then lets a frame's step collect it.
  void finish() {
    ASSERT_TRUE(app->job.running());
    app->job.thread->wait();
    collect_finished_compression(*app);
  }
};

TEST(CompressJob, NamesTheArchiveForWhatWasDropped) {
  Window w;
  write_file(w.dir() / "in/report.final.pdf", "%PDF-1.4 report");
  write_file(w.dir() / "docs/a.txt", "alpha");
  write_file(w.dir() / "docs/b.txt", "beta");
  w.app->destination = (w.dir() / "out").string();

  struct Case {
    std::vector<std::string> items;
    std::string written;
  } cases[] = {
      {{(w.dir() / "in/report.final.pdf").string()}, "report.final.qob"},
      {{(w.dir() / "in/report.final.pdf").string()}, "report.final (2).qob"},
      {{(w.dir() / "docs/a.txt").string(), (w.dir() / "docs/b.txt").string()}, "docs.qob"},
      {{(w.dir() / "docs").string()}, "docs (2).qob"},
  };
  for (const Case& c : cases) {
    compress_into_destination(*w.app, c.items);
    ASSERT_TRUE(w.app->job.running()) << w.app->job.message;
    EXPECT_EQ(w.app->job.output, w.dir() / "out" / c.written);
    w.finish();
    ASSERT_EQ(w.app->job.state, CompressJob::State::Done) << w.app->job.message;
    EXPECT_TRUE(fs::is_regular_file(w.dir() / "out" / c.written));
  }
  EXPECT_EQ(compress_job_label({"/data/"}), "data");
  EXPECT_EQ(compress_job_label({"/"}), "");
  EXPECT_EQ(compress_job_label({"/a", "/b"}), "2 items");
  EXPECT_EQ(compress_job_label({"/photos\xE2\x80\xAEgpj.exe"}), "photos\xEF\xBF\xBDgpj.exe");
}

TEST(CompressJob, DoneCarriesSizesAndTheArchiveReadsBack) {
  Window w;
  const std::string text(100'000, 'q');
  write_file(w.dir() / "in/a.txt", text);
  write_file(w.dir() / "in/b/c.txt", "inner");
  w.app->destination = (w.dir() / "out").string();
  w.app->level = {2, 0};  // Best
  compress_into_destination(*w.app, {(w.dir() / "in/a.txt").string(), (w.dir() / "in/b").string()});
  EXPECT_EQ(w.app->job.label, "2 items");
  w.finish();
  const CompressJob& done = w.app->job;
  ASSERT_EQ(done.state, CompressJob::State::Done) << done.message;
  EXPECT_EQ(done.input_bytes, text.size() + 5);
  EXPECT_EQ(done.archive_bytes, fs::file_size(done.output));
  EXPECT_FALSE(done.skipped);
  EXPECT_GE(done.seconds, 0);

  // Names only: each item under its own last component.
  JobOptions x;
  x.archive_path = done.output.string();
  x.destination_dir = (w.dir() / "back").string();
  x.quiet = true;
  x.command = CommandCode::ExtractWithPaths;
  x.overwrite_mode = OverwriteMode::Overwrite;
  ASSERT_TRUE(extract_archive(x));
  EXPECT_EQ(read_file(w.dir() / "back/a.txt"), text);
  EXPECT_EQ(read_file(w.dir() / "back/b/c.txt"), "inner");
}

TEST(CompressJob, DestinationProblemsFailBeforeAnythingIsWritten) {
  Window w;
  write_file(w.dir() / "in/a.txt", "a");
  write_file(w.dir() / "a-file", "not a folder");
  const std::vector<std::string> items{(w.dir() / "in/a.txt").string()};
  const std::string settings_before = read_file(w.world.settings_file());

  struct Case {
    std::string destination;
    std::string message;
  } cases[] = {
      {"   \t ", "Choose a destination folder first."},
      {"", "Choose a destination folder first."},
      {(w.dir() / "a-file").string(), "Cannot use the destination folder: File exists"},
      {(w.dir() / "a-file/below").string(), "Cannot use the destination folder: Not a directory"},
  };
  for (const Case& c : cases) {
    w.app->destination = c.destination;
    compress_into_destination(*w.app, items);
    EXPECT_EQ(w.app->job.state, CompressJob::State::Failed) << c.destination;
    EXPECT_EQ(w.app->job.message, c.message) << c.destination;
    EXPECT_EQ(read_file(w.world.settings_file()), settings_before) << c.destination;
  }

  // A missing folder is made with its parents and remembered trimmed.
  const fs::path fresh = w.dir() / "new/deeper";
  w.app->destination = "  " + fresh.string() + " \n";
  compress_into_destination(*w.app, items);
  ASSERT_TRUE(w.app->job.running()) << w.app->job.message;
  EXPECT_TRUE(fs::is_directory(fresh));
  EXPECT_EQ(settings_get("destination"), fresh.string());
  EXPECT_EQ(w.app->destination, "  " + fresh.string() + " \n");

  // A second drop while the job runs is ignored.
  const fs::path first_output = w.app->job.output;
  compress_into_destination(*w.app, {(w.dir() / "a-file").string()});
  start_compress_job(*w.app, items, w.dir() / "other.qob", true);
  EXPECT_EQ(w.app->job.output, first_output);
  w.finish();
  EXPECT_EQ(names_in(fresh), std::vector<std::string>{"a.qob"});
  EXPECT_FALSE(fs::exists(w.dir() / "other.qob"));
}

TEST(CompressJob, AllNamesTakenFailsInsteadOfOverwriting) {
  Window w;
  const fs::path out = w.dir() / "out";
  write_file(out / "full.qob", "first archive");
  for (int n = 2; n <= 9999; ++n) write_file(out / ("full (" + std::to_string(n) + ").qob"), "");
  write_file(w.dir() / "in/full.txt", "x");
  w.app->destination = out.string();
  compress_into_destination(*w.app, {(w.dir() / "in/full.txt").string()});
  ASSERT_EQ(w.app->job.state, CompressJob::State::Failed);
  EXPECT_NE(w.app->job.message.find("full (9999).qob"), std::string::npos) << w.app->job.message;
  EXPECT_EQ(read_file(out / "full.qob"), "first archive");
}

TEST(CompressJob, OptionsFollowThePillsAndTheRequest) {
  Window w;
  ArchiverApp& app = *w.app;
  app.legal_on = true;
  app.legal_text = " \n\t";
  app.cover_on = true;
  app.split_on = true;
  app.sfx_on = true;
  app.volume_size = 1234;
  app.level = {1, 1};

  JobOptions o = window_create_options(app, {"a", "b"}, "/x/y.run", true);
  EXPECT_EQ(o.archive_path, "/x/y.run");
  EXPECT_EQ(o.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(o.volume_size, 1234u);
  EXPECT_TRUE(o.make_sfx);
  EXPECT_FALSE(o.legal_statement);  // blank text stores none
  EXPECT_FALSE(o.cover_picture);    // Cover on but no picture held
  EXPECT_EQ(o.level_mode, LevelMode::Zstd);
  EXPECT_EQ(o.zstd_level, 1);
  EXPECT_EQ(o.path_mode, PathMode::NamesOnly);
  EXPECT_EQ(o.overwrite_mode, OverwriteMode::Overwrite);
  EXPECT_EQ(o.password.kind, PasswordRequestKind::None);
  EXPECT_TRUE(o.quiet);
  EXPECT_FALSE(o.accept_legal);
  EXPECT_FALSE(o.destination_dir);

  // The file manager's archives are never split nor self-extracting.
  JobOptions launched = window_create_options(app, {"a"}, "/x/y.qob", false);
  EXPECT_FALSE(launched.volume_size);
  EXPECT_FALSE(launched.make_sfx);

  app.legal_text = "  Terms\n";
  app.cover_jpeg = std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF};
  o = window_create_options(app, {"a"}, "/x/y.qob", true);
  EXPECT_EQ(o.legal_statement, "  Terms\n");  // untrimmed
  EXPECT_TRUE(o.cover_picture);
  app.split_on = false;
  app.sfx_on = false;
  o = window_create_options(app, {"a"}, "/x/y.qob", true);
  EXPECT_FALSE(o.volume_size);
  EXPECT_FALSE(o.make_sfx);
}

TEST(CompressJob, SelfExtractorNamesAreTestedUnderRun) {
  Window w;
  const fs::path out = w.dir() / "out";
  write_file(out / "notes.run", "an older self-extractor");
  write_file(w.dir() / "in/notes.txt", "n");
  w.app->destination = out.string();
  w.app->sfx_on = true;
  compress_into_destination(*w.app, {(w.dir() / "in/notes.txt").string()});
  ASSERT_TRUE(w.app->job.running()) << w.app->job.message;
  EXPECT_EQ(w.app->job.output, out / "notes (2).run");
  w.finish();  // without an extractor beside the test it fails; the older file stays either way
  EXPECT_EQ(read_file(out / "notes.run"), "an older self-extractor");
}

TEST(CompressJob, CancelAndCloseLeaveNoPartialFile) {
  Window w;
  write_file(w.dir() / "in/a.txt", std::string(200'000, 'c'));
  const std::vector<std::string> items{(w.dir() / "in/a.txt").string()};
  const fs::path out = w.dir() / "out";
  w.app->destination = out.string();

  // The cancel button sets the flag while the job runs; here it is set just
  // before the body starts, which the job must notice the same way.
  w.app->launch_thread = [](std::function<void()> body) {
    return std::thread([body = std::move(body)] {
      CANCEL_REQUESTED.store(true);
      body();
    });
  };
  compress_into_destination(*w.app, items);
  w.finish();
  ASSERT_EQ(w.app->job.state, CompressJob::State::Failed);
  EXPECT_EQ(w.app->job.message, "Cancelled. Nothing was written.");
  EXPECT_EQ(names_in(out), std::vector<std::string>{});
  EXPECT_EQ(w.app->workers.size(), 0u);

  // A close while the job runs cancels and joins it: either the archive is
  // whole or nothing at all is there, never a temporary file.
  w.app->launch_thread = {};
  compress_into_destination(*w.app, items);
  ASSERT_TRUE(w.app->job.running());
  exit_archiver_app(*w.app);
  EXPECT_EQ(w.app->workers.size(), 0u);
  EXPECT_FALSE(w.app->job.running());
  for (const std::string& name : names_in(out)) EXPECT_EQ(name, "a.qob");
}

TEST(CompressJob, SkippedFilesAndARefusedThread) {
  Window w;
  write_file(w.dir() / "in/a.txt", "a");
  w.app->destination = (w.dir() / "out").string();
  record_warning("left over from an earlier job");
  compress_into_destination(*w.app, {(w.dir() / "in/a.txt").string(), (w.dir() / "in/missing.txt").string()});
  w.finish();
  ASSERT_EQ(w.app->job.state, CompressJob::State::Done) << w.app->job.message;
  EXPECT_TRUE(w.app->job.skipped);
  // The files' own warnings go to standard error; no earlier job's is kept.
  for (const std::string& warning : w.app->job.warnings) EXPECT_EQ(warning.find("left over"), std::string::npos);

  w.app->launch_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  compress_into_destination(*w.app, {(w.dir() / "in/a.txt").string()});
  ASSERT_EQ(w.app->job.state, CompressJob::State::Failed);
  EXPECT_EQ(w.app->job.message, "Cannot start the compression: Resource temporarily unavailable");
  EXPECT_EQ(w.app->workers.size(), 0u);
}

// A lone item the add command cannot take: the window names it and says
// why, in the interface's language, on the one line the drop zone shows,
// where the command itself only says that nothing matched.
TEST(CompressJob, ALoneItemThatCannotBeAddedIsNamedWithItsReason) {
  testing_support::LanguageGuard guard;
  Window w;
  w.app->destination = (w.dir() / "out").string();
  const fs::path in = w.dir() / "in";
  fs::create_directories(in);
  ASSERT_EQ(::mkfifo((in / "pipe").c_str(), 0600), 0);
  write_file(in / "Пакет\xff.bin", "x");
  write_file(in / "target.txt", "x");
  fs::create_symlink(in / "target.txt", in / "link.txt");
  const std::string long_name = "a-very-long-name-for-a-pipe-that-goes-on-and-on-and-on-and-on.fifo";
  ASSERT_EQ(::mkfifo((in / long_name).c_str(), 0600), 0);
  struct Case {
    fs::path item;
    LanguageIndex language;
    std::string message;
  } cases[] = {
      {in / "pipe", 0, "Cannot add “pipe”: a pipe or device, not a file."},
      {in / "Пакет\xff.bin", 0, "Cannot add “Пакет\uFFFD.bin”: its name is not UTF-8; rename it."},
      {in / "link.txt", 0, "Cannot add “link.txt”: it is a link; add the file itself."},
      {in / "pipe", 3, "No se puede añadir «pipe»: es una tubería o un dispositivo."},
      {in / "Пакет\xff.bin", 4, "تعذّرت إضافة «\u2068Пакет\uFFFD.bin\u2069»: اسمه ليس UTF-8؛ أعد تسميته."},
      {in / long_name, 0, "Cannot add “a-very-long-name\u2026d-on.fifo”: a pipe or device, not a file."},
  };
  for (const Case& c : cases) {
    CURRENT_LANGUAGE = c.language;
    compress_into_destination(*w.app, {c.item.string()});
    w.finish();
    ASSERT_EQ(w.app->job.state, CompressJob::State::Failed) << c.item;
    EXPECT_EQ(w.app->job.message, c.message) << c.item;
    EXPECT_EQ(failure_first_line(w.app->job.message), w.app->job.message) << "the whole line is shown";
  }
  // Gone before the job looked, and several items: the command's sentence, translated.
  CURRENT_LANGUAGE = 8;
  EXPECT_EQ(nothing_to_add_message({(in / "gone.txt").string()}), "Не удалось добавить «gone.txt»: его больше нет.");
  EXPECT_EQ(nothing_to_add_message({(in / "pipe").string(), (in / "link.txt").string()}),
            "Нет файлов для добавления: ничего не совпало с указанными именами.");
}

// A long name gives up its middle between whole clusters: no vowel sign is
// parted from its letter, no conjunct split, whatever length is kept.
TEST(CompressJob, ALongNameInTheReasonLineIsShortenedBetweenWholeClusters) {
  testing_support::LanguageGuard guard;
  CURRENT_LANGUAGE = 0;
  for (const std::string cluster : {"\u0915\u093F", "\u0915\u094D\u0937", "\u0645\u064E"}) {  // कि, क्ष, مَ
    for (int count = 30; count < 36; ++count) {
      std::string name;
      for (int i = 0; i < count; ++i) name += cluster;
      const std::string line = nothing_to_add_message({"/nowhere/" + name});
      const std::size_t open = line.find("\u201C") + 3, close = line.find("\u201D");
      ASSERT_LT(open, close) << line;
      std::string shown = line.substr(open, close - open);
      if (shown.starts_with("\u2068") && shown.ends_with("\u2069"))  // an isolated value
        shown = shown.substr(3, shown.size() - 6);
      const std::size_t ellipsis = shown.find("\u2026");
      ASSERT_NE(ellipsis, std::string::npos) << line;
      const std::string head = shown.substr(0, ellipsis), tail = shown.substr(ellipsis + 3);
      EXPECT_EQ(head.size() % cluster.size(), 0u) << line;
      EXPECT_EQ(tail.size() % cluster.size(), 0u) << line;
    }
  }
}

TEST(CompressJob, WrittenBytesCountVolumesUpToTheFirstMissing) {
  testing_support::TempFolder tmp;
  const fs::path a = tmp.path() / "a.qob";
  write_file(a, std::string(10, 'x'));
  write_file(tmp.path() / "a.q01", std::string(20, 'x'));
  write_file(tmp.path() / "a.q02", std::string(30, 'x'));
  write_file(tmp.path() / "a.q04", std::string(40, 'x'));
  EXPECT_EQ(written_archive_bytes(a), 60u);
  EXPECT_EQ(written_archive_bytes(tmp.path() / "missing.qob"), 0u);
}

}  // namespace
}  // namespace quobra
