#include "desktop/shell_batching.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "i18n/translate.h"
#include "launch/archiver_launch.h"
#include "settings/test_environment.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Holds forked children until every one of them exists, then lets them go at
// once.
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

// One opened window, as the observing hook records it.
struct WindowRequest {
  pid_t pid = 0;
  std::vector<fs::path> items;
  fs::path output;
  bool ask_where = false;
};

// Each window request becomes one line of the log: pid, items, output (and
// "?" when the window is to ask where it goes), tab separated, written in one
// append so that concurrent writers never mix.
void log_window_requests_to(const fs::path& log) {
  set_archiver_window_hook([log](const InitialCompressRequest& r) -> std::optional<std::string> {
    std::string line = std::to_string(::getpid());
    for (const auto& item : r.items) line += "\t" + item.string();
    line += "\t>" + r.output.string();
    line += r.ask_where ? "\t?\n" : "\n";
    int fd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) std::abort();
    ::close(fd);
    return std::nullopt;
  });
}

std::vector<WindowRequest> read_window_log(const fs::path& log) {
  std::vector<WindowRequest> out;
  std::istringstream in(slurp(log));
  for (std::string line; std::getline(in, line);) {
    WindowRequest r;
    std::istringstream fields(line);
    std::string field;
    std::getline(fields, field, '\t');
    r.pid = std::stoi(field);
    while (std::getline(fields, field, '\t')) {
      if (field.starts_with('>')) r.output = field.substr(1);
      else if (field == "?") r.ask_where = true;
      else r.items.emplace_back(field);
    }
    out.push_back(std::move(r));
  }
  return out;
}

// Options that keep the leader's waiting short where the test is not about it.
ShellBatchOptions quick_options() {
  ShellBatchOptions o;
  o.timing.poll = 5ms;
  o.timing.quiet = 20ms;
  o.timing.after_claim = 0ms;
  return o;
}

class ShellBatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("TMPDIR", (tmp.path() / "tmp").string());
    env.unset("XDG_RUNTIME_DIR");
    env.set("HOME", (tmp.path() / "home").string());
    env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "settings.txt").string());
    env.set("QUOBRA_GUI_LANG", "en");
    fs::create_directories(tmp.path() / "tmp");
    log = tmp.path() / "windows.log";
    log_window_requests_to(log);
    saved_language = CURRENT_LANGUAGE;
  }
  void TearDown() override {
    set_archiver_window_hook(nullptr);
    set_save_dialog_hook(nullptr);
    CURRENT_LANGUAGE = saved_language;
  }

  fs::path make_folder(const std::string& rel) {
    fs::create_directories(tmp.path() / rel);
    return tmp.path() / rel;
  }
  fs::path make_file(const std::string& rel) {
    fs::create_directories((tmp.path() / rel).parent_path());
    spit(tmp.path() / rel, "data");
    return tmp.path() / rel;
  }

  // Forks a process that runs --add or --add-here on its paths once the gate
  // opens. Its save dialog (for --add) chooses dialog_choice in the folder.
  // The leader waits for a quiet period far longer than the usual one: a
  // busy machine may hold a forked follower back for longer than that, and
  // bench/desktop measures the usual timing.
  pid_t spawn(StartGate& gate, bool here, std::vector<fs::path> paths, std::string dialog_choice = "chosen") {
    pid_t pid = ::fork();
    if (pid != 0) return pid;
    gate.wait_in_child();
    set_save_dialog_hook([dialog_choice](const SaveArchiveDialog& d) -> SaveDialogResult { return d.folder / dialog_choice; });
    ShellBatchOptions patient;
    patient.timing.quiet = 2000ms;
    auto error = run_shell_add_paths(here, std::move(paths), patient);
    ::_exit(error ? 2 : 0);
  }

  std::vector<fs::path> spool_contents() {
    std::vector<fs::path> out;
    fs::path root = shell_spool_root();
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::directory_iterator(root)) out.push_back(e.path().filename());
    return out;
  }

  TempFolder tmp;
  ScopedEnv env;
  fs::path log;
  LanguageIndex saved_language = 0;
};

int wait_status(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ShellBatchingTest, TenProcessesForOneSelectionOpenOneWindow) {
  std::map<pid_t, fs::path> path_of;
  {
    StartGate gate;
    for (int i = 0; i < 10; ++i) {
      fs::path file = make_file("sel/file" + std::to_string(i) + ".txt");
      path_of[spawn(gate, true, {file})] = file;
    }
    gate.open();
    for (const auto& [pid, path] : path_of) EXPECT_EQ(wait_status(pid), 0);
  }
  auto requests = read_window_log(log);
  ASSERT_EQ(requests.size(), 1u);
  const WindowRequest& r = requests[0];
  ASSERT_TRUE(path_of.count(r.pid));
  // The leader's own path first, then the followers' in the order of their
  // item names, which begin with the process id in decimal.
  std::vector<pid_t> followers;
  for (const auto& [pid, path] : path_of) {
    if (pid != r.pid) followers.push_back(pid);
  }
  std::sort(followers.begin(), followers.end(),
            [](pid_t a, pid_t b) { return std::to_string(a) + "-" < std::to_string(b) + "-"; });
  std::vector<fs::path> expected{path_of[r.pid]};
  for (pid_t pid : followers) expected.push_back(path_of[pid]);
  EXPECT_EQ(r.items, expected);
  EXPECT_EQ(r.output, tmp.path() / "sel/sel.qob");
  EXPECT_TRUE(spool_contents().empty()) << "the leader leaves no batch folder behind";
}

TEST_F(ShellBatchingTest, TenProcessesWithTheSamePathsGiveEachPathOnce) {
  std::vector<fs::path> abc{make_file("sel/a"), make_folder("sel/b"), make_file("sel/c.txt")};
  StartGate gate;
  std::vector<pid_t> pids;
  for (int i = 0; i < 10; ++i) pids.push_back(spawn(gate, true, abc));
  gate.open();
  for (pid_t pid : pids) EXPECT_EQ(wait_status(pid), 0);
  auto requests = read_window_log(log);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].items, abc);
  EXPECT_EQ(requests[0].output, tmp.path() / "sel/sel.qob");
}

TEST_F(ShellBatchingTest, TenRealProgramsGivenRelativePathsOpenOneWindow) {
  std::vector<fs::path> abc{make_file("sel/a"), make_file("sel/b"), make_file("sel/c")};
  // Starting ten programs (under a sanitizer, on a busy machine) may take
  // longer than the usual quiet period.
  const std::map<std::string, std::optional<std::string>> env_changes{{"QUOBRA_PROBE_WINDOW_LOG", log.string()},
                                                                      {"QUOBRA_PROBE_QUIET_MS", "2000"}};
  std::vector<pid_t> pids;
  StartGate gate;
  for (int i = 0; i < 10; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      gate.wait_in_child();
      auto run = testing_support::run_program(
          {testing_support::desktop_probe_program().string(), "--ADD-HERE", "a", "b", "--", "c"}, env_changes,
          tmp.path() / "sel");
      ::_exit(run.status == 0 && run.out.empty() && run.err.empty() ? 0 : 1);
    }
    pids.push_back(pid);
  }
  gate.open();
  for (pid_t pid : pids) EXPECT_EQ(wait_status(pid), 0);
  auto requests = read_window_log(log);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].items, abc);
  EXPECT_EQ(requests[0].output, tmp.path() / "sel/sel.qob");
}

TEST_F(ShellBatchingTest, ModesAndFoldersFormSeparateBatches) {
  fs::path one_a = make_file("one/a.txt"), one_b = make_file("one/b.txt"), two_a = make_file("two/a.txt");
  StartGate gate;
  std::vector<pid_t> pids{spawn(gate, true, {one_a}), spawn(gate, true, {one_b}), spawn(gate, false, {one_a}),
                          spawn(gate, false, {one_b}), spawn(gate, true, {two_a})};
  gate.open();
  for (pid_t pid : pids) EXPECT_EQ(wait_status(pid), 0);
  auto requests = read_window_log(log);
  ASSERT_EQ(requests.size(), 3u);
  std::map<fs::path, std::vector<fs::path>> by_output;
  for (auto& r : requests) {
    std::sort(r.items.begin(), r.items.end());
    by_output[r.output] = r.items;
  }
  EXPECT_EQ(by_output[tmp.path() / "one/one.qob"], (std::vector<fs::path>{one_a, one_b}));
  EXPECT_EQ(by_output[tmp.path() / "one/chosen.qob"], (std::vector<fs::path>{one_a, one_b}));
  EXPECT_EQ(by_output[tmp.path() / "two/a.qob"], (std::vector<fs::path>{two_a}));
}

TEST_F(ShellBatchingTest, AStaleLeaderIsTakenOverAndAFreshOneIsFollowed) {
  fs::path file = make_file("sel/photo.png");
  const fs::path batch = shell_spool_root() / shell_batch_name(file, "add-here");
  struct Case {
    std::chrono::seconds age;  // negative: in the future
    bool becomes_leader;
  } cases[] = {{31s, true}, {29s, false}, {-60s, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age.count());
    fs::remove_all(shell_spool_root());
    fs::remove(log);
    ASSERT_TRUE(prepare_spool_root(shell_spool_root()));
    fs::create_directory(batch);
    spit(batch / "leader", "");
    struct timespec when[2];
    ::clock_gettime(CLOCK_REALTIME, &when[0]);
    when[0].tv_sec -= c.age.count();
    when[1] = when[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, (batch / "leader").c_str(), when, 0), 0);

    EXPECT_EQ(run_shell_add_paths(true, {file}, quick_options()), std::nullopt);
    auto requests = read_window_log(log);
    if (c.becomes_leader) {
      ASSERT_EQ(requests.size(), 1u);
      EXPECT_EQ(requests[0].items, std::vector<fs::path>{file});
      EXPECT_FALSE(fs::exists(batch));
    } else {
      EXPECT_TRUE(requests.empty());
      auto items = list_spool_items(batch);
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(slurp(items[0]), file.string() + "\n");
      EXPECT_TRUE(items[0].filename().string().starts_with(std::to_string(::getpid()) + "-"));
    }
  }
}

TEST_F(ShellBatchingTest, LeaderGathersOnlyCompleteItemsOfItsOwnUser) {
  fs::path x = make_folder("X");
  fs::path a = make_file("X/a"), b = make_file("X/b"), c = make_file("X/c");
  make_file("X/line\nfeed");
  fs::path d = make_file("X/d"), odd = make_file("X/odd\xff");
  make_file("X/e");
  make_file("X/partial");
  make_file("X/foreign");
  const fs::path root = shell_spool_root();
  ASSERT_TRUE(prepare_spool_root(root));
  const fs::path batch = root / shell_batch_name(c, "add-here");
  fs::create_directory(batch);
  const std::string X = x.string();
  spit(batch / "100-5.item", X + "/a\n" + X + "/missing\n");
  spit(batch / "20-9.item", X + "/b\r\n" + X + "//a\n\n" + X + "/c");  // CRLF, repeats, no last LF
  spit(batch / "30-1.item.part", X + "/partial\n");                     // not yet published
  spit(batch / "40-1.item", X + "/d\n" + X + "/odd\xff\n");             // a name that is not UTF-8 too
  spit(batch / "elsewhere", X + "/e\n");
  fs::create_symlink(batch / "elsewhere", batch / "60-1.item");         // links are not items
  spit(batch / "70-1.item", X + "/line\nfeed\n");                       // a path holding a line feed
  fs::create_directory(batch / "80-1.item");                            // nor are folders
  if (::geteuid() == 0) {
    spit(batch / "50-1.item", X + "/foreign\n");
    ASSERT_EQ(::chown((batch / "50-1.item").c_str(), 65534, 65534), 0);
  }
  EXPECT_EQ(count_spool_items(batch), 4u);  // 100-5, 20-9, 40-1 and 70-1

  EXPECT_EQ(run_shell_add_paths(true, {c}, quick_options()), std::nullopt);
  auto requests = read_window_log(log);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].items, (std::vector<fs::path>{c, a, b, d, odd}));
  EXPECT_EQ(requests[0].output, x / "X.qob");
  EXPECT_TRUE(spool_contents().empty());
}

TEST_F(ShellBatchingTest, LeadersOwnPathsKeepTheirBytesAndMissingOnesAreDropped) {
  fs::path odd = make_file(std::string("sel/caf\xe9.txt"));
  fs::path other = make_file("sel/z.txt");
  EXPECT_EQ(run_shell_add_paths(true, {odd, tmp.path() / "sel/gone", odd, other}, quick_options()), std::nullopt);
  auto requests = read_window_log(log);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].items, (std::vector<fs::path>{odd, other}));

  fs::remove(log);
  EXPECT_EQ(run_shell_add_paths(true, {tmp.path() / "gone1", tmp.path() / "gone2"}, quick_options()), std::nullopt);
  EXPECT_EQ(run_shell_add_paths(true, {}, quick_options()), std::nullopt);
  EXPECT_FALSE(fs::exists(log)) << "nothing left: no window";
}

TEST_F(ShellBatchingTest, AFollowerThatCannotHandOverTriesThreeTimesThenActsAlone) {
  fs::path file = make_file("sel/a.txt");
  const fs::path batch = shell_spool_root() / shell_batch_name(file, "add");
  ASSERT_TRUE(prepare_spool_root(shell_spool_root()));
  fs::create_directory(batch);
  spit(batch / "leader", "");  // a live leader
  std::vector<std::chrono::steady_clock::time_point> tries;
  ShellBatchOptions options = quick_options();
  options.publish = [&](const fs::path& part, const fs::path&, std::string_view) {
    tries.push_back(std::chrono::steady_clock::now());
    spit(part, "half");
    return false;
  };
  set_save_dialog_hook([](const SaveArchiveDialog& d) -> SaveDialogResult { return d.folder / "mine"; });
  EXPECT_EQ(run_shell_add_paths(false, {file}, options), std::nullopt);
  ASSERT_EQ(tries.size(), 3u);
  for (std::size_t i = 1; i < tries.size(); ++i) EXPECT_GE(tries[i] - tries[i - 1], 45ms);
  auto requests = read_window_log(log);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].items, std::vector<fs::path>{file});
  EXPECT_EQ(requests[0].output, tmp.path() / "sel/mine.qob");
  // The half-written parts are removed.
  EXPECT_EQ(std::distance(fs::directory_iterator(batch), fs::directory_iterator{}), 1);
}

TEST_F(ShellBatchingTest, AnUnsafeSpoolRootIsNeverUsed) {
  fs::path file = make_file("sel/a.txt");
  const fs::path root = shell_spool_root();
  const fs::path decoy = make_folder("decoy");
  struct Case {
    const char* what;
    std::function<void()> prepare;
    bool only_as_root;
  } cases[] = {
      {"a link to another folder", [&] { fs::create_directory_symlink(decoy, root); }, false},
      {"a regular file", [&] { spit(root, ""); }, false},
      {"a folder of another user", [&] {
         fs::create_directory(root);
         if (::chown(root.c_str(), 65534, 65534) != 0) std::abort();
       }, true},
  };
  // A leader waits for others until they have been quiet for a while; these
  // waits are made far longer than any slowness of the machine, so that
  // only a process that waited at all takes that long.
  ShellBatchOptions patient;
  patient.timing.quiet = 120s;
  patient.timing.wait_limit = 120s;
  for (const Case& c : cases) {
    if (c.only_as_root && ::geteuid() != 0) continue;
    SCOPED_TRACE(c.what);
    fs::remove(log);
    c.prepare();
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run_shell_add_paths(true, {file}, patient), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s) << "acts alone, without waiting for others";
    auto requests = read_window_log(log);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].items, std::vector<fs::path>{file});
    EXPECT_TRUE(fs::is_empty(decoy));
    fs::remove_all(root);
  }

  // A name taken by another user in the shared folder: the user's runtime
  // folder serves instead, and batching still works.
  if (::geteuid() == 0) {
    fs::remove(log);
    fs::create_directory(root);
    ASSERT_EQ(::chown(root.c_str(), 65534, 65534), 0);
    const fs::path runtime = make_folder("run-user");
    env.set("XDG_RUNTIME_DIR", runtime.string());
    EXPECT_EQ(usable_spool_root(), runtime / "quobra-shell");
    fs::path other = make_file("sel/b.txt");
    StartGate gate;
    std::vector<pid_t> pids{spawn(gate, true, {file}), spawn(gate, true, {other})};
    gate.open();
    for (pid_t pid : pids) EXPECT_EQ(wait_status(pid), 0);
    auto requests = read_window_log(log);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].items.size(), 2u);
    EXPECT_TRUE(fs::is_empty(root));
    env.unset("XDG_RUNTIME_DIR");
    fs::remove_all(root);
    fs::remove(log);
  }

  // A root of ours that others could enter is closed before use.
  fs::create_directory(root);
  fs::permissions(root, fs::perms::all);
  EXPECT_TRUE(prepare_spool_root(root));
  EXPECT_EQ(fs::status(root).permissions(), fs::perms::owner_all);
  EXPECT_EQ(root.filename().string(), "quobra-shell-" + std::to_string(::geteuid()));
}

TEST_F(ShellBatchingTest, SaveDialogChoosesTheArchiveInAddMode) {
  fs::path file = make_file("sel/report.pdf");
  make_file("sel/report.qob");  // taken: the dialog proposes the next free name
  struct Case {
    std::optional<std::string> chosen;  // nothing: cancelled
    std::optional<std::string> output;  // nothing: no window
  } cases[] = {
      {"backup", "backup.qob"}, {"backup.QOB", "backup.QOB"}, {"x.zip", "x.zip.qob"},
      {"y.qob", "y.qob"}, {std::nullopt, std::nullopt},
  };
  env.set("QUOBRA_GUI_LANG", "es");
  for (const Case& c : cases) {
    fs::remove(log);
    SaveArchiveDialog seen;
    set_save_dialog_hook([&](const SaveArchiveDialog& d) -> SaveDialogResult {
      seen = d;
      if (!c.chosen) return std::optional<fs::path>();
      return d.folder / *c.chosen;
    });
    EXPECT_EQ(run_shell_add_paths(false, {file}, quick_options()), std::nullopt);
    EXPECT_EQ(seen.title, "Guardar el archivo como");
    EXPECT_EQ(seen.folder, tmp.path() / "sel");
    EXPECT_EQ(seen.proposed_name, "report (2).qob");
    auto requests = read_window_log(log);
    if (!c.output) {
      EXPECT_TRUE(requests.empty());
      continue;
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].output, tmp.path() / "sel" / *c.output);
    EXPECT_FALSE(requests[0].ask_where);
  }
  // Without a chooser (no bus, no portal) the window still opens, with the
  // free name beside the files, and asks there.
  fs::remove(log);
  set_save_dialog_hook([](const SaveArchiveDialog&) -> SaveDialogResult {
    return std::unexpected(std::string("cannot open display"));
  });
  EXPECT_EQ(run_shell_add_paths(false, {file}, quick_options()), std::nullopt);
  auto requests = read_window_log(log);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].items, std::vector<fs::path>{file});
  EXPECT_EQ(requests[0].output, tmp.path() / "sel" / "report (2).qob");
  EXPECT_TRUE(requests[0].ask_where);
}

TEST_F(ShellBatchingTest, EntryPointFailsOnlyWhenNoWindowOpens) {
  std::vector<std::string> nothing{"--add", "", "--x"};
  EXPECT_EQ(run_shell_add(nothing, false), 0);
  EXPECT_FALSE(fs::exists(log));

  set_archiver_window_hook(nullptr);
  fs::path file = make_file("a.txt");
  std::vector<std::string> args{file.string()};
  auto outcome = run_shell_add(args, true);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().kind, CommandErrorKind::Fatal);
  EXPECT_EQ(outcome.error().message, kNoWindowInThisBuild);
}

TEST(ShellBatching, ArgumentsBecomeAbsolutePathsInOrder) {
  const fs::path cwd = fs::current_path();
  std::vector<std::string> args{"b.txt", "", "--all-users", "/abs/a", "sub/../c", "-x", "/"};
  EXPECT_EQ(collect_absolute_paths(args),
            (std::vector<fs::path>{cwd / "b.txt", "/abs/a", cwd / "sub/../c", cwd / "-x", "/"}));
}

TEST(ShellBatching, BatchNamesHashTheFolderAndTheMode) {
  EXPECT_EQ(shell_batch_name("/home/user/Pictures/a.png", "add-here"), "add-here-965a2e4dc79945bd");
  EXPECT_EQ(shell_batch_name("/home/user/Pictures/a.png", "add"), "add-b05da876e2b1ab5c");
  EXPECT_EQ(shell_batch_name("/home/user/Pictures/b.png", "add"), "add-b05da876e2b1ab5c");
  EXPECT_NE(shell_batch_name("/home/user/Music/a.png", "add"), "add-b05da876e2b1ab5c");
  // No parent: the hash covers the mode word alone (FNV-1a of "add").
  EXPECT_EQ(shell_batch_key("a.png", "add"), shell_batch_key("/", "add"));
}

TEST(ShellBatching, OnlyItemFilesCount) {
  TempFolder tmp;
  for (const char* name : {"1-1.item", "x.y.item", "1-2.item.part", ".item", "leader", "a.ITEM", "item", "b.items"}) {
    spit(tmp.path() / name, "");
  }
  EXPECT_EQ(count_spool_items(tmp.path()), 2u);
  EXPECT_EQ(count_spool_items(tmp.path() / "missing"), 0u);
}

TEST(ShellBatching, ItemTextHoldsOnePathPerLine) {
  std::vector<fs::path> paths{"/a b", std::string("/caf\xe9"), "/x\ny"};
  EXPECT_EQ(spool_item_text(paths), "/a b\n/caf\xe9\n/x\ny\n");
  EXPECT_EQ(spool_item_paths(spool_item_text(paths)), (std::vector<fs::path>{"/a b", std::string("/caf\xe9"), "/x", "y"}));
  EXPECT_EQ(spool_item_paths("/a\r\n\n/b\n/c"), (std::vector<fs::path>{"/a", "/b", "/c"}));
}

}  // namespace
}  // namespace quobra
