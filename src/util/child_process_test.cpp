/*
 * Exercises lookup, starting, capturing and collecting with real shell scripts written into a
 * temporary folder. A script reports what it saw through files in that folder or through its
 * output; where it uses files, the test collects the child first, so that they are complete when
 * read. Failures are checked as returned values, and the reaper is tested with one child held on a
 * FIFO while many short ones end.
 */
#include "util/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "util/temp_dir_for_tests.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using testing::write_file;
using testing::wait_until;

// A failed ASSERT returns from this helper only; the calling test goes on, with the failure
// recorded.
void write_script(const std::string& path, const std::string& body, mode_t mode = 0755) {
  write_file(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// A file that cannot be opened reads as an empty string, which has_zombie_children relies on for
// processes that vanish while it looks.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Changes the current folder for one test and goes back.
class ScopedCwd {
 public:
  // The old folder is stored before the change. The current folder belongs to the whole process,
  // so tests using this must not overlap within it.
  explicit ScopedCwd(const std::string& folder) : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~ScopedCwd() { std::filesystem::current_path(old_); }

 private:
  std::filesystem::path old_;
};

TEST(ChildProcess, LookupWalksPathInOrder) {
  TempDir dir;
  for (const char* sub : {"a", "b", "c", "cwd"}) std::filesystem::create_directory(dir / sub);
  write_script(dir / "a/plain", "", 0644);    // not executable
  std::filesystem::create_directory(dir / "a/folder");  // not a file
  write_script(dir / "b/plain", "");
  write_script(dir / "b/folder", "");
  write_script(dir / "c/target", "");
  std::filesystem::create_symlink(dir / "c/target", dir / "b/linked");
  write_script(dir / "cwd/here", "");
  // Declared after dir and so destroyed before it: the process has left the folder by the time dir
  // is destroyed.
  ScopedCwd cwd(dir / "cwd");

  const std::string a = dir / "a", b = dir / "b";
  // The two expected results differ only for "plain": a/plain lacks the execute bit, so the
  // program lookup moves on to b while the regular-file lookup stops at a.
  struct Case {
    std::string name, path;
    std::optional<std::string> program, regular;
  } cases[] = {
      {"plain", a + ":" + b, b + "/plain", a + "/plain"},
      {"folder", a + ":" + b, b + "/folder", b + "/folder"},
      {"linked", a + ":" + b, b + "/linked", b + "/linked"},
      {"here", a + "::" + b, "./here", "./here"},  // empty entry: the current folder
      {"here", ":" + a, "./here", "./here"},
      {"here", a + ":", "./here", "./here"},
      {"here", a + ":" + b, std::nullopt, std::nullopt},
      {"missing", a + ":" + b, std::nullopt, std::nullopt},
      {"b/plain", dir.path(), std::nullopt, std::nullopt},  // a slash is never looked up
      {"", a, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " on " + c.path);
    EXPECT_EQ(find_program_on_path(c.name, c.path), c.program);
    EXPECT_EQ(find_regular_file_on_path(c.name, c.path), c.regular);
  }
}

TEST(ChildProcess, ArgumentsAndEnvironmentPassExactlyWithoutShell) {
  TempDir dir;
  write_script(dir / "record",
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$OUT_DIR/argv\"\n"
               "env | sort > \"$OUT_DIR/env\"\n"
               "pwd > \"$OUT_DIR/pwd\"\n"
               "cat > \"$OUT_DIR/stdin\"\n");
  std::filesystem::create_directory(dir / "work");
  ChildSpec spec;
  spec.program = "record";
  // Spaces, a variable, a semicolon, backquotes and an empty argument would each come out changed
  // if a shell parsed the command line.
  spec.arguments = {"-q", "two words", "$HOME; rm -rf x", "`id`", ""};
  spec.environment = {"OUT_DIR=" + dir.path(), "ONLY_THIS=1"};
  spec.search_path = dir.path();
  spec.working_folder = dir / "work";
  auto child = start_child(spec);
  ASSERT_TRUE(child.has_value()) << child.error().message;
  ChildPoll done = wait_for_child(child->pid);
  EXPECT_EQ(done.state, ChildState::Finished);
  EXPECT_EQ(done.exit_status, 0);
  // The last argument is empty and still prints its own newline, hence the two newlines at the
  // end.
  EXPECT_EQ(slurp(dir / "argv"), "-q\ntwo words\n$HOME; rm -rf x\n`id`\n\n");
  // sh adds PWD, SHLVL and _ of its own; nothing else of the test's environment.
  std::string env = slurp(dir / "env");
  EXPECT_NE(env.find("ONLY_THIS=1\n"), std::string::npos);
  EXPECT_EQ(env.find("HOME="), std::string::npos) << env;
  EXPECT_EQ(env.find("PATH="), std::string::npos) << env;
  EXPECT_EQ(slurp(dir / "pwd"), (dir / "work") + "\n");
  EXPECT_EQ(slurp(dir / "stdin"), "");  // /dev/null, never the terminal
}

TEST(ChildProcess, RelativeEntryResolvesAgainstCallersFolderNotChilds) {
  TempDir dir;
  std::filesystem::create_directory(dir / "elsewhere");
  write_script(dir / "tool", "echo ran > \"$OUT\"\n");
  write_script(dir / "elsewhere/tool", "echo wrong > \"$OUT\"\n");
  ScopedCwd cwd(dir.path());
  ChildSpec spec;
  spec.program = "tool";
  spec.environment = {"OUT=" + (dir / "out")};
  // An empty search path is a single empty entry, so the lookup finds "./tool" in the caller's
  // folder. Resolved after the child's change of folder, the same text would run elsewhere/tool
  // and write "wrong".
  spec.search_path = "";
  spec.working_folder = dir / "elsewhere";
  auto child = start_child(spec);
  ASSERT_TRUE(child.has_value()) << child.error().message;
  EXPECT_EQ(wait_for_child(child->pid).exit_status, 0);
  EXPECT_EQ(slurp(dir / "out"), "ran\n");
}

TEST(ChildProcess, CapturedOutputStopsAtTheCap) {
  TempDir dir;
  write_script(dir / "talk", "printf 'hello'; printf 'noise' >&2\n");
  write_script(dir / "flood", "yes 0123456789\n");
  // Each line of flood is 11 bytes, so a cap of 22 holds exactly two. For talk, caps 5 and 3 lie
  // on either side of the point where "hello" is cut short.
  struct Case {
    std::string program;
    std::size_t cap;
    std::string bytes;
    bool truncated;
  } cases[] = {
      {"talk", 100, "hello", false},
      {"talk", 5, "hello", false},  // ends exactly at the cap
      {"talk", 3, "hel", true},
      {"flood", 22, "0123456789\n0123456789\n", true},  // stops a child that never ends
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.cap));
    ChildSpec spec;
    spec.program = dir / c.program;
    spec.output = ChildStream::Capture;
    spec.errors = ChildStream::Discard;
    auto child = start_child(spec);
    ASSERT_TRUE(child.has_value()) << child.error().message;
    EXPECT_FALSE(child->errors.valid());
    // Reading has to come before the wait: flood stops only once read_capped has closed the
    // reading end and its next write meets a broken pipe. Waiting first would hang when the pipe
    // filled up.
    CappedOutput out = read_capped(std::move(child->output), c.cap);
    EXPECT_EQ(out.bytes, c.bytes);
    EXPECT_EQ(out.truncated, c.truncated);
    // Only the state is compared, since flood's command is ended by the broken pipe and not by a
    // normal finish.
    EXPECT_EQ(wait_for_child(child->pid).state, ChildState::Finished);
  }
}

TEST(ChildProcess, ParentDescriptorsStayOutOfTheChild) {
  TempDir dir;
  int leaky = ::open((dir / "secret").c_str(), O_WRONLY | O_CREAT, 0600);  // no O_CLOEXEC
  // Descriptors 0 to 2 are replaced in the child anyway, so a leak could only be recognised from 3
  // upward.
  ASSERT_GE(leaky, 3);
  // $$ is the pid of the script's shell, the process that was spawned, so the list shows what that
  // process holds.
  write_script(dir / "fds", "ls /proc/$$/fd > \"$OUT\"\n");
  ChildSpec spec;
  spec.program = dir / "fds";
  spec.environment = {"OUT=" + (dir / "list")};
  auto child = start_child(spec);
  ASSERT_TRUE(child.has_value());
  wait_for_child(child->pid);
  ::close(leaky);
  std::istringstream list(slurp(dir / "list"));
  std::string fd;
  std::vector<std::string> fds;
  while (list >> fd) fds.push_back(fd);
  // 0-2, the redirection of OUT, and the folder ls reads.
  for (const std::string& f : fds) EXPECT_NE(f, std::to_string(leaky)) << slurp(dir / "list");
}

TEST(ChildProcess, FailuresAreValues) {
  TempDir dir;
  write_script(dir / "noexec", "", 0644);
  ChildSpec missing;
  missing.program = "no-such-program-here";
  missing.search_path = dir.path();
  auto a = start_child(missing);
  ASSERT_FALSE(a.has_value());
  EXPECT_EQ(a.error().kind, ChildErrorKind::NotFound);
  EXPECT_NE(a.error().message.find("no-such-program-here"), std::string::npos);

  // A program with a slash skips the lookup, so the missing execute bit is reported by posix_spawn
  // as StartFailed. As a bare name the same file would be passed over and give NotFound.
  ChildSpec denied;
  denied.program = dir / "noexec";
  auto b = start_child(denied);
  ASSERT_FALSE(b.has_value());
  EXPECT_EQ(b.error().kind, ChildErrorKind::StartFailed);

  ChildSpec bad_folder;
  bad_folder.program = "/bin/true";
  bad_folder.working_folder = dir / "missing";
  // The program itself exists; it is the change of folder queued for the child that fails, and
  // posix_spawn hands that error back to the parent.
  auto c = start_child(bad_folder);
  EXPECT_FALSE(c.has_value());

  // Passed on to waitpid, -1 would mean any child, so the answer has to come from the check on the
  // pid.
  EXPECT_EQ(poll_child(-1).state, ChildState::Unknown);
  EXPECT_EQ(poll_child(::getpid()).state, ChildState::Unknown);  // not our child
}

bool has_zombie_children() {
  const std::string me = std::to_string(::getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string stat = slurp(entry.path() / "stat");
    // The line reads "pid (name) state ppid ...", and the name may itself hold spaces or brackets,
    // so the last ')' marks its end. For "42 (a) b) Z 7", skipping two characters from there
    // leaves "Z 7": state Z, parent 7.
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") return true;
  }
  return false;
}

TEST(ChildProcess, ReaperCollectsFinishedChildrenWithoutWaiting) {
  // With SIGCHLD ignored the kernel would discard finished children itself; waitpid would then
  // fail and the polls report Unknown instead of Finished.
  struct sigaction current {};
  ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &current), 0);
  EXPECT_NE(current.sa_handler, SIG_IGN);

  TempDir dir;
  // Opening a FIFO for reading blocks until someone opens it for writing, which keeps this child
  // running for as long as the test needs.
  write_script(dir / "block", "read line < \"$FIFO\"\n");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  ChildReaper reaper;
  ChildSpec blocker;
  blocker.program = dir / "block";
  blocker.environment = {"FIFO=" + (dir / "fifo")};
  auto held = start_child(blocker);
  ASSERT_TRUE(held.has_value());
  reaper.adopt(held->pid);
  for (int i = 0; i < 50; ++i) {
    ChildSpec quick;
    quick.program = "/bin/true";
    auto child = start_child(quick);
    ASSERT_TRUE(child.has_value());
    reaper.adopt(child->pid);
  }
  // Reaping never blocks: the held child still runs, and every call returns.
  wait_until([&] { return reaper.reap_finished() <= 1; });
  // 51 children were adopted; the one still counted is the script waiting on the FIFO.
  EXPECT_EQ(reaper.reap_finished(), 1u);
  // The count alone would also fall if pids were merely forgotten; the absence of zombies shows
  // that they were collected.
  EXPECT_FALSE(has_zombie_children());

  // This open waits until the script has opened its own end, so the line written next has a
  // reader. That line completes the script's read and lets it end.
  int fifo = ::open((dir / "fifo").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(::write(fifo, "go\n", 3), 3);
  ::close(fifo);
  wait_until([&] { return reaper.reap_finished() == 0; });
  EXPECT_EQ(reaper.reap_finished(), 0u);
  EXPECT_FALSE(has_zombie_children());
}

}  // namespace
}  // namespace quobra
