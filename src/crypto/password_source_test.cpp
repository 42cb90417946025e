/*
 * Checks which source a password is taken from, how generated passwords are drawn, and how secrets
 * are read from a pipe or a terminal. The selection tests walk tables: a row sets or clears
 * QUOBRA_PASSWORD, scripts a fake console, makes one call and compares the password or the error.
 * The generator tests swap the random source for a function with known output. Reads from real
 * descriptors run in a forked child, which reports through a pipe. The variable and the random
 * source are process-wide, so guards reset them before the next row or test.
 */
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <deque>

#include "crypto/password_source.h"
#include "crypto/random_source.h"
#include "crypto/terminal_password.h"

namespace quobra {
namespace {

// Expected word for word, both for an empty line and for standard input that has already ended,
// when an archive is being read.
constexpr std::string_view kNoTerminalText =
    "This archive is encrypted and a password is required.\nUse -p<password> on the command line, or set the "
    "QUOBRA_PASSWORD environment variable.";

// Answers the dialogue from a script: each hidden read and each line read
// takes the next answer; nullopt stands for a failure or the end of input.
class FakeConsole final : public PasswordConsole {
 public:
  bool terminal = false;
  // An empty queue acts like nullopt, so a prompt the row did not plan for comes back as a read
  // failure and does not block the test.
  std::deque<std::optional<std::string>> hidden_answers;
  std::deque<std::optional<std::string>> lines;
  // Recorded before the answer is looked up, so failed reads count too and the size tells how
  // often the user was asked.
  std::vector<std::string> prompts;
  std::string out, err;

  bool stdin_is_terminal() override { return terminal; }
  std::expected<SecretString, std::string> read_hidden(std::string_view prompt) override {
    prompts.emplace_back(prompt);
    if (hidden_answers.empty() || !hidden_answers.front()) {
      // A scripted failure is used up like an answer, so a later read would get the entry after
      // it.
      if (!hidden_answers.empty()) hidden_answers.pop_front();
      return std::unexpected(std::string("Input/output error"));
    }
    // The text is copied out before the pop, which destroys the string that front() refers to.
    SecretString answer(*hidden_answers.front());
    hidden_answers.pop_front();
    return answer;
  }
  std::optional<SecretString> read_line() override {
    if (lines.empty()) return std::nullopt;
    auto line = lines.front();
    lines.pop_front();
    if (!line) return std::nullopt;
    return SecretString(*line);
  }
  void write_stdout(std::string_view text) override { out += text; }
  void write_stderr(std::string_view text) override { err += text; }
};

// Sets the variable for one scope. Null removes it, while "" leaves it set but empty, two states
// the code under test has to treat alike. The destructor removes the variable and does not bring
// back a value from before the guard.
class EnvPassword {
 public:
  explicit EnvPassword(const char* value) {
    if (value) ::setenv("QUOBRA_PASSWORD", value, 1);
    else ::unsetenv("QUOBRA_PASSWORD");
  }
  ~EnvPassword() { ::unsetenv("QUOBRA_PASSWORD"); }
};

PasswordRequest request(PasswordRequestKind kind, std::string_view given = {}) {
  PasswordRequest r;
  r.kind = kind;
  r.given = SecretString(given);
  return r;
}

// The length is checked too, since an empty text would pass the search for foreign characters.
bool from_alphabet(std::string_view password) {
  return password.size() == kGeneratedPasswordLength &&
         password.find_first_not_of(kGeneratedPasswordAlphabet) == std::string_view::npos;
}

// One row, shared by the tables for reading and for new archives. When password is set the call
// must succeed and the last two fields are ignored; otherwise both must match the error.
struct ReadCase {
  const char* label;
  PasswordRequestKind kind;
  const char* given;
  const char* env;
  bool terminal;
  std::deque<std::optional<std::string>> hidden;
  std::deque<std::optional<std::string>> lines;
  std::optional<std::string> password;  // expected password, or
  CommandErrorKind kind_expected;       // the error kind and
  std::string message;                  // its message
};

TEST(ObtainPassword, SourcesForReadingAnArchive) {
  using K = PasswordRequestKind;
  // The rows go down the order of precedence: given text, variable, then terminal or standard
  // input. The bytes FF FE cannot occur in UTF-8, so that variable counts as unset and the piped
  // line is used. "abc" is accepted because the minimum length applies to new archives, not to
  // reading one.
  const ReadCase cases[] = {
      {"given text wins", K::Given, "given-pw", "env-pw", true, {}, {}, "given-pw", {}, ""},
      {"given empty falls to env", K::Given, "", "env-pw", true, {}, {}, "env-pw", {}, ""},
      {"ask uses env", K::Ask, "", "env-pw", true, {}, {}, "env-pw", {}, ""},
      {"none uses env", K::None, "", "env-pw", false, {}, {}, "env-pw", {}, ""},
      {"short is fine when reading", K::None, "", "abc", false, {}, {}, "abc", {}, ""},
      {"non-UTF-8 env ignored", K::None, "", "\xFF\xFE", false, {}, {"line-pw"}, "line-pw", {}, ""},
      {"terminal", K::Ask, "", "", true, {"typed pw"}, {}, "typed pw", {}, ""},
      {"terminal empty", K::Ask, "", nullptr, true, {""}, {}, std::nullopt, CommandErrorKind::Password,
       "No password entered."},
      {"terminal fails", K::Ask, "", nullptr, true, {std::nullopt}, {}, std::nullopt, CommandErrorKind::Fatal,
       "Cannot read password: Input/output error"},
      {"stdin line", K::None, "", "", false, {}, {"piped pw  "}, "piped pw  ", {}, ""},
      {"stdin empty line", K::None, "", "", false, {}, {""}, std::nullopt, CommandErrorKind::Password,
       std::string(kNoTerminalText)},
      {"stdin ended", K::None, "", nullptr, false, {}, {}, std::nullopt, CommandErrorKind::Password,
       std::string(kNoTerminalText)},
  };
  for (const auto& c : cases) {
    // Must live until the call below has returned, because the variable is read during it.
    EnvPassword env(c.env);
    FakeConsole console;
    console.terminal = c.terminal;
    console.hidden_answers = c.hidden;
    console.lines = c.lines;
    auto got = obtain_password(request(c.kind, c.given), console);
    if (c.password) {
      ASSERT_TRUE(got) << c.label << ": " << got.error().message;
      EXPECT_EQ(got->view(), *c.password) << c.label;
    } else {
      ASSERT_FALSE(got) << c.label;
      EXPECT_EQ(got.error().kind, c.kind_expected) << c.label;
      EXPECT_EQ(got.error().message, c.message) << c.label;
    }
    // Rows with scripted hidden answers are those that reach the prompt, so front() has an element
    // here.
    if (!c.hidden.empty()) {
      EXPECT_EQ(console.prompts.front(), "Enter password: ") << c.label;
    }
    EXPECT_EQ(console.out, "") << c.label << ": nothing may be printed";
  }
}

// Unlike reading, choosing a password enforces the minimum length whatever the source, and the
// terminal asks twice.
TEST(ObtainNewArchivePassword, SourcesForANewArchive) {
  using K = PasswordRequestKind;
  const std::string too_short = "Password too short: at least 8 characters are required.";
  // The length counts characters: seven two-byte letters are 14 bytes and still too short, while
  // eight of them, 16 bytes, pass. "long enougH" differs from the first answer in one letter's
  // case, which must be enough for a mismatch.
  const ReadCase cases[] = {
      {"given", K::Given, "12345678", "ignored-env", true, {}, {}, "12345678", {}, ""},
      {"given too short", K::Given, "1234567", nullptr, true, {}, {}, std::nullopt, CommandErrorKind::Password,
       too_short},
      {"characters, not bytes", K::Given, "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", nullptr, false,
       {}, {}, std::nullopt, CommandErrorKind::Password, too_short},
      {"eight characters", K::Given, "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", nullptr,
       false, {}, {}, "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", {}, ""},
      {"env of 7", K::Ask, "", "1234567", true, {}, {}, std::nullopt, CommandErrorKind::Password, too_short},
      {"env of 8, no prompt", K::Ask, "", "12345678", true, {}, {}, "12345678", {}, ""},
      {"given empty acts like ask", K::Given, "", "12345678", true, {}, {}, "12345678", {}, ""},
      {"typed twice", K::Ask, "", "", true, {"long enough", "long enough"}, {}, "long enough", {}, ""},
      {"typed differently", K::Ask, "", nullptr, true, {"long enough", "long enougH"}, {}, std::nullopt,
       CommandErrorKind::Password, "Passwords do not match."},
      {"typed short twice", K::Ask, "", nullptr, true, {"short", "short"}, {}, std::nullopt,
       CommandErrorKind::Password, too_short},
      {"second read fails", K::Ask, "", nullptr, true, {"long enough", std::nullopt}, {}, std::nullopt,
       CommandErrorKind::Fatal, "Cannot read password: Input/output error"},
      {"stdin line", K::Ask, "", nullptr, false, {}, {"a piped password"}, "a piped password", {}, ""},
      {"stdin short", K::Ask, "", nullptr, false, {}, {"piped"}, std::nullopt, CommandErrorKind::Password,
       too_short},
  };
  for (const auto& c : cases) {
    EnvPassword env(c.env);
    FakeConsole console;
    console.terminal = c.terminal;
    console.hidden_answers = c.hidden;
    console.lines = c.lines;
    auto got = obtain_new_archive_password(request(c.kind, c.given), console);
    if (c.password) {
      ASSERT_TRUE(got) << c.label << ": " << got.error().message;
      ASSERT_TRUE(got->has_value()) << c.label;
      EXPECT_EQ((*got)->view(), *c.password) << c.label;
    } else {
      ASSERT_FALSE(got) << c.label;
      EXPECT_EQ(got.error().kind, c.kind_expected) << c.label;
      EXPECT_EQ(got.error().message, c.message) << c.label;
    }
    EXPECT_EQ(console.out, "") << c.label << ": nothing may be printed";
    // The notice is checked where a row scripts typed answers; a row whose password comes from the
    // job or the variable has none and skips this.
    if (c.terminal && !c.hidden.empty()) {
      EXPECT_EQ(console.err,
                "Encrypted archive: choose a password (min. 8 characters).\n"
                "Press ENTER on an empty line to generate a random password.\n")
          << c.label;
      EXPECT_EQ(console.prompts.front(), "Enter password: ") << c.label;
      if (console.prompts.size() > 1) {
        EXPECT_EQ(console.prompts[1], "Repeat password: ") << c.label;
      }
    }
  }
}

// The variable holds a password that would be valid, so the test fails if None falls back to it,
// as it does when an archive is read.
TEST(ObtainNewArchivePassword, NoneMeansNoEncryption) {
  EnvPassword env("12345678");
  FakeConsole console;
  auto got = obtain_new_archive_password(request(PasswordRequestKind::None), console);
  ASSERT_TRUE(got);
  EXPECT_FALSE(got->has_value());
}

// An empty answer, an empty line and the end of input must all lead to the same generated password
// block, not to an error.
TEST(ObtainNewArchivePassword, EmptyAnswerGeneratesAndShowsOnePassword) {
  struct Case {
    const char* label;
    bool terminal;
    std::deque<std::optional<std::string>> hidden, lines;
  };
  const Case cases[] = {
      {"empty line at the prompt", true, {""}, {}},
      {"empty line on standard input", false, {}, {""}},
      {"standard input at its end", false, {}, {}},
  };
  for (const auto& c : cases) {
    EnvPassword env("");
    FakeConsole console;
    console.terminal = c.terminal;
    console.hidden_answers = c.hidden;
    console.lines = c.lines;
    auto got = obtain_new_archive_password(request(PasswordRequestKind::Ask), console);
    ASSERT_TRUE(got && got->has_value()) << c.label;
    // The returned password is built into the expected output, so the test also proves that the
    // password shown is the one the archive gets.
    const std::string password((*got)->view());
    EXPECT_TRUE(from_alphabet(password)) << c.label << ": " << password;
    const std::string rule(62, '=');
    EXPECT_EQ(console.out, "\n" + rule + "\n No password supplied - a random password was generated:\n\n     " +
                               password + "\n\n Copy it NOW and keep it safe. Without it the archive can\n"
                               " NEVER be opened - there is no recovery.\n" + rule + "\n\n")
        << c.label;
    // Asking again after an empty answer would hit the exhausted script and fail; the count shows
    // that the single prompt was enough.
    EXPECT_LE(console.prompts.size(), 1u) << c.label << ": no repeat prompt after an empty answer";
  }
}

TEST(GeneratedPassword, UsesTheWholeAlphabetAndRejectsTheBiasedTail) {
  // Drawn values: 0 -> 'A', 55 -> '9', 56 -> 'A' again; 2^32 - 32 and above
  // are thrown away, 2^32 - 33 maps to 55.
  static std::deque<std::uint32_t> draws;
  draws = {0xFFFFFFFFu, 4294967264u, 0, 55, 56, 4294967263u};
  for (int i = 0; i < 20; ++i) draws.push_back(static_cast<std::uint32_t>(i));
  ScopedRandomSource fake(+[](void* buffer, std::size_t length) -> long {
    // Running out of draws is a failure, so a generator that takes more than planned ends in an
    // error and not in an endless loop.
    if (length < 4 || draws.empty()) return -1;
    std::uint32_t x = draws.front();
    draws.pop_front();
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Least significant byte first, so the generator sees the listed numbers when it reads the
    // bytes as a little-endian value.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(x >> (8 * i));
    return 4;
  });
  auto password = generate_random_password();
  ASSERT_TRUE(password);
  EXPECT_EQ(password->view(), "A9A9ABCDEFGHJKLMNPQRSTUV");
}

TEST(GeneratedPassword, RandomSourceFailureIsFatalNotAWeakPassword) {
  ScopedRandomSource broken(+[](void*, std::size_t) -> long {
    // An error other than EINTR, which fill_random would answer by trying again for ever.
    errno = ENOSYS;
    return -1;
  });
  auto password = generate_random_password();
  ASSERT_FALSE(password);
  EXPECT_EQ(password.error().kind, CommandErrorKind::Fatal);
  // The text after this part comes from strerror and depends on the platform, so only the fixed
  // part is compared.
  EXPECT_NE(password.error().message.find("Cannot get random bytes"), std::string::npos);

  std::array<std::uint8_t, 16> salt;
  salt.fill(0x55);
  auto filled = fill_random(salt);
  ASSERT_FALSE(filled);
  EXPECT_EQ(filled.error().kind, CommandErrorKind::Fatal);
}

// Odd calls deliver a single byte and even calls fail with EINTR. Filling 19 bytes therefore takes
// 19 good calls with 18 interruptions between them, 37 in all.
TEST(RandomSource, ShortAndInterruptedReadsStillFillEverything) {
  static int calls;
  calls = 0;
  ScopedRandomSource choppy(+[](void* buffer, std::size_t) -> long {
    if (++calls % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    *static_cast<std::uint8_t*>(buffer) = 0x7F;
    return 1;
  });
  // Starts as zeros, so a byte that was skipped would show up in the comparison with 0x7F.
  std::array<std::uint8_t, 19> prefix{};
  ASSERT_TRUE(fill_random(prefix));
  EXPECT_TRUE(std::all_of(prefix.begin(), prefix.end(), [](auto b) { return b == 0x7F; }));
}

// Two equal 16-byte draws have a chance of 1 in 2^128, so equality means that the source is not
// delivering random bytes.
TEST(RandomSource, RealSourceGivesDifferentSalts) {
  std::array<std::uint8_t, 16> a{}, b{};
  ASSERT_TRUE(fill_random(a));
  ASSERT_TRUE(fill_random(b));
  EXPECT_NE(a, b);
}

// Runs read_stdin_line in a child whose standard input is `input`.
std::string stdin_line_in_child(const std::string& input) {
  // The first pipe becomes the child's standard input, the second carries its report back.
  int in[2], out[2];
  EXPECT_EQ(::pipe(in), 0);
  EXPECT_EQ(::pipe(out), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], STDIN_FILENO);
    ::close(in[1]);
    auto line = read_stdin_line();
    // The brackets make kept spaces visible and tell an empty line, "[]", from no line at all,
    // "none".
    std::string report = line ? "[" + std::string(line->view()) + "]" : "none";
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(in[0]);
  ::close(out[1]);
  (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  // The parent has closed its own write end by now, so this loop ends when the child exits. With
  // that end still open, the read would wait for ever.
  std::string report;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(out[0], buffer, sizeof buffer)) > 0) report.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return report;
}

TEST(ReadStdinLine, StripsOnlyTheLineEnd) {
  struct Case {
    std::string input, report;
  };
  // Reading stops at the first LF, so "second" is not returned; the two CRs before the LF go as
  // well, but spaces on either side stay. An empty line is a result, while empty input and the
  // invalid byte FF give none.
  const Case cases[] = {
      {"secret\r\n", "[secret]"},
      {"secret  \n", "[secret  ]"},
      {"  secret\r\r\n\n", "[  secret]"},
      {"first\nsecond\n", "[first]"},
      {"no line end", "[no line end]"},
      {"\n", "[]"},
      {"", "none"},
      {"bad \xFF\n", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(stdin_line_in_child(c.input), c.report) << c.input;
}

// Drives read_password_from_terminal in a child on a pseudo-terminal.
struct PtyRun {
  std::string screen;   // everything the child showed on its terminal
  std::string result;   // what the child reported through its pipe
  // As waitpid stores it; take it apart with WIFSIGNALED and WTERMSIG.
  int status = 0;
  bool echo_after = false;  // the terminal's ECHO flag once the child is gone
};

// Collects output until the wanted text appears, for at most 200 rounds of 50 ms, about 10
// seconds. Running out of time is not reported, so callers have to check the screen themselves.
// Text gathered earlier is searched too.
std::string read_until(int fd, std::string_view wanted, std::string& screen) {
  char buffer[256];
  for (int i = 0; i < 200 && screen.find(wanted) == std::string::npos; ++i) {
    // Set up anew in each round, because select overwrites the set and, on Linux, the timeout.
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval tv{0, 50000};
    if (::select(fd + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  return screen;
}

// Runs one prompt in a child and either types a line or sends SIGINT, in which case the typed text
// is not used.
PtyRun run_on_pty(const std::string& typed, bool interrupt) {
  PtyRun run;
  int report[2];
  EXPECT_EQ(::pipe(report), 0);
  int master = -1;
  // forkpty makes the new terminal the child's controlling one, so /dev/tty, which the code under
  // test opens, and the child's standard input are the same device.
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    ::close(report[0]);
    auto password = read_password_from_terminal("Enter password: ");
    // Read after the function has returned, so the report shows whether echo was back by then and
    // not merely after the child's exit.
    termios now{};
    ::tcgetattr(STDIN_FILENO, &now);
    std::string text = password ? "[" + std::string(password->view()) + "]" : "error: " + password.error();
    text += (now.c_lflag & ECHO) ? " echo-on" : " echo-off";
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  // Typing has to wait for the prompt: switching echo off flushes pending input, so text sent
  // earlier could be lost. The prompt also shows that the signal handlers are in place.
  read_until(master, "Enter password: ", run.screen);
  if (interrupt) {
    ::usleep(100000);
    ::kill(pid, SIGINT);
  } else {
    (void)!::write(master, typed.data(), typed.size());
  }
  ::waitpid(pid, &run.status, 0);
  // The master stays open until here, which keeps the terminal and its settings alive after the
  // child is gone.
  termios after{};
  ::tcgetattr(master, &after);
  run.echo_after = (after.c_lflag & ECHO) != 0;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) run.result.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  // Picks up what is left on the screen, so that an echoed password would be found there by the
  // caller.
  read_until(master, "\n", run.screen);
  ::close(master);
  return run;
}

TEST(TerminalPassword, ReadsWithoutEchoAndRestoresTheTerminal) {
  PtyRun run = run_on_pty("s3cret w0rd\n", false);
  EXPECT_EQ(run.result, "[s3cret w0rd] echo-on");
  EXPECT_NE(run.screen.find("Enter password: "), std::string::npos);
  EXPECT_EQ(run.screen.find("s3cret"), std::string::npos) << "the password was echoed: " << run.screen;
  EXPECT_TRUE(run.echo_after);
}

// The child must die of SIGINT itself: a handler that restored echo and then exited normally would
// fail the check on the status.
TEST(TerminalPassword, AnInterruptedPromptLeavesEchoOn) {
  PtyRun run = run_on_pty("", true);
  ASSERT_TRUE(WIFSIGNALED(run.status)) << "child status " << run.status;
  EXPECT_EQ(WTERMSIG(run.status), SIGINT);
  EXPECT_TRUE(run.echo_after) << "the terminal was left without echo";
}

}  // namespace
}  // namespace quobra
