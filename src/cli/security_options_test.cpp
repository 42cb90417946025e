// The command-line options of passwords and legal statements as the option
// parser reads them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/option_parser.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

// One command line, without the program name, and the request it must produce. The test compares
// given in every case, so it has to be empty for None and Ask.
struct PasswordCase {
  std::vector<std::string> args;
  PasswordRequestKind kind;
  std::string given;
};

TEST(SecurityOptions, PasswordRequests) {
  // Bare -p, -e and -hp ask for a password, while text glued to -p or -hp is the password itself.
  // -P takes the following argument even when that is empty, so Given with "" is a different
  // result from Ask.
  const std::vector<PasswordCase> cases = {
      {{"a", "x.qob", "f"}, PasswordRequestKind::None, ""},
      {{"a", "-p", "x.qob", "f"}, PasswordRequestKind::Ask, ""},
      {{"a", "-e", "x.qob", "f"}, PasswordRequestKind::Ask, ""},
      {{"a", "-hp", "x.qob", "f"}, PasswordRequestKind::Ask, ""},
      {{"a", "-psecret words", "x.qob", "f"}, PasswordRequestKind::Given, "secret words"},
      {{"a", "-hpsecret", "x.qob", "f"}, PasswordRequestKind::Given, "secret"},
      {{"a", "-P", "two words", "x.qob", "f"}, PasswordRequestKind::Given, "two words"},
      {{"a", "-P", "-q", "x.qob", "f"}, PasswordRequestKind::Given, "-q"},  // the next argument, whatever it is
      {{"a", "-P", "", "x.qob", "f"}, PasswordRequestKind::Given, ""},
      {{"a", "-pfirst", "x.qob", "-p", "f"}, PasswordRequestKind::Ask, ""},  // the last one wins
      {{"x", "-p", "x.qob", "-psecond"}, PasswordRequestKind::Given, "second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = parse_command_line(c.args);
    // The check must end the test here, because std::get throws when the variant holds the other
    // type.
    ASSERT_TRUE(std::holds_alternative<JobOptions>(parsed));
    const JobOptions& o = std::get<JobOptions>(parsed);
    EXPECT_EQ(o.password.kind, c.kind);
    // Also shows that a later option clears an earlier password: after "-pfirst" and then "-p",
    // given must be "" and not "first".
    EXPECT_EQ(o.password.given.view(), c.given);
  }
}

TEST(SecurityOptions, AcceptAndLegalStatementFiles) {
  testing::TempDir dir;
  // Two byte order marks, CRLF line ends and a final line end: the parsed statement must have lost
  // both marks and the last line end, and keep a single LF between the words.
  testing::write_file(dir / "terms.txt", "\xEF\xBB\xBF\xEF\xBB\xBFTerms\r\nhere\r\n");
  // 0xE9 starts a three-byte UTF-8 sequence, but the file ends right after it, so the text is
  // invalid although its first three bytes are plain ASCII.
  testing::write_file(dir / "latin1.txt", std::vector<std::uint8_t>{'c', 'a', 'f', 0xE9});

  auto accepted = parse_command_line({"t", "-accept", "x.qob"});
  ASSERT_TRUE(std::holds_alternative<JobOptions>(accepted));
  EXPECT_TRUE(std::get<JobOptions>(accepted).accept_legal);

  auto legal = parse_command_line({"a", "-legal", dir / "terms.txt", "x.qob", "f"});
  ASSERT_TRUE(std::holds_alternative<JobOptions>(legal));
  EXPECT_EQ(std::get<JobOptions>(legal).legal_statement, "Terms\nhere");  // as the archive will carry it

  struct ErrorCase {
    std::vector<std::string> args;
    std::string message;
  };
  // -P and -legal stand last in the first two cases so that no argument is left for them to take.
  // Messages about files hold the temporary folder's path and are therefore put together at run
  // time. /dev/zero has no end, so a parser that read the whole file before checking its length
  // would not return.
  const std::vector<ErrorCase> errors = {
      {{"a", "x.qob", "f", "-P"}, "Option -P needs a password argument."},
      {{"a", "x.qob", "f", "-legal"}, "Option -legal needs a text file argument."},
      {{"a", "-legal", dir / "none.txt", "x.qob", "f"},
       "Cannot read the legal statement '" + (dir / "none.txt") + "': No such file or directory"},
      {{"a", "-legal", dir / "latin1.txt", "x.qob", "f"},
       "The legal statement '" + (dir / "latin1.txt") + "' is not UTF-8 text."},
      {{"l", "-legal", dir / "terms.txt", "x.qob"}, "-legal attaches a statement to a new archive: use it with 'a'."},
      // Read only until it shows that the statement is too long.
      {{"a", "-legal", "/dev/zero", "x.qob", "f"},
       "The legal statement is too long (more than 65,536 bytes; at most 65536)."},
  };
  for (const auto& e : errors) {
    SCOPED_TRACE(::testing::PrintToString(e.args));
    auto parsed = parse_command_line(e.args);
    ASSERT_TRUE(std::holds_alternative<CommandError>(parsed));
    EXPECT_EQ(std::get<CommandError>(parsed).kind, CommandErrorKind::Usage);
    // The whole message is compared, so a change of wording in the parser has to be repeated in
    // the table above.
    EXPECT_EQ(std::get<CommandError>(parsed).message, e.message);
  }
}

}  // namespace
}  // namespace quobra
