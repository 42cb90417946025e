/*
 * Runs the acceptance question, the memory of accepted statements and the two ways of loading a
 * statement against expected results and exact messages. Most question tests use a scripted
 * console; the last one drives the real console through a pseudo-terminal. Accepted statements
 * stay in memory for the whole process, so tests that ask work on separate archive paths, and a
 * test that forks must check the memory inside the child. The file tests write their inputs to the
 * test directory and read them back, with sizes chosen around the byte limit.
 */
#include "legal/legal_statement.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>

namespace quobra {
namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the sanitizer with this macro, while Clang answers through __has_feature. That
// query sits in a nested #if because a preprocessor without it could not parse the call.
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// These texts are compared whole, so a change of wording in accept_legal_statement has to be made
// here too.
const std::string kRefused = "The legal statement was not accepted; nothing was done.";
const std::string kCannotAsk =
    "This archive carries a legal statement that must be accepted before it is opened.\n"
    "Run the command in a console to read it, or add -accept to accept it.";
const std::string kQuestion = "Do you accept it? Type YES to accept, NO to stop: ";

// Stands in for the terminal: answers are handed out from the front of the queue, and everything
// written is collected in one string so that tests can check both its content and its order.
class FakeConsole final : public StatementConsole {
 public:
  bool terminal = true;
  std::deque<std::string> answers;  // then the end of input
  std::string out;
  bool stdin_is_terminal() override { return terminal; }
  void write_stdout(std::string_view text) override { out += text; }
  std::optional<std::string> read_line() override {
    // An empty queue reads as the end of input, which ends the question loop as a refusal, so a
    // test with too few answers fails instead of hanging.
    if (answers.empty()) return std::nullopt;
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Every test gets archive paths of its own, since AcceptedStatements lives
// for the whole process.
std::string unique_path(const std::string& tag) {
  // The counter grows with each call, so two calls with the same tag still give different paths
  // within this process.
  static int counter = 0;
  return (fs::path(::testing::TempDir()) / ("legal_" + tag + "_" + std::to_string(++counter) + ".qob")).string();
}

std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one byte after each hit, so overlapping matches would count separately.
  for (auto pos = haystack.find(needle); pos != std::string::npos; pos = haystack.find(needle, pos + 1)) ++n;
  return n;
}

TEST(AcceptLegalStatement, AnswersAtTheConsole) {
  struct Case {
    std::deque<std::string> answers;
    bool accepted;
    // How often the prompt must appear, which shows whether an answer was understood or asked for
    // again.
    std::size_t questions;
  };
  // Answers are trimmed and lowercased before they are compared, so "  Yes  " and "yes\r" both
  // become "yes". With only "ok" queued, the first question reads "ok" and loops, the second meets
  // the end of input: two questions and a refusal.
  const Case cases[] = {
      {{"  Yes  "}, true, 1},
      {{"Y"}, true, 1},
      {{"yes\r"}, true, 1},
      {{"YES"}, true, 1},
      {{"No"}, false, 1},
      {{"n"}, false, 1},
      {{"ok", "", "yes"}, true, 3},  // unknown and empty answers ask again
      {{"ok"}, false, 2},            // then the input ends: refused
      {{}, false, 1},
  };
  for (const auto& c : cases) {
    // A fresh path for each case: an earlier yes for the same path and text would be remembered,
    // and the next case would return before asking anything.
    const std::string path = unique_path("answers");
    FakeConsole console;
    console.answers = c.answers;
    auto result = accept_legal_statement(path, "Terms.", false, false, console);
    const std::string label = c.answers.empty() ? "(end of input)" : c.answers.front();
    EXPECT_EQ(result.has_value(), c.accepted) << label;
    if (!result) {
      EXPECT_EQ(result.error().kind, CommandErrorKind::LegalRefused) << label;
      EXPECT_EQ(result.error().message, kRefused) << label;
      EXPECT_EQ(exit_status_of(result.error().kind), 12);
    }
    EXPECT_EQ(count_of(console.out, "Terms."), 1u) << label << ": shown once";
    EXPECT_EQ(count_of(console.out, kQuestion), c.questions) << label;
    // Fixes the order of the output: heading, statement, blank line, then the first question.
    // Repeated questions follow without the statement.
    EXPECT_TRUE(console.out.starts_with("\nThis archive comes with a legal statement:\n\nTerms.\n\n" + kQuestion))
        << console.out;
    // A yes must be recorded and a refusal must leave no record, or a later call would open the
    // archive without asking.
    EXPECT_EQ(is_legal_statement_accepted(path, "Terms."), c.accepted) << label;
  }
}

TEST(AcceptLegalStatement, WithoutAskingOrWithoutAConsole) {
  struct Case {
    const char* label;
    bool quiet, accept, terminal;
    bool ok;
  };
  // Acceptance by switch is tested before quiet and before the terminal check, so it succeeds in
  // the first two rows. Without it, either quiet or a missing terminal is enough to refuse.
  const Case cases[] = {
      {"-accept", false, true, false, true},
      {"-accept and quiet", true, true, true, true},
      {"quiet at a terminal", true, false, true, false},
      {"no terminal", false, false, false, false},
  };
  for (const auto& c : cases) {
    const std::string path = unique_path("switches");
    FakeConsole console;
    console.terminal = c.terminal;
    // A yes lies ready on purpose: if the two refusing cases asked after all, they would succeed
    // and the check of the result would fail.
    console.answers = {"yes"};
    auto result = accept_legal_statement(path, "Terms.", c.quiet, c.accept, console);
    EXPECT_EQ(result.has_value(), c.ok) << c.label;
    if (!result) {
      EXPECT_EQ(result.error().kind, CommandErrorKind::LegalRefused) << c.label;
      EXPECT_EQ(result.error().message, kCannotAsk) << c.label;
    }
    EXPECT_EQ(console.out, "") << c.label << ": nothing is shown";
    // -accept is never recorded.
    EXPECT_FALSE(is_legal_statement_accepted(path, "Terms.")) << c.label;
  }
}

TEST(AcceptedStatements, RememberedPerCanonicalPathAndText) {
  const fs::path dir = fs::path(::testing::TempDir()) / "legal_paths";
  // The directory name is the same on each run, and create_symlink throws when the link is still
  // there from an earlier one.
  fs::remove_all(dir);
  fs::create_directories(dir / "sub");
  const fs::path real = dir / "real.qob";
  // The archive files must exist, because realpath resolves only existing paths; otherwise the
  // link and the real name would be compared as different strings.
  std::ofstream(real) << "x";
  const fs::path link = dir / "link.qob";
  fs::create_symlink(real, link);
  const fs::path other = dir / "other.qob";
  std::ofstream(other) << "x";

  FakeConsole console;
  console.answers = {"yes"};
  ASSERT_TRUE(accept_legal_statement(link.string(), "Text A", false, false, console));

  // The same file, however it is spelt, shares the acceptance; nothing is asked.
  for (const std::string& spelling : {real.string(), link.string(), (dir / "sub" / ".." / "real.qob").string(),
                                      dir.string() + "//real.qob"}) {
    EXPECT_TRUE(is_legal_statement_accepted(spelling, "Text A")) << spelling;
    // This console has no answers, so a question asked by mistake would end in a refusal as well
    // as leave output behind.
    FakeConsole silent;
    EXPECT_TRUE(accept_legal_statement(spelling, "Text A", false, false, silent)) << spelling;
    EXPECT_EQ(silent.out, "") << spelling;
  }
  // Another text, or another archive with the same text, needs its own.
  EXPECT_FALSE(is_legal_statement_accepted(real.string(), "Text B"));
  EXPECT_FALSE(is_legal_statement_accepted(other.string(), "Text A"));

  // Approving another text for the path replaces the first.
  remember_accepted_statement(real.string(), "Text B");
  // Recorded under the real name and looked up through the link: both sides are made canonical
  // first. A path keeps one text at a time, so Text A has to be accepted again.
  EXPECT_TRUE(is_legal_statement_accepted(link.string(), "Text B"));
  EXPECT_FALSE(is_legal_statement_accepted(link.string(), "Text A"));

  // Paths that do not exist are compared as given, separators aside.
  remember_accepted_statement("/no/such//dir/a.qob/", "T");
  // With realpath failing, only empty components are dropped: the double slash and the trailing
  // one both vanish, which leaves "/no/such/dir/a.qob".
  EXPECT_TRUE(is_legal_statement_accepted("/no/such/dir/a.qob", "T"));
  EXPECT_FALSE(is_legal_statement_accepted("/no/such/dir/b.qob", "T"));
}

TEST(LegalText, NormalisingAndLimits) {
  // Only a CR directly before a LF is dropped. The lone CR after "b" stays, and of "\r\r\n" the
  // first CR stays because another CR follows it, leaving "\r\n".
  EXPECT_EQ(normalize_line_endings("a\r\nb\rc\n\r\r\n"), "a\nb\rc\n\r\n");

  struct Case {
    std::optional<std::string> in;
    std::optional<std::string> out;  // when it is accepted
    bool ok = true;
  };
  const std::string at_limit(kMaxLegalStatementBytes, 'x');
  std::string crlf_at_limit;  // 32,768 lines of "x\r\n" become 65,536 bytes
  // The last line is "xx" with no line ending, since trimming would remove one. That makes 32,767
  // × 2 + 2 = 65,536 bytes once normalised, from 98,303 raw ones, so the limit must be applied
  // after the conversion.
  for (int i = 0; i < 32768; ++i) crlf_at_limit += i == 32767 ? "xx" : "x\r\n";
  // A text of nothing but white space is a success without a statement, not an error, and so is an
  // absent one.
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \t\r\n \xC2\xA0\xE3\x80\x80\n", std::nullopt},  // Unicode spaces only
      {"\xE2\x80\x83 Terms \r\nof use\xE2\x80\xA8", "Terms \nof use"},
      {at_limit, at_limit},
      {at_limit + "y", std::nullopt, false},
      {crlf_at_limit, normalize_line_endings(crlf_at_limit)},
      {"caf\xFF", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto got = load_legal_text(c.in);
    // Shortened because some inputs are over 65,000 bytes long and would flood a failure message.
    const std::string label = c.in ? c.in->substr(0, 20) : "(none)";
    ASSERT_EQ(got.has_value(), c.ok) << label;
    if (got) {
      EXPECT_EQ(*got, c.out) << label;
    } else {
      EXPECT_EQ(got.error().kind, CommandErrorKind::Usage) << label;
    }
  }
  EXPECT_EQ(normalize_line_endings(crlf_at_limit).size(), kMaxLegalStatementBytes);
  auto too_long = load_legal_text(at_limit + "y");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message, "The legal statement is too long (65537 bytes; at most 65536).");
}

TEST(LegalText, ReadingTheFileOfTheOption) {
  const fs::path dir = fs::path(::testing::TempDir()) / "legal_files";
  fs::create_directories(dir);
  struct Case {
    std::string bytes;
    // No value means the file must be refused as not being UTF-8.
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF\xEF\xBB\xBFTerms\r\n", "Terms"},  // as the archive will carry it
      {"Terms", "Terms"},
      {"Terms \xFF", std::nullopt},
  };
  int i = 0;
  for (const auto& c : cases) {
    const fs::path file = dir / ("s" + std::to_string(i++) + ".txt");
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // the file closed before it is read.
    std::ofstream(file, std::ios::binary) << c.bytes;
    auto got = read_legal_statement_file(file.string());
    if (c.text) {
      ASSERT_TRUE(got) << got.error().message;
      EXPECT_EQ(*got, *c.text);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().kind, CommandErrorKind::Usage);
      EXPECT_EQ(got.error().message, "The legal statement '" + file.string() + "' is not UTF-8 text.");
    }
  }
  auto missing = read_legal_statement_file("/no/such/terms.txt");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, CommandErrorKind::Usage);
  EXPECT_EQ(missing.error().message, "Cannot read the legal statement '/no/such/terms.txt': No such file or directory");
}

// The file is read only as far as it must be to show that its statement is
// too long, and what it keeps is bounded alike, whatever the file holds:
// white space and CR LF pairs that the archive's text leaves out do not count.
TEST(LegalText, ReadingTheFileOfTheOptionStopsPastTheLimit) {
  const fs::path dir = fs::path(::testing::TempDir()) / "legal_bounds";
  fs::create_directories(dir);
  const std::string at_limit(kMaxLegalStatementBytes, 'x');
  // After 65,536 bytes of text the reader asks for single bytes until the first three-byte space
  // is whole, then for 65,536 at a time. That is no multiple of 3, so later pieces also end inside
  // a space and the rest must be held back.
  std::string ideographic_spaces;  // cut across the pieces the file is read in
  for (int n = 0; n < 30000; ++n) ideographic_spaces += "\xE3\x80\x80";
  std::string crlf_lines;
  while (crlf_lines.size() + 3 <= kMaxLegalStatementBytes) crlf_lines += "ab\n";
  // 21,845 lines of "ab\n" are 65,535 bytes, but 87,380 with CR LF, so the raw file is over the
  // limit while its statement fits. The expected text also lacks the final LF, which is trimmed.
  std::string crlf_raw;
  for (char c : crlf_lines) crlf_raw += c == '\n' ? std::string("\r\n") : std::string(1, c);
  const std::string crlf_text = crlf_lines.substr(0, crlf_lines.size() - 1);
  struct Case {
    std::string label, bytes;
    std::optional<std::string> text;  // none: too long
  };
  // Space at either end is not counted, however long. Space inside counts once a character follows
  // it: 65,526 + 100,000 + 1 bytes in the last row, where the final "y" turns the pending space
  // into text.
  const Case cases[] = {
      {"at the limit", at_limit, at_limit},
      {"at the limit with space around it", std::string(100000, ' ') + at_limit + std::string(200000, '\n'), at_limit},
      {"at the limit with ideographic spaces after it", at_limit + ideographic_spaces, at_limit},
      {"CR LF pairs that fit once made LF", crlf_raw, crlf_text},
      {"one byte past it", at_limit + "y", std::nullopt},
      {"past it once the space inside counts", at_limit.substr(10) + std::string(100000, ' ') + "y", std::nullopt},
  };
  int i = 0;
  for (const Case& c : cases) {
    const fs::path file = dir / ("b" + std::to_string(i++) + ".txt");
    std::ofstream(file, std::ios::binary) << c.bytes;
    auto got = read_legal_statement_file(file.string());
    if (c.text) {
      ASSERT_TRUE(got) << c.label << ": " << got.error().message;
      EXPECT_EQ(*got, *c.text) << c.label;
    } else {
      ASSERT_FALSE(got) << c.label;
      EXPECT_EQ(got.error().kind, CommandErrorKind::Usage);
      // A regular file tells its size.
      EXPECT_EQ(got.error().message,
                "The legal statement is too long (" + std::to_string(c.bytes.size()) + " bytes; at most 65536).")
          << c.label;
    }
  }

  // An endless source and a huge file, in a child whose memory is limited
  // far below what reading either whole would take.
  const fs::path huge = dir / "huge.txt";
  // The file has to exist before resize_file can extend it to 8 GiB, which is 8,589,934,592 bytes,
  // the size expected in the message below.
  std::ofstream(huge).close();
  fs::resize_file(huge, 8ull << 30);
  const pid_t child = ::fork();
  if (child == 0) {
    // The address sanitizer maps its shadow memory under the same limit.
    if (!kAddressSanitizer) {
      // Set after the fork, so the 64 MiB limit on data memory binds the child alone and the rest
      // of the tests run without it.
      struct rlimit limit {64u << 20, 64u << 20};
      ::setrlimit(RLIMIT_DATA, &limit);
    }
    // A device has no size to report, so the message falls back to "more than 65,536", while the
    // regular file is measured with fstat.
    auto endless = read_legal_statement_file("/dev/zero");
    auto sparse = read_legal_statement_file(huge.string());
    // Test assertions made in the child would not reach the parent's results, so the verdict
    // travels as the exit status.
    const bool right =
        !endless && endless.error().message == "The legal statement is too long (more than 65,536 bytes; at most 65536)." &&
        !sparse && sparse.error().message == "The legal statement is too long (8589934592 bytes; at most 65536).";
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  fs::remove(huge);
}

// The real console question, in a child on a pseudo-terminal: it shows the
// statement once, asks again after an unclear answer, and remembers the yes.
TEST(AcceptLegalStatement, AtARealTerminal) {
  // The child's standard streams are the pseudo-terminal, so its result comes back through a
  // separate pipe and cannot mix with the screen text.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  int master = -1;
  const std::string path = unique_path("pty");
  pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(report[0]);
    auto result = accept_legal_statement(path, "Read me\nfirst.", false, false);
    std::string text = result ? "accepted" : result.error().message;
    // Checked here because the acceptance is stored in the child's own memory; the parent never
    // sees it.
    if (is_legal_statement_accepted(path, "Read me\nfirst.")) text += " remembered";
    (void)!::write(report[1], text.data(), text.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string screen;
  // The count is a running total, since screen keeps what earlier calls read. Each idle round
  // waits 50 ms, so 1,200 rounds give up after about a minute instead of hanging the test.
  auto wait_for = [&](std::size_t questions) {
    char buffer[512];
    for (int i = 0; i < 1200 && count_of(screen, kQuestion) < questions; ++i) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(master, &set);
      timeval tv{0, 50000};
      if (::select(master + 1, &set, nullptr, nullptr, &tv) <= 0) continue;
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      screen.append(buffer, static_cast<std::size_t>(n));
    }
  };
  // Each answer is sent only after its question has shown up, so the second line cannot be taken
  // as a reply to the first question.
  wait_for(1);
  (void)!::write(master, "maybe\n", 6);
  wait_for(2);
  (void)!::write(master, " Yes \n", 6);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Reading after the child has exited is fine for so short a report, which fits in the pipe's
  // buffer. The loop ends because no write end is open any more.
  std::string result;
  char buffer[256];
  ssize_t n;
  while ((n = ::read(report[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::close(master);
  EXPECT_EQ(result, "accepted remembered");
  // Only the first line is searched for, as a terminal can turn the statement's LF into CR LF.
  EXPECT_EQ(count_of(screen, "Read me"), 1u) << screen;
  EXPECT_EQ(count_of(screen, kQuestion), 2u) << screen;
}

}  // namespace
}  // namespace quobra
