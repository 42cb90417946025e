// quobra run as a real program: extraction with every overwrite policy (the
// question answered on a pseudo-terminal), flat extraction, selections,
// destinations, list files, archives with hostile names, and the exit
// statuses of the command line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Args = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// QUOBRA_BINARY_DIR must be a string literal supplied by the build, because the path is formed by
// joining adjacent literals.
constexpr const char* kQuobra = QUOBRA_BINARY_DIR "/bin/quobra";
// A run has one deadline for reading its output and for waiting on its exit together, so a program
// that hangs fails its test after about a minute instead of blocking the suite.
constexpr auto kDeadline = std::chrono::seconds(60);

// The status stays -1 when the run had to be killed, which no expected exit status equals. After a
// run at a terminal err is empty, since both streams arrive in out.
struct Outcome {
  int status = -1;
  std::string out, err;
};

std::string read_text(const std::string& path) {
  Bytes bytes = testing::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Counts matches that do not overlap: the search resumes behind the last match. The part must not
// be empty, because the position would then stop moving and the loop would not end.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The child's side of a run: a private home, the working folder, the program.
[[noreturn]] void exec_quobra(const std::string& home, const std::string& cwd, const Args& args) {
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", home.c_str(), 1);
  ::setenv("SHELL", "/bin/sh", 1);
  ::unsetenv("QUOBRA_PASSWORD");
  // No display: a plain start prints its notice instead of opening the window.
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  // 120 and 121 lie outside the statuses expected in these tests, so a failed chdir or exec shows
  // up as itself. _exit is used because exit would flush buffers and run handlers inherited from
  // the test process.
  if (::chdir(cwd.c_str()) != 0) ::_exit(120);
  // The casts only satisfy execv's signature. The strings belong to args and outlive the call, as
  // a successful exec replaces the whole process.
  std::vector<char*> argv = {const_cast<char*>(kQuobra)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  // execv finds the end of the list by this null pointer.
  argv.push_back(nullptr);
  ::execv(kQuobra, argv.data());
  ::_exit(121);
}

// Waits for the child until the deadline; kills it past that.
int wait_for(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  // WNOHANG makes waitpid return 0 while the child still runs, so the loop can look at the clock
  // every 2 ms. After a kill a second, blocking waitpid collects the child and leaves no zombie.
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      // A non-fatal failure, since the fatal macros need a function that returns void. The caller
      // still gets -1 to compare.
      ADD_FAILURE() << "quobra did not end in time";
      return -1;
    }
    ::usleep(2000);
  }
  // Death by a signal is reported the way a shell does it: SIGSEGV, number 11, gives 139. A crash
  // therefore cannot pass for one of the small statuses the tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Each test gets its own temporary tree with three sibling folders: home for the program's
// settings, work as its current folder, and outside as a place that extraction must not reach. The
// helpers take names relative to work, matching the names given to the program on its command
// line.
class QuobraProgram : public ::testing::Test {
 protected:
  // home gets mode 0700 because exec_quobra also passes it as XDG_RUNTIME_DIR, which the XDG
  // specification wants closed to other users.
  void SetUp() override {
    ::mkdir(home().c_str(), 0700);
    ::mkdir(work().c_str(), 0755);
    ::mkdir(outside().c_str(), 0755);
  }
  std::string home() const { return root / "home"; }
  std::string work() const { return root / "work"; }
  std::string outside() const { return root / "outside"; }
  // Gives an absolute path, because the chdir happens in the child and the test process keeps its
  // own current folder.
  std::string at(const std::string& name) const { return work() + "/" + name; }
  // The names under a folder of the work tree (files only, or folders too),
  // sorted; none when the folder is missing.
  Args names_under(const std::string& folder, bool files_only) const {
    Args names;
    // The directory iterator would throw on a missing folder. Cases that expect nothing to be
    // written rely on getting an empty list here.
    if (!testing::exists(at(folder))) return names;
    // Cuts off the folder and its slash: for the folder "out/src", the file
    // work/out/src/docs/a.txt is listed as "docs/a.txt".
    for (auto& e : std::filesystem::recursive_directory_iterator(at(folder)))
      if (!files_only || e.is_regular_file()) names.push_back(e.path().string().substr(at(folder + "/").size()));
    // Directory iteration has no defined order, and the expected lists are compared element by
    // element.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Standard input is /dev/null, so the overwrite question is never asked.
  Outcome run(const Args& args) const {
    // Separate pipes keep the two streams apart, so a test can demand an exact text on standard
    // error whatever goes to standard output.
    int out[2], err[2];
    // EXPECT is used because ASSERT would need a function returning void.
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
      int null = ::open("/dev/null", O_RDONLY);
      ::dup2(null, 0);
      ::dup2(out[1], 1);
      ::dup2(err[1], 2);
      ::close(out[0]);
      ::close(err[0]);
      exec_quobra(home(), work(), args);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its copies of the write ends by now. If it kept them, the reads below
    // would not see the end of the output when the child exits.
    Outcome result;
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    // Both pipes are watched at once. Reading one to its end first could lock up: the child would
    // block on the other as soon as that pipe's buffer was full, and neither side would move.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_count = 2;
    while (open_count > 0 && std::chrono::steady_clock::now() < deadline) {
      // The 100 ms limit brings the loop back to its deadline check even when the child prints
      // nothing.
      if (::poll(fds, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // poll skips negative descriptors, which is how a finished stream is marked. POLLHUP has
        // to count as readable, because a pipe closed with nothing left in it may report that
        // alone, and the read is what confirms the end.
        if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n <= 0) {
          ::close(fds[i].fd);
          fds[i].fd = -1;
          --open_count;
          continue;
        }
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
    // Descriptors are still open here when the deadline ended the loop early.
    for (auto& fd : fds)
      if (fd.fd >= 0) ::close(fd.fd);
    // The same deadline is passed on, so a child still running after a timed-out loop is killed
    // rather than granted another minute.
    result.status = wait_for(pid, deadline);
    return result;
  }

  // On a pseudo-terminal: each time the screen shows one more question, the
  // next answer is typed. Returns everything the terminal showed.
  Outcome run_at_terminal(const Args& args, const std::vector<std::string>& answers) const {
    // forkpty connects the child's standard input, output and error to the terminal, so the
    // program sees a terminal to ask on and its warnings land in the same text as its progress.
    int master = -1;
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    // exec_quobra does not return, so the child cannot run on into the parent's loop.
    if (pid == 0) exec_quobra(home(), work(), args);
    Outcome result;
    auto deadline = std::chrono::steady_clock::now() + kDeadline;
    std::size_t answered = 0;
    for (;;) {
      if (std::chrono::steady_clock::now() > deadline) break;
      pollfd fd{master, POLLIN, 0};
      if (::poll(&fd, 1, 100) <= 0) continue;
      char buffer[4096];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      // On Linux a read from the master side fails with EIO, rather than returning 0, once the
      // other side is closed. Both results therefore mean the end.
      if (n <= 0) break;  // the child closed the terminal
      // The terminal's default settings turn "\n" into "\r\n" on output and echo the typed
      // answers, so checks on this text should leave line ends out.
      result.out.append(buffer, static_cast<std::size_t>(n));
      // The count runs over all text so far because a question may arrive split between two reads.
      // With one answer given, answered is 1 and the next is typed when a second question makes
      // the count 2. A question beyond the last answer gets no reply, and the run then lasts until
      // the deadline.
      if (answered < answers.size() && count_of(result.out, "[S]kip all: ") > answered) {
        std::string line = answers[answered++] + "\n";
        (void)!::write(master, line.data(), line.size());
      }
    }
    ::close(master);
    result.status = wait_for(pid, deadline);
    return result;
  }

  // Makes an archive of files below the working folder, names relative to it.
  void make_archive(const std::string& archive, const Args& names, const Args& options = {}) const {
    // Options go before the archive name. One that takes its value from the next argument, such as
    // -x sub, must be passed together with that value, or it would swallow the archive name.
    Args args = {"a", "-m1", "-q"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(archive);
    args.insert(args.end(), names.begin(), names.end());
    Outcome made = run(args);
    // A failed ASSERT leaves this helper but not the calling test, which carries on with its next
    // statement.
    ASSERT_EQ(made.status, 0) << made.err;
  }

  // The same files as a .qob, as a ZIP made by zip and as a TAR made by
  // tar, entries in the order given; the archives' names.
  Args make_every_kind(const Args& names) const {
    // Names are wrapped in single quotes for the shell, so blanks are fine but a name containing a
    // single quote would break the command.
    std::string list;
    for (const auto& name : names) list += " '" + name + "'";
    const std::string here = "cd '" + work() + "' && ";
    // system returns the wait status of the shell, which is 0 when both the cd and the archiver
    // succeeded.
    EXPECT_EQ(std::system((here + "zip -q arc.zip" + list).c_str()), 0) << "zip is the oracle";
    EXPECT_EQ(std::system((here + "tar -cf arc.tar" + list).c_str()), 0) << "tar is the oracle";
    make_archive("arc.qob", names);
    return {"arc.qob", "arc.zip", "arc.tar"};
  }

  // Creates the parent folders first. For "src/sub/b.txt" it makes work/src and then work/src/sub;
  // folders already there make mkdir fail with EEXIST, which is ignored.
  void write(const std::string& name, const std::string& text) const {
    std::string path = at(name);
    // The search starts behind the slash that follows work, as the folders up to there were made
    // by SetUp.
    for (std::size_t slash = path.find('/', work().size() + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1))
      ::mkdir(path.substr(0, slash).c_str(), 0755);
    testing::write_file(path, text);
  }

  TempDir root;
};

// A native stored archive written byte by byte, so that any name can be put
// into it. Type 1 is a file, 2 a folder.
struct RawEntry {
  std::uint8_t type;
  std::string name;
  // Written for files alone: a folder record ends after its mode.
  std::string data;
  std::uint64_t mtime = 1000000000;
  std::uint32_t mode = 0644;
};

// The 12 header bytes are the signature, version 3 at byte 8 and engine 0, stored, at byte 10. A
// file "ok.txt" holding "ok" then takes 1 type byte, 2 for the name length, 6 for the name, 8 for
// the time, 4 for the mode, 8 for the size, 2 of data and 4 of CRC, 35 in all.
void write_raw_archive(const std::string& path, const std::vector<RawEntry>& entries) {
  Bytes b = {0x89, 'Q', 'O', 'B', 0x0D, 0x0A, 0x1A, 0x0A, 3, 0, 0, 0};
  for (const auto& e : entries) {
    b.push_back(e.type);
    // The length field has 16 bits, so a name must stay below 65,536 bytes or the record would no
    // longer fit its length.
    put_le<std::uint16_t>(b, static_cast<std::uint16_t>(e.name.size()));
    b.insert(b.end(), e.name.begin(), e.name.end());
    put_le<std::uint64_t>(b, e.mtime);
    put_le<std::uint32_t>(b, e.mode);
    if (e.type == 1) {
      put_le<std::uint64_t>(b, e.data.size());
      // The CRC is correct for the data, so whatever the program objects to in these archives is
      // the name and not damage.
      Bytes data(e.data.begin(), e.data.end());
      b.insert(b.end(), data.begin(), data.end());
      put_le<std::uint32_t>(b, crc32_of(data));
    }
  }
  // Type 0 ends the records and is followed by their number, folders included.
  b.push_back(0);
  put_le<std::uint64_t>(b, entries.size());
  testing::write_file(path, b);
}

TEST_F(QuobraProgram, OverwritePoliciesAlikeForEveryKindOfArchive) {
  write("src/a.txt", "new a");
  write("src/sub/b.txt", "new b");
  const Args archives = make_every_kind({"src/a.txt", "src/sub/b.txt"});
  struct Case {
    Args options;
    std::string a_txt;      // what out/src/a.txt holds afterwards
    bool renamed;           // "a (1).txt" written beside it
    int status;
    // The whole of standard error, compared exactly, so an unexpected extra message fails the case
    // even if the status is right.
    std::string warning;
  };
  // The warning names the entry as it is stored in the archive, without the destination in front.
  const std::string skipped = "WARNING: 'src/a.txt': already exists (skipped)\n";
  const std::vector<Case> cases = {
      {{"-o+"}, "new a", false, 0, ""},
      {{"-o"}, "new a", false, 0, ""},
      {{"-y"}, "new a", false, 0, ""},
      {{"-o-"}, "old a", false, 1, skipped},
      {{"-n"}, "old a", false, 1, skipped},
      {{"-n", "src/a.txt", "src/sub/b.txt"}, "old a", false, 1, skipped},  // a named file left alone still matched
      {{"-or"}, "old a", true, 0, ""},
      {{}, "old a", false, 1, skipped},  // no terminal to ask on
  };
  for (const auto& archive : archives) {
    for (const auto& c : cases) {
      SCOPED_TRACE(archive + " " + ::testing::PrintToString(c.options));
      std::filesystem::remove_all(at("out"));
      write("out/src/a.txt", "old a");
      Args args = {"x", archive, "-d", "out"};
      args.insert(args.end(), c.options.begin(), c.options.end());
      Outcome r = run(args);
      EXPECT_EQ(r.status, c.status) << r.err;
      EXPECT_EQ(r.err, c.warning);
      EXPECT_EQ(read_text(at("out/src/a.txt")), c.a_txt);
      EXPECT_EQ(read_text(at("out/src/sub/b.txt")), "new b");
      // Renaming keeps the old file untouched and writes the new content under the first free
      // number, hence both files are read.
      EXPECT_EQ(testing::exists(at("out/src/a (1).txt")), c.renamed);
      if (c.renamed) {
        EXPECT_EQ(read_text(at("out/src/a (1).txt")), "new a");
      }
      EXPECT_NE(r.out.find("Extracting  out/src/sub/b.txt   OK\n"), std::string::npos) << r.out;
      // The closing line is expected even in the cases that end with status 1, where a file was
      // skipped.
      EXPECT_NE(r.out.find("\nDone. "), std::string::npos) << r.out;
    }
  }
}

// Extraction goes straight into the working folder over files that hold "old", so each of the
// three files raises the question unless an earlier answer settled it.
TEST_F(QuobraProgram, TheQuestionOnATerminalAlikeForEveryKindOfArchive) {
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) write(std::string("src/") + n, std::string("new ") + n);
  const Args archives = make_every_kind({"src/a.txt", "src/b.txt", "src/c.txt"});
  std::filesystem::remove_all(at("src"));
  struct Case {
    // Typed in this order, one for each question, including a question repeated after an unclear
    // answer.
    std::vector<std::string> answers;
    int status;
    std::vector<std::size_t> asked;  // how often about a.txt, b.txt, c.txt
    std::vector<std::string> left;   // what a.txt, b.txt, c.txt hold afterwards
  };
  // In the first case "maybe" makes the program ask about a.txt again, " YES " is accepted despite
  // its blanks and capitals, and s at b.txt also settles c.txt. That gives 2, 1 and 0 questions,
  // and status 1 because files were left alone.
  const Case cases[] = {
      // An unclear answer asks again; y replaces one file; s leaves this one
      // and every later one without asking.
      {{"maybe", " YES ", "s"}, 1, {2, 1, 0}, {"new a.txt", "old", "old"}},
      // a at the first question replaces everything without asking again.
      {{"a"}, 0, {1, 0, 0}, {"new a.txt", "new b.txt", "new c.txt"}},
      // An empty line is no; n leaves one file and asks about the next.
      {{"", "n", "y"}, 1, {1, 1, 1}, {"old", "old", "new c.txt"}},
  };
  for (const auto& archive : archives) {
    for (const auto& c : cases) {
      SCOPED_TRACE(archive + " " + ::testing::PrintToString(c.answers));
      std::filesystem::remove_all(at("src"));
      for (const char* n : {"a.txt", "b.txt", "c.txt"}) write(std::string("src/") + n, "old");
      // Without a destination the paths in the question start with "./".
      Outcome r = run_at_terminal({"x", archive}, c.answers);
      EXPECT_EQ(r.status, c.status) << r.out;
      const char* names[] = {"a.txt", "b.txt", "c.txt"};
      for (std::size_t i = 0; i < 3; ++i) {
        const std::string name = std::string("src/") + names[i];
        // Counting the complete question, path included, shows which file was asked about as well
        // as how often.
        EXPECT_EQ(count_of(r.out, "'./" + name + "' already exists. Overwrite? [Y]es, [N]o, [A]ll, [S]kip all: "),
                  c.asked[i])
            << r.out;
        EXPECT_EQ(read_text(at(name)), c.left[i]);
        // Every file left alone is named once, as a warning.
        EXPECT_EQ(count_of(r.out, "WARNING: '" + name + "': already exists (skipped)"), c.left[i] == "old" ? 1u : 0u)
            << r.out;
      }
    }
  }
}

// Three entries share the name r.txt once their folders are dropped, so they collide with each
// other rather than with files that were there before. The expected contents depend on the archive
// holding x, y and z in that order.
TEST_F(QuobraProgram, FlatExtractionAndCollisions) {
  write("src/x/r.txt", "from x");
  write("src/y/r.txt", "from y");
  write("src/z/r.txt", "from z");
  write("src/notes", "plain");
  make_archive("arc.qob", {"src"});

  // With renaming, x takes r.txt, y becomes "r (1).txt" and z "r (2).txt".
  Outcome r = run({"e", "arc.qob", "-or", "flat/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::list_folder(at("flat")), (Args{"notes", "r (1).txt", "r (2).txt", "r.txt"}));  // no folders
  EXPECT_EQ(read_text(at("flat/r.txt")), "from x");
  EXPECT_EQ(read_text(at("flat/r (2).txt")), "from z");

  // With -o- the first entry wins, and both later ones are reported under their full archive
  // names, which tells them apart.
  r = run({"e", "arc.qob", "-o-", "-d", "flat2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "WARNING: 'src/y/r.txt': already exists (skipped)\nWARNING: 'src/z/r.txt': already exists (skipped)\n");
  EXPECT_EQ(read_text(at("flat2/r.txt")), "from x");

  // With -o+ each later entry replaces the one before, so the content of z remains and nothing is
  // reported.
  r = run({"e", "arc.qob", "-o+", "-d", "flat3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(at("flat3/r.txt")), "from z");
}

// Each file holds its own name as content, and the cases compare which files come out below
// out/src.
TEST_F(QuobraProgram, SelectionsAndExcludes) {
  for (const char* n : {"docs/a.txt", "docs/b.log", "docs/deep/c.txt", "docs/deep/d.log", "other/e.txt", "f.txt"})
    write(std::string("src/") + n, n);
  make_archive("arc.qob", {"src"});
  struct Case {
    Args selection;
    Args written;  // below out/src
    int status;
  };
  // The exclude pattern works both joined to -x and as the next argument. A pattern without a
  // slash is tried on the last part of a path, so "[cf].txt" finds docs/deep/c.txt as well as
  // f.txt, while "src/docs" takes the whole folder.
  const std::vector<Case> cases = {
      {{"-x*.log"}, {"docs/a.txt", "docs/deep/c.txt", "f.txt", "other/e.txt"}, 0},
      {{"-x", "src/docs/deep", "src/docs"}, {"docs/a.txt", "docs/b.log"}, 0},
      {{"-x", "deep", "src/docs"}, {"docs/a.txt", "docs/b.log", "docs/deep/c.txt", "docs/deep/d.log"}, 0},  // the folder record only
      {{"SRC\\DOCS\\deep"}, {"docs/deep/c.txt", "docs/deep/d.log"}, 0},  // folder prefixes ignore ASCII case
      {{"*.txt", "-xsrc/docs"}, {"f.txt", "other/e.txt"}, 0},
      {{"[cf].txt"}, {"docs/deep/c.txt", "f.txt"}, 0},
      {{"-x", "*", "f.txt"}, {}, 10},  // the exclude wins over the name
      {{"nothing"}, {}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.selection));
    // A file left by the previous case would be listed as if this one had written it.
    std::filesystem::remove_all(at("out"));
    Args args = {"x", "-q", "arc.qob", "-d", "out"};
    args.insert(args.end(), c.selection.begin(), c.selection.end());
    Outcome r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");  // quiet
    EXPECT_EQ(names_under("out/src", true), c.written);
    // Status 10 means that nothing was selected, and it comes with its own message even under -q.
    if (c.status == 10) {
      EXPECT_EQ(r.err, "ERROR: No files in the archive match the given names.\n");
    }
  }
}

// Native and ZIP archives select with the same matcher: '?' is one
// character however many bytes it takes, '*' crosses folders and leading dots.
TEST_F(QuobraProgram, OneSelectionRuleForNativeAndZip) {
  write("src/r\u00E9sum\u00E9.txt", "cv");
  write("src/deep/.hidden.txt", "h");
  write("src/plain.md", "p");
  make_archive("n.qob", {"src"});
  ASSERT_EQ(std::system(("cd '" + work() + "' && zip -qr z.zip src").c_str()), 0);
  struct Case {
    Args patterns;
    Args written;
  };
  const std::vector<Case> cases = {
      {{"r?sum?.txt"}, {"r\u00E9sum\u00E9.txt"}},
      {{"src/*.txt"}, {"deep/.hidden.txt", "r\u00E9sum\u00E9.txt"}},
      {{"*.[m]d"}, {"plain.md"}},
      {{"src/[!p]*"}, {"deep/.hidden.txt", "r\u00E9sum\u00E9.txt"}},
      {{"?.md"}, {}},
  };
  for (const char* archive : {"n.qob", "z.zip"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(archive) + " " + ::testing::PrintToString(c.patterns));
      std::filesystem::remove_all(at("out"));
      Args args = {"x", "-q", archive, "-d", "out"};
      args.insert(args.end(), c.patterns.begin(), c.patterns.end());
      Outcome r = run(args);
      // A case that expects no files must end with status 10, the status for an empty selection.
      EXPECT_EQ(r.status, c.written.empty() ? 10 : 0) << r.err;
      EXPECT_EQ(names_under("out/src", true), c.written);
    }
  }
}

// Every case adds with one path option, extracts the result and lists what appears, so the stored
// names are checked through the program itself.
TEST_F(QuobraProgram, PathModesOfAnAdd) {
  write("tree/docs/a.txt", "a");
  write("tree/docs/sub/b.txt", "b");
  write("tree/single.txt", "s");
  struct Case {
    Args options;
    Args names;
    Args written;  // files and folders below out, sorted
  };
  // With this absolute path -ep keeps the last folder, giving docs/a.txt, while -ep1 drops that
  // too and gives a.txt and sub/b.txt.
  const std::string docs = at("tree/docs");
  const std::vector<Case> cases = {
      {{}, {"tree/docs"}, {"tree", "tree/docs", "tree/docs/a.txt", "tree/docs/sub", "tree/docs/sub/b.txt"}},
      {{"-ep"}, {docs}, {"docs", "docs/a.txt", "docs/sub", "docs/sub/b.txt"}},
      {{"-j"}, {"./tree/single.txt"}, {"single.txt"}},
      {{"-ep1"}, {docs, "tree/single.txt"}, {"a.txt", "single.txt", "sub", "sub/b.txt"}},
      {{}, {"tree/docs/../single.txt"}, {"tree", "tree/docs", "tree/docs/single.txt"}},  // ".." is left out of the name
      {{"-x", "sub"}, {"tree/d*"}, {"tree", "tree/docs", "tree/docs/a.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.options) + ::testing::PrintToString(c.names));
    std::filesystem::remove_all(at("out"));
    // Each case has to start without an archive of this name, so that its contents come from this
    // add alone.
    std::filesystem::remove(at("p.qob"));
    make_archive("p.qob", c.names, c.options);
    Outcome r = run({"x", "-q", "p.qob", "out/"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Folders are listed too, which shows that excluding sub removes the folder as well as the
    // file in it.
    EXPECT_EQ(names_under("out", false), c.written);
  }
}

// A wildcard may reach names that are not UTF-8, which no argument can be:
// each is skipped with a warning, and the rest extracts whole.
TEST_F(QuobraProgram, AWildcardSkipsNamesThatAreNotUnicode) {
  write("odd/ok.txt", "ok");
  // The literal is split because a hex escape takes in every hex digit that follows: "\xff1" would
  // be read as one escape, not as the byte 0xFF and a "1".
  write("odd/bad\xff" "1", "one");
  write("odd/bad\xfe" "2", "two");
  // No shell is involved, so the '*' reaches the program as it stands and is expanded there.
  Outcome added = run({"a", "-m1", "w.qob", "odd/*"});
  EXPECT_EQ(added.status, 1) << added.err;
  // The warning names the folder and not the file, so the two skipped files give the same line
  // twice.
  EXPECT_EQ(count_of(added.err, "WARNING: Skipping non-Unicode file name in 'odd'\n"), 2u) << added.err;
  Outcome r = run({"x", "-q", "w.qob", "out/"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(names_under("out", false), (Args{"odd", "odd/ok.txt"}));
}

TEST_F(QuobraProgram, Destinations) {
  write("src/a.txt", "a");
  make_archive("arc.qob", {"src/a.txt"});
  write("plainfile", "not a folder");

  Outcome r = run({"x", "arc.qob", "new/deeper/"});  // a trailing '/' names the destination, created after opening
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(at("new/deeper/src/a.txt")), "a");
  EXPECT_NE(r.out.find("Extracting  new/deeper/src/a.txt   OK\n"), std::string::npos) << r.out;

  r = run({"x", "arc.qob", "-d", "viaopt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(testing::exists(at("viaopt/src/a.txt")));

  // An existing regular file is refused with status 2 as a destination.
  r = run({"x", "arc.qob", "-d", "plainfile"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "ERROR: Destination 'plainfile' is not a folder.\n");

  // The option and the trailing-slash form both name a destination. Giving both is a usage error,
  // status 7, found before either folder is made.
  r = run({"x", "-d", "one", "arc.qob", "two/"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, "ERROR: More than one destination directory specified.\n");
  EXPECT_FALSE(testing::exists(at("one")));

  r = run({"x", "missing.qob", "-d", "never"});  // nothing is created before the archive opens
  EXPECT_NE(r.status, 0);
  EXPECT_FALSE(testing::exists(at("never")));
}

TEST_F(QuobraProgram, ListFilesWithMissingAndEmptyLines) {
  write("src/a.txt", "a");
  write("src/b.txt", "b");
  // The list starts with a UTF-8 byte order mark and mixes CRLF and LF line ends, empty lines,
  // blanks around a name and quotes. What must remain is src/a.txt, src/b.txt and src/gone.txt.
  write("add.lst", "\xEF\xBB\xBFsrc/a.txt\r\n\r\n  \"src/b.txt\"  \n\nsrc/gone.txt\n");
  Outcome r = run({"a", "-m1", "-q", "arc.qob", "@add.lst"});
  EXPECT_EQ(r.status, 1);  // one name of the list is missing
  EXPECT_EQ(r.err, "WARNING: Cannot find 'src/gone.txt'\n");

  // When extracting, a listed name that matches nothing does not change the status as long as
  // another one matches, unlike a missing file when adding.
  write("get.lst", "\n\nsrc/b.txt\n   \nnot/in/archive\n");
  r = run({"x", "-q", "arc.qob", "@get.lst", "-d", "out"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(testing::list_folder(at("out/src")), Args{"b.txt"});

  // A list file that cannot be read counts as a usage error, status 7, and the system's reason is
  // part of the message.
  r = run({"x", "arc.qob", "@nothere.lst"});
  EXPECT_EQ(r.status, 7);
  EXPECT_EQ(r.err, "ERROR: Cannot read list file 'nothere.lst': No such file or directory\n");
}

// Each case extracts one crafted archive into dest, which already contains a symbolic link to the
// folder outside. Afterwards the messages must match, the harmless entries must exist, and nothing
// may have appeared outside dest or through the link.
TEST_F(QuobraProgram, HostileNamesNeverLeaveTheDestination) {
  const std::string outside_dir = outside();
  ::mkdir(at("dest").c_str(), 0755);
  ::symlink(outside_dir.c_str(), at("dest/link").c_str());
  struct Case {
    std::vector<RawEntry> entries;
    Args options;
    int status;
    Args warnings;          // each printed as "WARNING: {}\n", in order
    Args files;             // regular files that must exist below dest afterwards
  };
  // The length is given because a plain C string would end at the NUL. The 9 bytes are "a/b", the
  // NUL and "c.txt".
  const std::string nul_name("a/b\0c.txt", 9);
  // Unusual names are not all refused. A leading slash is dropped and backslashes separate
  // folders, so both kinds land below dest; ".." and empty names are skipped with a warning.
  // Existing links are refused under -o+ as under -or, whereas a file that meets a folder of its
  // name fails under -o+ and becomes "both (1)" under -or.
  const std::vector<Case> cases = {
      {{{1, "../evil.txt", "x"}, {1, "ok.txt", "ok"}}, {},
       1, {"Skipping unsafe entry '../evil.txt': path traversal ('..')"}, {"ok.txt"}},
      {{{1, "deep/../../evil.txt", "x"}}, {}, 1, {"Skipping unsafe entry 'deep/../../evil.txt': path traversal ('..')"}, {}},
      {{{1, "sub\\..\\..\\evil.txt", "x"}}, {}, 1,
       {"Skipping unsafe entry 'sub\\..\\..\\evil.txt': path traversal ('..')"}, {}},
      {{{1, outside_dir + "/abs.txt", "x"}}, {}, 0, {}, {outside_dir.substr(1) + "/abs.txt"}},  // lands below dest
      // The warning shows the NUL as U+FFFD: no control byte reaches the terminal.
      {{{1, nul_name, "x"}}, {}, 1, {"Skipping unsafe entry 'a/b\xEF\xBF\xBD" "c.txt': invalid file name 'b\xEF\xBF\xBD" "c.txt'"}, {}},
      {{{1, "win\\dir\\file.txt", "x"}}, {}, 0, {}, {"win/dir/file.txt"}},
      {{{1, "/", "x"}, {2, ".", ""}}, {}, 1,
       {"Skipping unsafe entry '/': empty name", "Skipping unsafe entry '.': empty name"}, {}},
      {{{1, "link/evil.txt", "x"}, {2, "link/made", ""}, {1, "link", "x"}}, {"-o+"}, 1,
       {"'link/evil.txt': './dest/link' is a symbolic link", "Skipping 'link/made': './dest/link' is a symbolic link",
        "'link': './dest/link' is a symbolic link"},
       {}},
      {{{1, "link/evil.txt", "x"}}, {"-or"}, 1, {"'link/evil.txt': './dest/link' is a symbolic link"}, {}},
      {{{2, "both", ""}, {1, "both", "x"}}, {"-o+"}, 1,
       {"'both': cannot replace existing file: a folder with that name exists"}, {}},
      {{{2, "both", ""}, {1, "both", "x"}}, {"-or"}, 0, {}, {"both (1)"}},
      {{{1, "f", "file"}, {1, "f/inner", "x"}}, {"-o+"}, 1,
       {"'f/inner': cannot create folder './dest/f': Not a directory"}, {"f"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries.front().name);
    // The link stays in place because the cases that extract through it need it.
    for (auto& e : std::filesystem::directory_iterator(at("dest")))
      if (e.path().filename() != "link") std::filesystem::remove_all(e.path());
    write_raw_archive(at("bad.qob"), c.entries);
    // The "./dest/" given here is why the expected warnings show paths such as './dest/link'.
    Args args = {"x", "-q", "bad.qob", "./dest/"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Outcome r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string expected;
    for (const auto& w : c.warnings) expected += "WARNING: " + w + "\n";
    EXPECT_EQ(r.err, expected);
    for (const auto& f : c.files) EXPECT_TRUE(std::filesystem::is_regular_file(at("dest/" + f))) << f;
    EXPECT_TRUE(testing::list_folder(outside_dir).empty());
    // From dest, "../evil.txt" would land in work and a path climbing one step more in the root
    // folder, so both places are checked.
    EXPECT_FALSE(testing::exists(root / "evil.txt"));
    EXPECT_FALSE(testing::exists(at("evil.txt")));
    // lstat examines the link itself; stat would follow it to the outside folder and could not
    // tell whether the link had been replaced.
    struct stat st {};
    EXPECT_EQ(::lstat(at("dest/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // the link itself is never replaced
  }
}

TEST_F(QuobraProgram, TimesAndModes) {
  // The third entry's time has just the top bit set, which is negative as a signed 64-bit number.
  // The folder records stand before their files, the order in which writing a file would disturb a
  // folder time set too early.
  write_raw_archive(at("t.qob"), {
                                     {2, "dir", "", 1000000000, 0755},
                                     {1, "dir/a.txt", "a", 1100000000, 0},
                                     {1, "dir/late.txt", "b", 0x8000000000000000ull, 0640},
                                     {2, "dir/sub", "", 1200000000, 0755},
                                     {1, "dir/sub/c.txt", "c", 1300000000, 04755},
                                 });
  Outcome r = run({"x", "-q", "t.qob", "-d", "out"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat st {};
  auto mtime = [&](const std::string& name) {
    EXPECT_EQ(::stat(at(name).c_str(), &st), 0) << name;
    return st.st_mtime;
  };
  auto mode = [&](const std::string& name) {
    ::stat(at(name).c_str(), &st);
    // Keeps the permission bits and the set-user-ID, set-group-ID and sticky bits, and drops the
    // file type.
    return st.st_mode & 07777;
  };
  // Folder times are set after all files, so writing them changes nothing.
  EXPECT_EQ(mtime("out/dir"), 1000000000);
  EXPECT_EQ(mtime("out/dir/sub"), 1200000000);
  EXPECT_EQ(mtime("out/dir/a.txt"), 1100000000);
  // The limit lies above every valid time in this archive, the latest being 1300000000, so passing
  // it means the clock set the time.
  EXPECT_GT(mtime("out/dir/late.txt"), 1600000000);  // a negative time leaves the time of creation
  EXPECT_EQ(mode("out/dir/a.txt"), 0400u);          // the owner can always read
  // The comparison is limited to the owner's bits of 0640.
  EXPECT_EQ(mode("out/dir/late.txt") & 0700u, 0600u);
  EXPECT_EQ(mode("out/dir/sub/c.txt") & 07000u, 0u);  // no set-user-ID bit from an archive
}

TEST_F(QuobraProgram, ExitStatusesOfTheCommandLine) {
  struct Case {
    Args args;
    int status;
    // Compared as a prefix. An empty one matches any text, so the -h and -V rows check the status
    // alone.
    std::string err_start;
  };
  // The row without arguments reaches the usage notice because exec_quobra removed both display
  // variables. In the last row the invalid byte 0xFF is shown as U+FFFD in the message.
  const std::vector<Case> cases = {
      {{"-h"}, 0, ""},
      {{"-V"}, 0, ""},
      {{"zz", "a.qob"}, 7, "ERROR: Unknown command 'zz'. Valid commands: a, x, e, l, v, lb, t, d, p.\n"},
      {{"x", "-bogus", "a.qob"}, 7, "ERROR: Unknown option '-bogus'. Use 'quobra -help' to see all options.\n"},
      {{"a", "o", "missing-file"}, 10, "WARNING: Cannot find 'missing-file'\n"},
      {{}, 7, "(No graphical display available - showing the command-line usage.)\n"},
      {{"x", "a.qob", "bad\xFF"}, 7, "ERROR: The argument 'bad\xEF\xBF\xBD' is not valid UTF-8 text.\n"},
  };
  for (const auto& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << ::testing::PrintToString(c.args) << r.err;
    EXPECT_TRUE(r.err.starts_with(c.err_start)) << r.err;
  }
  Outcome help = run({"-help"});
  EXPECT_TRUE(help.out.starts_with("\nquobra - fast archiver for the .qob format\n"));
  // The 15 characters include the blank after the number, so 1.13.10 cannot match a longer number
  // such as 1.13.101. The text has to follow the program's version.
  EXPECT_EQ(run({"--version"}).out.substr(0, 15), "quobra 1.13.10 ");
}

}  // namespace
}  // namespace quobra
