// The quobra program with passwords and legal statements: round trips under
// QUOBRA_PASSWORD, generated passwords, what must never be printed, the exit
// statuses, and the console questions on a real pseudo-terminal.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "crypto/password_source.h"
#include "job/command_error.h"
#include "qob_format/archive_format.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Env = std::map<std::string, std::optional<std::string>>;

// QUOBRA_BINARY_DIR is a macro that must be defined when this test is compiled.
std::string quobra_program() { return std::string(QUOBRA_BINARY_DIR) + "/bin/quobra"; }

// Counts matches that do not overlap, since the search resumes behind each hit. The part must not
// be empty, or the search would never advance.
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Searches raw bytes, so NUL bytes in an archive do not end the search early.
bool file_contains(const std::string& path, std::string_view needle) {
  const Bytes bytes = testing::read_file(path);
  return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// A home of its own for every test: the program's start-up writes into the
// user's shell file and reads the settings, and must touch neither of ours.
class QuobraProgram : public ::testing::Test {
 protected:
  // A variable without a value is removed from the child's environment. The locale variables are
  // fixed so that messages come out in the language the tests compare with, and QUOBRA_PASSWORD is
  // removed so that a value set in the tester's own shell cannot answer for a test that gives
  // none.
  void SetUp() override {
    fs::create_directories(dir_ / "home");
    base_env_ = {{"HOME", dir_ / "home"},
                 {"XDG_CONFIG_HOME", dir_ / "home/.config"},
                 {"XDG_DATA_HOME", dir_ / "home/.local/share"},
                 {"XDG_CACHE_HOME", dir_ / "home/.cache"},
                 {"XDG_STATE_HOME", dir_ / "home/.local/state"},
                 {"XDG_RUNTIME_DIR", dir_ / "home"},
                 {"SHELL", dir_ / "home/sh"},
                 {"LANG", "C"},
                 {"LC_ALL", std::nullopt},
                 {"LC_MESSAGES", std::nullopt},
                 {"LANGUAGE", std::nullopt},
                 {"QUOBRA_PASSWORD", std::nullopt}};
    make_tree();
  }

  // Gives four entries: tree/, tree/a.txt, tree/sub/ and tree/sub/b.bin. The tests rely on that
  // count and on these names.
  void make_tree() {
    fs::create_directories(dir_ / "tree/sub");
    testing::write_file(dir_ / "tree/a.txt", "plain words in a file\n");
    // The fixed seed makes the noise the same in every run. Being noise, it hardly compresses,
    // which the volume test needs to fill more than one volume.
    std::mt19937 gen(7);
    Bytes noise(100000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(gen());
    testing::write_file(dir_ / "tree/sub/b.bin", noise);
  }

  // Called in the child after the fork, so the test process keeps its own environment. The extra
  // settings are applied last and win over the base ones.
  void apply_env(const Env& extra) {
    for (const Env* env : {static_cast<const Env*>(&base_env_), &extra})
      for (const auto& [name, value] : *env) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
      }
  }

  // The returned pointers lead into the strings of args, so args must stay alive and unchanged
  // until execv. The program's own path is inserted in front, so call this once per argument list.
  std::vector<char*> argv_of(std::vector<std::string>& args) {
    args.insert(args.begin(), quobra_program());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    // execv needs a null pointer to find the end of the list.
    argv.push_back(nullptr);
    return argv;
  }

  struct Run {
    int status = -1;  // -1 when the program did not exit by itself
    std::string out, err;
  };

  // Runs quobra in the test folder with standard input from `input` (none:
  // /dev/null). A program still running after a minute is killed.
  Run run(std::vector<std::string> args, const Env& env = {}, std::optional<std::string> input = std::nullopt) {
    // Each run reuses these three files. Outputs are truncated when opened, so a result never
    // holds text of an earlier run.
    const std::string in_path = dir_ / "stdin", out_path = dir_ / "stdout", err_path = dir_ / "stderr";
    if (input) testing::write_file(in_path, *input);
    // Built before the fork, so the child has it ready for execv.
    std::vector<char*> argv = argv_of(args);
    pid_t pid = ::fork();
    if (pid == 0) {
      apply_env(env);
      int in = ::open(input ? in_path.c_str() : "/dev/null", O_RDONLY);
      int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Status 126 means that the child could not be set up, and 127 below that the program could
      // not be started. _exit is used so that the forked copy of the test process neither runs
      // exit handlers nor flushes inherited buffers a second time.
      if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
          ::chdir(dir_.path().c_str()) != 0)
        ::_exit(126);
      ::alarm(60);  // survives exec: a hung program dies of SIGALRM
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    Run result;
    int status = 0;
    // Repeated because a signal can interrupt the wait before the child has ended.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    auto text = [](const std::string& path) {
      Bytes b = testing::read_file(path);
      return std::string(b.begin(), b.end());
    };
    // Read after the child has ended, so both files are complete.
    result.out = text(out_path);
    result.err = text(err_path);
    return result;
  }

  // One step of a console dialogue. Steps are taken in order, and nothing is typed before its cue
  // has been seen.
  struct Answer {
    std::string wait_for;  // shown on the terminal (after the previous answer's text)
    std::string typed;
  };
  struct PtyRun {
    int status = -1;
    std::string screen;  // everything the program wrote to its terminal
  };

  // Runs quobra with a pseudo-terminal as its controlling terminal and
  // standard streams, typing each answer once its cue has appeared. Every
  // wait is bounded; a program that outlives them is killed.
  // With `stdout_file`, standard output goes to that file instead.
  PtyRun run_on_pty(std::vector<std::string> args, const std::vector<Answer>& answers, const Env& env = {},
                    const std::string& stdout_file = "") {
    // As in run(), the argument list is ready before the process forks.
    std::vector<char*> argv = argv_of(args);
    int master = -1;
    // The child gets a session of its own with the new terminal as its controlling one and as its
    // standard streams. The parent types and reads through master.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      apply_env(env);
      if (::chdir(dir_.path().c_str()) != 0) ::_exit(126);
      // Replaces standard output alone. Input and error stay on the terminal, so questions can
      // still be seen and answered there.
      if (!stdout_file.empty()) {
        int out = ::open(stdout_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || ::dup2(out, 1) < 0) ::_exit(126);
      }
      ::alarm(60);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    PtyRun result;
    // One deadline covers all the answers and the wait for the exit together, not 30 seconds for
    // each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool closed = false;
    // Waits at most 50 ms for output and adds what has come to the screen. Without output it
    // changes nothing, so callers loop and check the deadline themselves.
    auto read_some = [&] {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) return;
      char buffer[1024];
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) closed = true;  // EIO once the program has gone
      else result.screen.append(buffer, static_cast<std::size_t>(n));
    };
    // Where the next cue is searched from. Moving it behind each match lets the same question
    // serve as a cue twice: the second answer waits until the question has been printed again.
    std::size_t from = 0;
    for (const auto& answer : answers) {
      std::size_t at;
      // The screen is searched before the first read, because an earlier read may already have
      // brought in the next cue.
      while ((at = result.screen.find(answer.wait_for, from)) == std::string::npos && !closed &&
             std::chrono::steady_clock::now() < deadline)
        read_some();
      // The cue did not come before the terminal closed or the time ran out. The remaining answers
      // are dropped, and the exit status and screen are still collected for the test to judge.
      if (at == std::string::npos) break;
      from = at + answer.wait_for.size();
      (void)!::write(master, answer.typed.data(), answer.typed.size());
    }
    int status = 0;
    // Reading and checking for the exit take turns. Waiting for the exit alone could hang, since a
    // program that has filled the terminal's buffer blocks until somebody reads from it.
    for (;;) {
      if (!closed) read_some();
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid) break;
      if (std::chrono::steady_clock::now() >= deadline) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        // The killed child has been collected by then. Its status becomes -1, because it did not
        // exit by itself.
        break;
      }
      // A closed terminal no longer slows the loop through poll, so this pause keeps it from
      // spinning.
      if (closed) ::usleep(10000);
    }
    while (!closed) read_some();  // what is still buffered
    ::close(master);
    // A child ended by a signal, such as the alarm's, also gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

  std::string path(const std::string& name) const { return dir_ / name; }

  testing::TempDir dir_;
  Env base_env_;
};

// Nine characters, one more than the minimum for a new archive.
const Env kPassword = {{"QUOBRA_PASSWORD", "secret123"}};

// Pads to two digits: 1 gives v.q01 and 12 gives v.q12.
std::string fmt_volume(int n) {  // the name of volume n + 1 of v.qob (n >= 1)
  return n < 10 ? "v.q0" + std::to_string(n) : "v.q" + std::to_string(n);
}
// Compared with the whole of standard error, so any additional output fails the test as well.
constexpr const char* kNeedsPassword =
    "ERROR: This archive is encrypted and a password is required.\nUse -p<password> on the command line, or set the "
    "QUOBRA_PASSWORD environment variable.\n";
// Expected in full when a statement is neither accepted on the command line nor can be asked
// about.
constexpr const char* kMustAccept =
    "ERROR: This archive carries a legal statement that must be accepted before it is opened.\nRun the command in a "
    "console to read it, or add -accept to accept it.\n";

// Makes, tests and extracts the archive at three levels, then tries the last one without a
// password and with a wrong one.
TEST_F(QuobraProgram, EnvironmentPasswordRoundTripForEveryEngine) {
  for (const char* level : {"-m0", "-m2", "-m5"}) {
    SCOPED_TRACE(level);
    // Removes what the previous level extracted, so the comparison below cannot pass on old files.
    // The archive itself is replaced through -o+.
    fs::remove_all(path("out"));
    Run added = run({"a", "-p", level, "-o+", "x.qob", "tree/"}, kPassword);
    ASSERT_EQ(added.status, 0) << added.err;
    // Exactly one notice, so the key is announced once per archive and not once per entry or
    // block.
    EXPECT_EQ(count_of(added.out, "Deriving encryption key (Argon2id, 64 MiB)...\n"), 1u) << added.out;
    EXPECT_NE(added.out.find(", encrypted\n"), std::string::npos) << added.out;
    EXPECT_FALSE(file_contains(path("x.qob"), "b.bin")) << "an entry name is readable in the archive";

    Run tested = run({"t", "x.qob"}, kPassword);
    EXPECT_EQ(tested.status, 0) << tested.err;
    EXPECT_NE(tested.out.find("Deriving decryption key (Argon2id)...\n"), std::string::npos);
    // The four entries are the two folders and the two files of the tree.
    EXPECT_NE(tested.out.find("\nAll OK (4 entries) - authentication verified\n"), std::string::npos) << tested.out;

    Run extracted = run({"x", "x.qob", "-d", "out"}, kPassword);
    ASSERT_EQ(extracted.status, 0) << extracted.err;
    EXPECT_EQ(testing::read_file(path("out/tree/sub/b.bin")), testing::read_file(path("tree/sub/b.bin")));
    EXPECT_EQ(testing::read_file(path("out/tree/a.txt")), testing::read_file(path("tree/a.txt")));
  }

  // Without a password nothing is listed, tested or extracted.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"t", "x.qob"}, {"l", "x.qob"}, {"v", "x.qob"}, {"lb", "x.qob"},
        {"p", "x.qob", "tree/a.txt"}, {"x", "x.qob", "-d", "nowhere"}}) {
    // The base environment has no QUOBRA_PASSWORD and standard input is /dev/null, so no source
    // can supply one.
    Run no_password = run(args);
    EXPECT_EQ(no_password.status, 11) << args[0];
    EXPECT_EQ(no_password.err, kNeedsPassword) << args[0];
    // Even the key-derivation notice must be absent, as there is nothing to derive a key from.
    EXPECT_EQ(no_password.out, "") << args[0];
  }
  // The refusal comes before the destination folder is created.
  EXPECT_FALSE(fs::exists(path("nowhere")));

  // A wrong one (given on the line, which wins over the variable) fails at
  // the first record: no name is shown and no file is made.
  fs::remove_all(path("out"));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"t", "-pnot the password", "x.qob"},
                                               {"x", "-pnot the password", "x.qob", "-d", "out"}}) {
    Run wrong = run(args, kPassword);
    EXPECT_EQ(wrong.status, 11) << args[0];
    EXPECT_EQ(wrong.err, "ERROR: " + std::string(kWrongPasswordMessage) + "\n") << args[0];
    EXPECT_EQ(wrong.out.find("a.txt"), std::string::npos) << wrong.out;
    // The destination folder itself may exist or not. What counts is that nothing was put into it.
    if (fs::exists(path("out"))) {
      EXPECT_TRUE(fs::is_empty(path("out")));
    }
  }
}

// Deleting an entry rewrites the archive. This checks that the new one still needs both the
// password and the acceptance, and that the encryption values stored in it are fresh.
TEST_F(QuobraProgram, ListingAndDeletingKeepThePasswordAndTheStatement) {
  testing::write_file(path("terms.txt"), "Be kind.");
  ASSERT_EQ(run({"a", "-m2", "-p", "-legal", "terms.txt", "x.qob", "tree"}, kPassword).status, 0);
  // Kept to compare the header before and after the deletion.
  const Bytes before = testing::read_file(path("x.qob"));

  // The password is right, so status 12 comes from the statement alone.
  Run listed = run({"l", "x.qob"}, kPassword);  // no -accept and no terminal
  EXPECT_EQ(listed.status, 12);
  EXPECT_EQ(listed.out.find("a.txt"), std::string::npos);
  // The reverse case: the statement is accepted but the password is lacking, which gives 11.
  Run locked = run({"l", "-accept", "x.qob"});
  EXPECT_EQ(locked.status, 11);
  EXPECT_EQ(locked.err, kNeedsPassword);
  EXPECT_EQ(locked.out.find("a.txt"), std::string::npos);
  Run bare = run({"lb", "-q", "-accept", "x.qob"}, kPassword);  // -q: no key-derivation notice
  EXPECT_EQ(bare.status, 0) << bare.err;
  // The full listing in stored order, with a trailing slash on folders and nothing else on
  // standard output.
  EXPECT_EQ(bare.out, "tree/\ntree/a.txt\ntree/sub/\ntree/sub/b.bin\n");

  Run deleted = run({"d", "-accept", "x.qob", "tree/a.txt"}, kPassword);
  ASSERT_EQ(deleted.status, 0) << deleted.err;
  const Bytes after = testing::read_file(path("x.qob"));
  // Guards the fixed offsets read from the header below.
  ASSERT_GT(after.size(), 28u);
  EXPECT_EQ(after[9], kFlagEncrypted | kFlagLegal);
  // Bytes 12 to 23 are the statement: four bytes of length and the eight of "Be kind.". It must
  // survive unchanged.
  EXPECT_EQ(Bytes(after.begin() + 12, after.begin() + 24), Bytes(before.begin() + 12, before.begin() + 24));
  // The 35 bytes after it belong to the encryption. Keeping them would encrypt different data
  // under the same key and nonce prefix.
  EXPECT_NE(Bytes(after.begin() + 24, after.begin() + 59), Bytes(before.begin() + 24, before.begin() + 59))
      << "the rewritten archive must have a new salt and nonce prefix";
  EXPECT_FALSE(file_contains(path("x.qob"), "b.bin"));

  Run tested = run({"t", "-accept", "x.qob"}, kPassword);
  EXPECT_EQ(tested.status, 0) << tested.err;
  // Three entries are left of four.
  EXPECT_NE(tested.out.find("All OK (3 entries) - authentication verified"), std::string::npos) << tested.out;
  EXPECT_EQ(run({"t", "x.qob"}, kPassword).status, 12);  // the statement is still there
  // The statement is accepted here, so 11 shows that the old password is still the one that
  // counts.
  EXPECT_EQ(run({"t", "-accept", "-pother password", "x.qob"}).status, 11);
}

// Standard output of the print command is the entry's data and nothing else:
// neither the key-derivation notice nor the legal question may end up there.
TEST_F(QuobraProgram, PrintingAnEncryptedEntryWritesItsDataAlone) {
  testing::write_file(path("terms.txt"), "Be kind.");
  // Two archives of the same tree, without and with a statement, so the notice and the question
  // are checked separately.
  ASSERT_EQ(run({"a", "-p", "x.qob", "tree"}, kPassword).status, 0);
  ASSERT_EQ(run({"a", "-p", "-legal", "terms.txt", "xl.qob", "tree"}, kPassword).status, 0);
  Run printed = run({"p", "x.qob", "tree/a.txt"}, kPassword);
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, "plain words in a file\n");
  // The notice is not moved to standard error either; printing leaves it out.
  EXPECT_EQ(printed.err, "");

  const std::string question = "Do you accept it? Type YES to accept, NO to stop: ";
  // Standard output goes to a file while the question is answered on the terminal. The file must
  // then hold the data alone, and the screen the statement.
  PtyRun asked = run_on_pty({"p", "xl.qob", "tree/a.txt"}, {{question, "yes\n"}}, kPassword, path("printed"));
  EXPECT_EQ(asked.status, 0) << asked.screen;
  EXPECT_NE(asked.screen.find("Be kind."), std::string::npos) << asked.screen;
  const Bytes data = testing::read_file(path("printed"));
  EXPECT_EQ(std::string(data.begin(), data.end()), "plain words in a file\n");
}

// The chunk stream runs across volumes; its end is the end of the last one.
TEST_F(QuobraProgram, EncryptedVolumesReadAsOneStream) {
  // The 100,000 bytes of noise cannot fit into one volume of 65,536 bytes, so v.q01 has to appear.
  Run added = run({"a", "-q", "-p", "-m0", "-v65536", "v.qob", "tree"}, kPassword);
  ASSERT_EQ(added.status, 0) << added.err;
  ASSERT_TRUE(fs::exists(path("v.q01")));
  Run tested = run({"t", "v.qob"}, kPassword);
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_NE(tested.out.find("authentication verified"), std::string::npos);

  // Walks v.q02, v.q03 and so on until a name is absent, which leaves the last volume whatever
  // their number.
  std::string last = path("v.q01");
  for (int n = 2; fs::exists(path(fmt_volume(n))); ++n) last = path(fmt_volume(n));
  // One byte less is enough to leave the final chunk incomplete.
  fs::resize_file(last, fs::file_size(last) - 1);
  Run cut = run({"t", "v.qob"}, kPassword);
  EXPECT_EQ(cut.status, 3) << cut.err;  // the last chunk ends early
  // The file was already one byte short, so it ends four bytes longer than it began. The added
  // bytes are zeros, the first of them in the place of the byte cut off.
  fs::resize_file(last, fs::file_size(last) + 5);  // and now has bytes after it
  Run grown = run({"t", "v.qob"}, kPassword);
  // Status 11 and not 3: enough bytes are there now, but they no longer pass as the authentic
  // stream.
  EXPECT_EQ(grown.status, 11) << grown.err;
}

TEST_F(QuobraProgram, ShortPasswordsWriteNothing) {
  // Six characters, two below the minimum. The refusal must come before any output file is
  // created.
  Run added = run({"a", "-p", "x.qob", "tree"}, {{"QUOBRA_PASSWORD", "secret"}});
  EXPECT_EQ(added.status, 11);
  EXPECT_EQ(added.err, "ERROR: Password too short: at least 8 characters are required.\n");
  EXPECT_FALSE(fs::exists(path("x.qob")));
  // Looks for leftovers whose names begin with the archive's name and a dot.
  for (const auto& entry : fs::directory_iterator(path(".")))
    EXPECT_FALSE(entry.path().filename().string().starts_with("x.qob.")) << entry.path();  // no temporary either
}

TEST_F(QuobraProgram, QuietRunsShowNoNoticeAndNoSecretAnywhere) {
  const std::string secret = "Sw0rdfish-Secret";
  // The password is attached to -p here and given as a separate argument to -P below; both forms
  // must lead to the same key.
  Run added = run({"a", "-q", "-m1", "-p" + secret, "q.qob", "tree"});
  ASSERT_EQ(added.status, 0) << added.err;
  Run tested = run({"t", "-q", "-P", secret, "q.qob"});
  EXPECT_EQ(tested.status, 0) << tested.err;
  for (const Run* r : {&added, &tested}) {
    EXPECT_EQ(r->out, "");
    EXPECT_EQ(r->err, "");
  }
  // The password must not be stored in the archive as plain bytes.
  EXPECT_FALSE(file_contains(path("q.qob"), secret));
  // The password is read from standard input when nothing else gives one.
  Run from_stdin = run({"t", "-p", "q.qob"}, {}, secret + "\r\n");
  // Success also shows that the CR LF was stripped, since a password with a CR at its end would
  // not open the archive.
  EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
  EXPECT_EQ(from_stdin.out.find(secret), std::string::npos);
  EXPECT_EQ(from_stdin.err.find(secret), std::string::npos);
}

TEST_F(QuobraProgram, GeneratedPasswordIsShownOnceAndOpensTheArchive) {
  // With no value after -p, no variable and empty input, every source fails and a password is
  // generated.
  Run added = run({"a", "-q", "-p", "g.qob", "tree"});  // no terminal, empty input
  ASSERT_EQ(added.status, 0) << added.err;
  const std::string rule(62, '=');
  const std::string lead = "\n" + rule + "\n No password supplied - a random password was generated:\n\n     ";
  // rfind with position 0 can match at the very start alone, so this is a prefix test.
  ASSERT_EQ(added.out.rfind(lead, 0), 0u) << added.out;  // shown even when quiet, and first
  const std::string password = added.out.substr(lead.size(), 24);
  // Comparing the whole output proves that the password is exactly 24 characters long, appears
  // once and is followed by nothing but the warning.
  EXPECT_EQ(added.out, lead + password +
                           "\n\n Copy it NOW and keep it safe. Without it the archive can\n NEVER be opened - there is "
                           "no recovery.\n" +
                           rule + "\n\n");
  // Finds the first character outside the alphabet, so npos means that there is none.
  EXPECT_EQ(password.find_first_not_of(kGeneratedPasswordAlphabet), std::string::npos) << password;
  EXPECT_EQ(added.err.find(password), std::string::npos);

  // The password copied from the output must be the one the archive was really encrypted with.
  Run tested = run({"t", "-p" + password, "g.qob"});
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_NE(tested.out.find("authentication verified"), std::string::npos);
}

TEST_F(QuobraProgram, LegalStatementWithoutATerminal) {
  // A byte-order mark, CR LF line ends and a trailing line break: all three must be gone from the
  // stored text.
  testing::write_file(path("terms.txt"), "\xEF\xBB\xBFTerms\r\nof use\r\n");
  Run added = run({"a", "-m0", "-legal", "terms.txt", "l.qob", "tree"});
  ASSERT_EQ(added.status, 0) << added.err;
  const Bytes bytes = testing::read_file(path("l.qob"));
  ASSERT_GT(bytes.size(), 28u);
  // The statement's flag alone, as this archive is not encrypted.
  EXPECT_EQ(bytes[9], kFlagLegal);
  // "Terms", a line feed and "of use" make 12 bytes, hence 0x0C in the four-byte little-endian
  // length. With the length that is 16 bytes, from offset 12 to 28. The explicit 16 keeps the
  // zeros in the expected string.
  EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 28),
            std::string("\x0C\0\0\0Terms\nof use", 16));  // length, then the text trimmed with LF line ends

  for (std::vector<std::string> args : {std::vector<std::string>{"t", "l.qob"}, {"t", "-q", "l.qob"},
                                        {"x", "l.qob", "-d", "out"}}) {
    // Quiet or not, testing or extracting, the refusal is the same and no folder is made.
    Run refused = run(args);
    EXPECT_EQ(refused.status, 12) << args[0];
    EXPECT_EQ(refused.err, kMustAccept);
    EXPECT_EQ(refused.out, "");
    EXPECT_FALSE(fs::exists(path("out")));
  }
  Run accepted = run({"x", "-accept", "l.qob", "-d", "out"});
  EXPECT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(accepted.out.find("Terms"), std::string::npos) << "-accept shows nothing";
  EXPECT_TRUE(fs::exists(path("out/tree/a.txt")));
}

TEST_F(QuobraProgram, LegalStatementAndPasswordAtATerminal) {
  // The archive stores this with a plain LF. The CR LF expected on the screen below comes from the
  // terminal, which puts a CR before each line feed it shows.
  testing::write_file(path("terms.txt"), "You agree\r\nto be kind.");
  ASSERT_EQ(run({"a", "-m0", "-legal", "terms.txt", "l.qob", "tree"}).status, 0);
  ASSERT_EQ(run({"a", "-m0", "-p", "-legal", "terms.txt", "le.qob", "tree"}, kPassword).status, 0);
  const std::string question = "Do you accept it? Type YES to accept, NO to stop: ";

  // An answer that is neither yes nor no brings the question again. The second one shows that case
  // and surrounding spaces do not matter.
  PtyRun shown = run_on_pty({"t", "l.qob"}, {{question, "maybe\n"}, {question, " Yes \n"}});
  EXPECT_EQ(shown.status, 0) << shown.screen;
  EXPECT_NE(shown.screen.find("This archive comes with a legal statement:"), std::string::npos) << shown.screen;
  EXPECT_EQ(count_of(shown.screen, "You agree\r\nto be kind."), 1u) << shown.screen;  // shown once, asked twice
  EXPECT_EQ(count_of(shown.screen, question), 2u);
  EXPECT_NE(shown.screen.find("All OK (4 entries)"), std::string::npos);

  // The archive is encrypted too and no password is set, so a wrong order of questions would show
  // a password prompt first.
  PtyRun refused = run_on_pty({"t", "le.qob"}, {{question, "no\n"}});
  EXPECT_EQ(refused.status, 12) << refused.screen;
  EXPECT_NE(refused.screen.find("The legal statement was not accepted; nothing was done."), std::string::npos);
  EXPECT_EQ(refused.screen.find("Enter password"), std::string::npos) << "asked for a password before acceptance";

  // A bare "y" also accepts. The password prompt then follows, as nothing else supplies one.
  PtyRun opened = run_on_pty({"t", "le.qob"}, {{question, "y\n"}, {"Enter password: ", "secret123\n"}});
  EXPECT_EQ(opened.status, 0) << opened.screen;
  EXPECT_NE(opened.screen.find("All OK (4 entries) - authentication verified"), std::string::npos) << opened.screen;
  // The terminal normally echoes what is typed, so finding the password on the screen would mean
  // that echo was left on.
  EXPECT_EQ(opened.screen.find("secret123"), std::string::npos) << "the password was echoed";
}

TEST_F(QuobraProgram, NewPasswordTypedTwiceAtATerminal) {
  // The two entries differ, so the command must stop without leaving an archive. Both are longer
  // than eight characters, so length is not the reason for the failure.
  PtyRun differ = run_on_pty({"a", "-p", "d.qob", "tree"},
                             {{"Enter password: ", "first one\n"}, {"Repeat password: ", "second one\n"}});
  EXPECT_EQ(differ.status, 11) << differ.screen;
  EXPECT_NE(differ.screen.find("Passwords do not match."), std::string::npos);
  EXPECT_FALSE(fs::exists(path("d.qob")));

  PtyRun same = run_on_pty({"a", "-p", "s.qob", "tree"},
                           {{"Enter password: ", "same words\n"}, {"Repeat password: ", "same words\n"}});
  EXPECT_EQ(same.status, 0) << same.screen;
  EXPECT_NE(same.screen.find("Encrypted archive: choose a password (min. 8 characters)."), std::string::npos);
  EXPECT_EQ(same.screen.find("same words"), std::string::npos) << "the password was echoed";
  // Opening the archive from the command line proves that it was encrypted with exactly the text
  // typed, the space included and the line feed left out.
  EXPECT_EQ(run({"t", "-psame words", "s.qob"}).status, 0);
}

}  // namespace
}  // namespace quobra
