#include "oxtel/app/extractor_entry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "settings/test_environment.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::run_program;
using testing_support::ScopedEnv;
using testing_support::TempFolder;
using testing::wait_until;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

fs::path built(std::string_view relative) { return fs::path(QUOBRA_BINARY_DIR) / relative; }

// What the entry handed on, as a recording host sees it.
struct Recorded {
  std::vector<GuiStart> windows;
  std::vector<std::vector<std::string>> forwarded;
  std::vector<fs::path> started;
};

ExtractorHost recording_host(Recorded& rec) {
  ExtractorHost host;
  host.batch.run_gui = [&rec](GuiStart start) -> std::expected<void, std::string> {
    rec.windows.push_back(std::move(start));
    return {};
  };
  host.batch.start_extract_process = [&rec](const fs::path& p) { rec.started.push_back(p); };
  host.forward = [&rec](std::span<const std::string> args) -> std::expected<void, std::string> {
    rec.forwarded.emplace_back(args.begin(), args.end());
    return {};
  };
  host.program_path = [] { return fs::path(QUOBRA_BINARY_DIR) / "src/oxtel/app/oxtel_entry_test"; };
  return host;
}

class ExtractorEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", (tmp_.path() / "home").string());
    env_.set("SHELL", "/bin/sh");
    env_.set("TMPDIR", (tmp_.path() / "tmp").string());
    fs::create_directories(tmp_.path() / "home");
    fs::create_directories(tmp_.path() / "tmp");
    env_.unset("QUOBRA_GUI_NO_SFX");
  }
  TempFolder tmp_;
  ScopedEnv env_;
};

TEST_F(ExtractorEntry, FirstArgumentChoosesTheRoad) {
  const fs::path a = tmp_.path() / "a.qob";
  spit(a, "x");
  struct Case {
    std::vector<std::string> args;
    std::size_t windows, forwarded;
    std::optional<std::string> file;  // the window's file, when one opens
  } cases[] = {
      {{"--Add-Here", "x y"}, 0, 1, std::nullopt},
      {{"--ADD"}, 0, 1, std::nullopt},
      {{"--extract"}, 0, 0, std::nullopt},         // empty batch: no window, success
      {{"--extract", ""}, 0, 0, std::nullopt},
      {{"rel/a.qob", a.string()}, 1, 0, "rel/a.qob"},  // relative kept, second ignored
      {{"--extract-all"}, 1, 0, "--extract-all"},  // unknown word: a file
      {{"\xff\xfe.qob"}, 1, 0, "\xff\xfe.qob"},    // not UTF-8: byte for byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Recorded rec;
    EXPECT_EQ(extractor_main(c.args, recording_host(rec)), 0);
    ASSERT_EQ(rec.windows.size(), c.windows);
    ASSERT_EQ(rec.forwarded.size(), c.forwarded);
    if (c.forwarded) {
      EXPECT_EQ(rec.forwarded[0], c.args);  // as typed, option word first
    }
    if (c.file) {
      ASSERT_TRUE(rec.windows[0].file);
      EXPECT_EQ(rec.windows[0].file->string(), *c.file);
      EXPECT_FALSE(rec.windows[0].batch);
      EXPECT_FALSE(rec.windows[0].sfx_program);
    }
  }
}

TEST_F(ExtractorEntry, BatchWordsGiveTheirModeInAnyCase) {
  const fs::path a = tmp_.path() / "a.qob";
  spit(a, "x");
  const std::pair<std::string, ShellBatchMode> words[] = {
      {"--extract", ShellBatchMode::Extract},
      {"--Extract-Here", ShellBatchMode::ExtractHere},
      {"--EXTRACT-TO", ShellBatchMode::ExtractTo},
  };
  for (const auto& [word, mode] : words) {
    Recorded rec;
    std::vector<std::string> args{word, a.string()};
    ASSERT_EQ(extractor_main(args, recording_host(rec)), 0);
    ASSERT_EQ(rec.windows.size(), 1u) << word;
    ASSERT_TRUE(rec.windows[0].batch);
    EXPECT_EQ(rec.windows[0].batch->mode, mode);
    EXPECT_EQ(rec.windows[0].batch->paths, std::vector<fs::path>{a});
  }
}

TEST_F(ExtractorEntry, BatchArgumentsBecomeAbsolute) {
  const fs::path cwd = fs::current_path();
  std::vector<std::string> args{"/abs/x.qob", "rel/y.qob", "", "--x"};
  EXPECT_EQ(absolute_batch_paths(args), (std::vector<fs::path>{"/abs/x.qob", cwd / "rel/y.qob"}));
}

TEST_F(ExtractorEntry, FailureIsTheDisplayMessageWithStatusTwo) {
  Recorded rec;
  ExtractorHost host = recording_host(rec);
  host.batch.run_gui = [](GuiStart) -> std::expected<void, std::string> { return std::unexpected("no screen"); };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(extractor_main(std::vector<std::string>{"a.qob"}, host), 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Oxtel needs a graphical display: no screen\n");
}

TEST_F(ExtractorEntry, NoArgumentsOpenTheSelfExtractorOnlyWithATrailer) {
  // The programs side by side in the build make a real self-extracting file.
  const fs::path bin = tmp_.path() / "bin";
  fs::create_directories(bin / "in");
  spit(bin / "in/hello.txt", "hello");
  auto made = run_program({built("bin/quobra").string(), "a", "-sfx", "-y", (bin / "photos.2024.qob").string(),
                           (bin / "in").string()});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  const fs::path sfx = bin / "photos.2024.run";
  ASSERT_TRUE(fs::is_regular_file(sfx));

  struct Case {
    fs::path program;
    std::optional<std::string> no_sfx;
    bool self_extractor;
  } cases[] = {
      {sfx, std::nullopt, true},
      {sfx, "", false},  // present, even empty, turns it off
      {sfx, "1", false},
      {built("bin/oxtel"), std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string());
    if (c.no_sfx) env_.set("QUOBRA_GUI_NO_SFX", *c.no_sfx);
    else env_.unset("QUOBRA_GUI_NO_SFX");
    Recorded rec;
    ExtractorHost host = recording_host(rec);
    host.program_path = [&c] { return c.program; };
    ASSERT_EQ(extractor_main({}, host), 0);
    ASSERT_EQ(rec.windows.size(), 1u);
    EXPECT_FALSE(rec.windows[0].file);
    EXPECT_FALSE(rec.windows[0].batch);
    EXPECT_EQ(rec.windows[0].sfx_program.has_value(), c.self_extractor);
    if (c.self_extractor) {
      EXPECT_EQ(*rec.windows[0].sfx_program, sfx);
    }
  }
  // With an argument the trailer is never looked at.
  env_.unset("QUOBRA_GUI_NO_SFX");
  Recorded rec;
  ExtractorHost host = recording_host(rec);
  host.program_path = [&] { return sfx; };
  ASSERT_EQ(extractor_main(std::vector<std::string>{"x.qob"}, host), 0);
  ASSERT_EQ(rec.windows.size(), 1u);
  EXPECT_FALSE(rec.windows[0].sfx_program);
}

// The real program beside a stand-in archiver that logs its arguments.
TEST_F(ExtractorEntry, ProgramHandsAddToTheArchiverBesideIt) {
  const fs::path bin = tmp_.path() / "bin";
  fs::create_directories(bin);
  fs::copy_file(built("bin/oxtel"), bin / "oxtel");
  const fs::path log = tmp_.path() / "argv.log";
  spit(bin / "Quobra",
       "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " + log.string() + ".part && mv " +
           log.string() + ".part " + log.string() + "\n");
  fs::permissions(bin / "Quobra", fs::perms::owner_all);

  auto run = run_program({(bin / "oxtel").string(), "--Add-Here", "/x/a b.txt", "rel"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The archiver is not waited for: its log appears when it is done.
  ASSERT_TRUE(wait_until([&] { return fs::exists(log); })) << "the archiver wrote no " << log;
  EXPECT_EQ(slurp(log), "--Add-Here\n/x/a b.txt\nrel\n");

  fs::remove(bin / "Quobra");
  run = run_program({(bin / "oxtel").string(), "--add", "a"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "Oxtel needs a graphical display: Cannot find quobra next to this program.\n");
}

TEST_F(ExtractorEntry, ProgramWithoutDisplayFailsWithStatusTwo) {
  const std::map<std::string, std::optional<std::string>> no_display{
      {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"QUOBRA_GUI_NO_SFX", ""}};
  // oxtel itself, and a self-extracting file (a copy of it) without arguments.
  fs::create_directories(tmp_.path() / "in");
  spit(tmp_.path() / "in/hello.txt", "hello");
  auto made = run_program({built("bin/quobra").string(), "a", "-sfx", "-y", (tmp_.path() / "hello.qob").string(),
                           (tmp_.path() / "in").string()});
  ASSERT_EQ(made.status, 0) << made.out << made.err;
  auto self_extractor = no_display;
  self_extractor["QUOBRA_GUI_NO_SFX"] = std::nullopt;
  const std::string oxtel = built("bin/oxtel").string();
  const struct {
    std::vector<std::string> argv;
    std::map<std::string, std::optional<std::string>> environment;
  } cases[] = {
      {{oxtel}, no_display},
      {{oxtel, "a.qob"}, no_display},
      {{(tmp_.path() / "hello.run").string()}, self_extractor},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argv.back());
    auto run = run_program(c.argv, c.environment);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.starts_with("Oxtel needs a graphical display: ")) << run.err;
    // One line, ended, so the shell's prompt starts on a line of its own.
    EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  auto run = run_program({built("bin/oxtel").string(), "--extract"}, no_display);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
}

// A self-extracting file runs on a desktop without Quobra: the libraries oxtel
// names must be the C library, OpenGL and X11, HarfBuzz, FreeType, libpng,
// zlib, Zstandard (which every Debian and Ubuntu base system has, dpkg and
// apt needing it) or GLib (with its GIO and GObject, which the desktop's
// file chooser is asked through), apart from SDL below.
TEST_F(ExtractorEntry, ProgramNeedsOnlyWhatADesktopHas) {
#ifdef QUOBRA_SANITIZED_BUILD
  GTEST_SKIP() << "the sanitizer runtimes change what the program links";
#endif
  const fs::path listing = tmp_.path() / "needed.txt";
  auto run = run_program({"/bin/sh", "-c",
                          "readelf -d " + built("bin/oxtel").string() + " > " + listing.string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> allowed{
      "libc.so", "libm.so", "ld-linux-x86-64.so", "libdl.so", "libpthread.so", "librt.so", "libGL", "libOpenGL.so",
      "libEGL.so", "libX", "libxcb", "libharfbuzz.so", "libfreetype.so", "libpng16.so", "libz.so", "libzstd.so.1",
      "libglib-2.0.so",
      "libgio-2.0.so", "libgobject-2.0.so",
      // Debian's libSDL2.a calls Wayland, PulseAudio, ALSA, libdecor, DRM and
      // gbm directly where the shared library loads them when present, so
      // linking it in would name more libraries than it saves.
      "libSDL2-2.0.so",
  };
  std::istringstream lines(slurp(listing));
  std::string line;
  std::vector<std::string> needed;
  while (std::getline(lines, line)) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const auto open = line.find('['), close = line.find(']');
    if (open == std::string::npos || close == std::string::npos) continue;
    needed.push_back(line.substr(open + 1, close - open - 1));
  }
  ASSERT_FALSE(needed.empty());
  for (const std::string& name : needed) {
    const bool ok =
        std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) { return name.starts_with(a); });
    EXPECT_TRUE(ok) << name;
  }
}

// The extractor links the reading side only: no symbol that the adders, the
// content encoders, the Deflate analysis, the command line or the archiver
// window define may be in the program.
TEST_F(ExtractorEntry, ProgramHoldsNothingOfTheWritingSideOrTheCommandLine) {
  const fs::path symbols = tmp_.path() / "symbols.txt";
  auto defined = [&](const fs::path& file) {
    // Strong text symbols, demangled, one a line and sorted.
    auto run = run_program({"/bin/sh", "-c",
                            "nm -C --defined-only '" + file.string() +
                                "' 2>/dev/null | awk '$2 == \"T\" { $1 = \"\"; $2 = \"\"; print substr($0, 3) }' | sort -u > '" +
                                symbols.string() + "'"});
    EXPECT_EQ(run.status, 0) << run.err;
    std::set<std::string> names;
    std::istringstream lines(slurp(symbols));
    for (std::string line; std::getline(lines, line);) names.insert(line);
    return names;
  };
  const std::set<std::string> program = defined(built("bin/oxtel"));
  ASSERT_GT(program.size(), 1000u);
  const char* forbidden[] = {
      "src/adders/libquobra_adders.a",      "src/commands/libquobra_archive_commands.a",
      "src/media/libquobra_media_encode.a", "src/recomp/libquobra_recomp_encode.a",
      "src/nac/libquobra_nac_encode.a",     "tolvane/libtolvane_analyse.a",
      "src/cli/libquobra_cli.a",            "src/archiver/libquobra_archiver.a",
  };
  for (const char* library : forbidden) {
    const std::set<std::string> own = defined(built(library));
    EXPECT_FALSE(own.empty()) << library;
    for (const std::string& name : own) EXPECT_FALSE(program.count(name)) << library << ": " << name;
  }
}

// ---- file-manager batches ----

// The quiet period is long enough that a busy machine holding a forked
// follower back does not split a selection.
ShellBatchOptions quick_spool() {
  ShellBatchOptions o;
  o.timing.poll = 10ms;
  o.timing.quiet = 2000ms;
  o.timing.retry_pause = 10ms;
  o.timing.claim_pause = 5ms;
  o.timing.after_claim = 10ms;
  return o;
}

// Holds forked children until all exist, then lets them go at once.
class StartGate {
 public:
  StartGate() {
    if (::pipe(fds_) != 0) std::abort();
  }
  ~StartGate() { open(); }
  void wait_in_child() {
    ::close(fds_[1]);
    char byte;
    while (::read(fds_[0], &byte, 1) < 0 && errno == EINTR) {
    }
  }
  void open() {
    for (int& fd : fds_) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }

 private:
  int fds_[2];
};

// Each window becomes one line: the mode, then the paths, tab separated, in
// one append so that concurrent writers never mix.
GuiRunner log_windows_to(const fs::path& log) {
  return [log](GuiStart start) -> std::expected<void, std::string> {
    std::string line = std::to_string(static_cast<int>(start.batch->mode));
    for (const auto& p : start.batch->paths) line += "\t" + p.filename().string();
    line += "\n";
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
    ::close(fd);
    return {};
  };
}

// Runs one process per path list, all started at once; returns the log.
std::string run_processes(ShellBatchMode mode, const std::vector<std::vector<fs::path>>& lists, const fs::path& log) {
  StartGate gate;
  std::vector<pid_t> pids;
  for (const auto& paths : lists) {
    pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      gate.wait_in_child();
      BatchHost host;
      host.run_gui = log_windows_to(log);
      host.start_extract_process = [](const fs::path&) {};
      host.spool = quick_spool();
      ::_exit(run_extract_shell_batch(mode, paths, host) ? 0 : 3);
    }
    pids.push_back(pid);
  }
  gate.open();
  for (pid_t pid : pids) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  return fs::exists(log) ? slurp(log) : std::string();
}

TEST_F(ExtractorEntry, ThreeProcessesOfOneSelectionOpenOneWindow) {
  const fs::path dir = tmp_.path() / "sel";
  fs::create_directories(dir / "folder");
  for (const char* n : {"a.qob", "b.qob", "c.qob"}) spit(dir / n, "x");
  const std::string out = run_processes(
      ShellBatchMode::ExtractHere, {{dir / "a.qob"}, {dir / "b.qob", dir / "a.qob"}, {dir / "c.qob", dir / "folder"}},
      tmp_.path() / "log");
  // One window; every archive once, the folder dropped; the leader's own first.
  ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
  EXPECT_TRUE(out.starts_with("1\t")) << out;
  for (const char* n : {"a.qob", "b.qob", "c.qob"}) {
    const auto first = out.find(n);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(n, first + 1), std::string::npos) << out;
  }
  EXPECT_EQ(out.find("folder"), std::string::npos);
}

TEST_F(ExtractorEntry, SelectionWithoutArchivesOpensNoWindow) {
  const fs::path dir = tmp_.path() / "sel";
  fs::create_directories(dir / "f1");
  fs::create_directories(dir / "f2");
  const std::string out =
      run_processes(ShellBatchMode::ExtractTo, {{dir / "f1"}, {dir / "f2", dir / "missing.qob"}}, tmp_.path() / "log");
  EXPECT_EQ(out, "");
}

TEST_F(ExtractorEntry, ExtractModeStartsOneMoreExtractorPerFurtherArchive) {
  const fs::path dir = tmp_.path() / "sel";
  fs::create_directories(dir);
  for (const char* n : {"a.qob", "b.qob", "c.qob"}) spit(dir / n, "x");
  Recorded rec;
  ExtractorHost host = recording_host(rec);
  host.batch.spool = quick_spool();
  ASSERT_TRUE(run_extract_shell_batch(ShellBatchMode::Extract, {dir / "a.qob", dir / "b.qob", dir / "c.qob"},
                                      host.batch));
  ASSERT_EQ(rec.windows.size(), 1u);
  EXPECT_EQ(rec.windows[0].batch->paths, std::vector<fs::path>{dir / "a.qob"});
  EXPECT_EQ(rec.started, (std::vector<fs::path>{dir / "b.qob", dir / "c.qob"}));
}

}  // namespace
}  // namespace quobra
