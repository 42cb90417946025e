// The option parser: the order of its rules, what each option sets, the
// positional arguments, list files, and every usage error.

#include "cli/option_parser.h"

#include "desktop/desktop_menus.h"
#include "i18n/translate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace quobra {
namespace {

using Args = std::vector<std::string>;

// A fresh folder for the list and statement files of one test.
class TempDir {
 public:
  // mkdtemp replaces the six X characters in the buffer it is given, so the pattern is a mutable
  // local string and becomes path_ only once the folder exists. Without a folder no test could
  // write its files, so a failure ends the whole test program.
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quobra-parser-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    // The error_code overload keeps remove_all from throwing on a file-system error; an exception
    // leaving the destructor would terminate the test run.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // Each object owns its folder: a copy would delete it at the end of its own scope while the
  // other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // Gives a string rather than a path, so that tests can splice it into arguments such as "@" +
  // (dir / "dest.txt") and into expected messages.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The stream is a temporary, destroyed at the end of the statement, which flushes and closes the
// file before the parser opens it. Binary mode keeps CR LF and invalid bytes exactly as the test
// spells them.
void write_file(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Takes the result by value so that the record can be moved out of it. An error is reported as a
// non-fatal failure with its message and a default record comes back, so the caller's checks still
// run and a table goes on to its next row.
JobOptions record_of(ParseResult parsed) {
  if (auto* error = std::get_if<CommandError>(&parsed)) ADD_FAILURE() << "unexpected error: " << error->message;
  auto* record = std::get_if<JobOptions>(&parsed);
  return record ? std::move(*record) : JobOptions{};
}

// The message of a Usage error, ready to compare with the expected text. A result without an error
// gives "<no error>", which no test expects, so it shows up in the failed comparison. An error of
// another kind fails here even when its text is right.
std::string error_of(const ParseResult& parsed) {
  auto* error = std::get_if<CommandError>(&parsed);
  if (!error) return "<no error>";
  EXPECT_EQ(error->kind, CommandErrorKind::Usage) << error->message;
  return error->message;
}

// Folds the request's kind and its password into one text, so that a check needs a single
// comparison. The prefix keeps an empty given password ("given:") apart from "none" and "ask"; the
// password is read only when the kind is Given.
std::string password_of(const JobOptions& o) {
  switch (o.password.kind) {
    case PasswordRequestKind::None: return "none";
    case PasswordRequestKind::Ask: return "ask";
    case PasswordRequestKind::Given: return "given:" + std::string(o.password.given.view());
  }
  // Reached only by a kind outside the three cases; no test expects this text, so the comparison
  // fails.
  return "?";
}

// What one accepted line sets; each case checks the fields it names.
struct RecordCase {
  Args args;
  std::function<void(const JobOptions&)> check;
};

// Each row is parsed on its own and must be accepted. Rows that repeat an option pin that the
// later one wins: -v1m followed by -vn leaves no volume size. A plain number after -v is in bytes,
// yet -v1 gives 65536, so tiny sizes are raised; -v700m is 700 * 2^20 = 734003200 bytes. The long
// row from -r to -cfg- checks that those options are accepted and that none of them, nor the
// archive "o", ends up among the names.
TEST(OptionParser, OptionsSetTheirFields) {
  const std::vector<RecordCase> cases = {
      {{"a", "-m2", "-mt8", "out", "folder"},
       [](const JobOptions& o) {
         EXPECT_EQ(o.command, CommandCode::Add);
         EXPECT_EQ(o.level_mode, LevelMode::Zstd);
         // -m2 picks Zstandard level 3, not 2: the digit is a step on the parser's own scale,
         // which LevelOptions lists in full.
         EXPECT_EQ(o.zstd_level, 3);
         // -mt8 begins like a level option, so this also shows that it is read as a thread count
         // and leaves the level from -m2 alone.
         EXPECT_EQ(o.threads, 8u);
         // The first word after the command is the archive, and the words after it become names.
         // Because the command is an add, "out" gains the extension.
         EXPECT_EQ(o.archive_path, "out.qob");
         EXPECT_EQ(o.names, Args{"folder"});
       }},
      {{"a", "out", "f"},  // the defaults
       [](const JobOptions& o) {
         EXPECT_EQ(o.level_mode, LevelMode::Maximum);
         // Zero means that no count was given. It cannot come from an option, since -mt0 is
         // refused (see UsageErrors).
         EXPECT_EQ(o.threads, 0u);
         EXPECT_EQ(o.overwrite_mode, OverwriteMode::Ask);
         EXPECT_EQ(o.path_mode, PathMode::FullPaths);
         EXPECT_EQ(o.filter_mode, FilterMode::Trial);
         EXPECT_EQ(password_of(o), "none");
         // False only when all five fields are unset, so a single stray default fails the line.
         EXPECT_FALSE(o.volume_size || o.quiet || o.make_sfx || o.accept_legal || o.destination_dir);
       }},
      {{"a", "-mt256", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.threads, 256u); }},
      {{"a", "-m3", "-m55", "-m", "-md", "o", "f"},  // longer -m options and -m alone are ignored
       [](const JobOptions& o) { EXPECT_EQ(o.zstd_level, 9); }},
      {{"a", "-v0", "o", "f"}, [](const JobOptions& o) { EXPECT_FALSE(o.volume_size); }},
      {{"a", "-v1", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.volume_size, 65536u); }},
      {{"a", "-v700m", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.volume_size, 700u << 20); }},
      {{"a", "-v1m", "-vn", "o", "f"}, [](const JobOptions& o) { EXPECT_FALSE(o.volume_size); }},
      {{"a", "-v1m", "-v", "o", "f"}, [](const JobOptions& o) { EXPECT_FALSE(o.volume_size); }},
      {{"a", "-ver", "o", "f"}, [](const JobOptions& o) { EXPECT_FALSE(o.volume_size); }},  // -v falls through
      {{"a", "-psecret", "-p", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(password_of(o), "ask"); }},
      {{"a", "-p", "-psecret", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(password_of(o), "given:secret"); }},
      {{"a", "-e", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(password_of(o), "ask"); }},
      {{"a", "-hp", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(password_of(o), "ask"); }},
      {{"a", "-hpword", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(password_of(o), "given:word"); }},
      {{"a", "-P", "", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(password_of(o), "given:"); }},
      {{"a", "-P", "-x", "o", "f"},  // a value is taken whatever it looks like
       [](const JobOptions& o) {
         EXPECT_EQ(password_of(o), "given:-x");
         // Shows that "-x" was used up as the password. Read as an option too, it would have taken
         // "o" as its pattern.
         EXPECT_TRUE(o.excludes.empty());
       }},
      {{"x", "-y", "a.qob"}, [](const JobOptions& o) { EXPECT_EQ(o.overwrite_mode, OverwriteMode::Overwrite); }},
      {{"x", "-o", "a.qob"}, [](const JobOptions& o) { EXPECT_EQ(o.overwrite_mode, OverwriteMode::Overwrite); }},
      {{"x", "-o+", "a.qob"}, [](const JobOptions& o) { EXPECT_EQ(o.overwrite_mode, OverwriteMode::Overwrite); }},
      {{"x", "-n", "a.qob"}, [](const JobOptions& o) { EXPECT_EQ(o.overwrite_mode, OverwriteMode::Skip); }},
      {{"x", "-o+", "-o-", "a.qob"}, [](const JobOptions& o) { EXPECT_EQ(o.overwrite_mode, OverwriteMode::Skip); }},
      {{"x", "-or", "a.qob"}, [](const JobOptions& o) { EXPECT_EQ(o.overwrite_mode, OverwriteMode::Rename); }},
      {{"a", "-j", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.path_mode, PathMode::NamesOnly); }},
      {{"a", "-ep", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.path_mode, PathMode::NamesOnly); }},
      {{"a", "-ep1", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.path_mode, PathMode::NoBaseFolder); }},
      {{"a", "-idq", "o", "f"}, [](const JobOptions& o) { EXPECT_TRUE(o.quiet); }},
      {{"a", "-inul", "o", "f"}, [](const JobOptions& o) { EXPECT_TRUE(o.quiet); }},
      {{"a", "-mc-", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.filter_mode, FilterMode::Off); }},
      {{"a", "-mc+", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.filter_mode, FilterMode::Always); }},
      {{"a", "-mc+", "-mc", "o", "f"}, [](const JobOptions& o) { EXPECT_EQ(o.filter_mode, FilterMode::Trial); }},
      {{"a", "-sfx", "o", "f"}, [](const JobOptions& o) { EXPECT_TRUE(o.make_sfx); }},
      {{"a", "-sfx", "-sfx-", "o", "f"}, [](const JobOptions& o) { EXPECT_FALSE(o.make_sfx); }},
      {{"x", "-accept", "a.qob"}, [](const JobOptions& o) { EXPECT_TRUE(o.accept_legal); }},
      {{"x", "-x", "*.tmp", "-x*.bak", "a.qob", "-xold"},  // only -x accumulates
       [](const JobOptions& o) { EXPECT_EQ(o.excludes, (Args{"*.tmp", "*.bak", "old"})); }},
      {{"x", "-d", "one", "-d", "two", "a.qob"}, [](const JobOptions& o) { EXPECT_EQ(o.destination_dir, "two"); }},
      {{"x", "a.qob", "--", "-x", "-h"},  // after "--" everything is a name
       [](const JobOptions& o) {
         // The "--" itself is dropped, and the "-h" after it no longer ends the scan with a help
         // request.
         EXPECT_EQ(o.names, (Args{"-x", "-h"}));
         EXPECT_TRUE(o.excludes.empty());
       }},
      {{"X", "a.qob"}, [](const JobOptions& o) { EXPECT_EQ(o.command, CommandCode::ExtractWithPaths); }},
      {{"x", "a.qob", "docs", "out/"},
       [](const JobOptions& o) {
         // The trailing slash on the last word makes it the destination and takes it out of the
         // names, while "docs" stays. A backslash counts as well, as the next row shows.
         EXPECT_EQ(o.names, Args{"docs"});
         EXPECT_EQ(o.destination_dir, "out/");
       }},
      {{"e", "a.qob", "C:\\out\\"}, [](const JobOptions& o) { EXPECT_EQ(o.destination_dir, "C:\\out\\"); }},
      {{"l", "a.qob", "docs/"},  // only extraction takes a destination
       [](const JobOptions& o) {
         EXPECT_EQ(o.names, Args{"docs/"});
         EXPECT_FALSE(o.destination_dir);
       }},
      {{"x", "a.qob", "", "-", "@"}, [](const JobOptions& o) { EXPECT_EQ(o.names, (Args{"", "-", "@"})); }},
      {{"a", "-r", "-r0", "-s", "-ms", "-k", "-ibck", "-t", "-ts5", "-w/tmp", "-agYYMMDD", "-ap", "-scUL", "-ilogx",
        "-ierr", "-ioff", "-rr3", "-ri1", "-y-", "-cfg-", "o", "f"},
       [](const JobOptions& o) { EXPECT_EQ(o.names, Args{"f"}); }},
      {{"mt", "-legal", QUOBRA_SOURCE_DIR "/README.md", "-v1m", "song.wav", "pic.bmp"},
       [](const JobOptions& o) {
         EXPECT_EQ(o.command, CommandCode::MediaTest);
         EXPECT_EQ(o.names, (Args{"song.wav", "pic.bmp"}));
         // This command has no archive, so the first word is a name like the others and gets no
         // extension.
         EXPECT_TRUE(o.archive_path.empty());
         // Both options are accepted here but leave nothing in the record. The row still names a
         // real file for -legal, because the statement is read during the scan and a missing one
         // would be an error.
         EXPECT_FALSE(o.legal_statement || o.volume_size);
       }},
  };
  for (const auto& c : cases) {
    // The checks do not know their own arguments; the trace adds them to each failure raised
    // below, including the one from record_of.
    SCOPED_TRACE(::testing::PrintToString(c.args));
    c.check(record_of(parse_command_line(c.args)));
  }
}

// Two scales end in the same fields: -m0 to -m5 and the bare digits -0 to -9. Equal digits need
// not agree: -m3 gives level 9 but -3 gives level 3, and -m5 is Maximum while -5 is Zstandard
// level 5.
TEST(OptionParser, LevelOptions) {
  struct Case { const char* option; LevelMode mode; int level; };
  const Case cases[] = {
      {"-m0", LevelMode::Store, 0},   {"-m1", LevelMode::Zstd, 1},    {"-m2", LevelMode::Zstd, 3},
      {"-m3", LevelMode::Zstd, 9},    {"-m4", LevelMode::Zstd, 15},   {"-m5", LevelMode::Maximum, 0},
      {"-0", LevelMode::Store, 0},    {"-1", LevelMode::Zstd, 1},     {"-2", LevelMode::Zstd, 2},
      {"-3", LevelMode::Zstd, 3},     {"-4", LevelMode::Zstd, 4},     {"-5", LevelMode::Zstd, 5},
      {"-6", LevelMode::Zstd, 6},     {"-7", LevelMode::Zstd, 9},     {"-8", LevelMode::Zstd, 12},
      {"-9", LevelMode::Maximum, 0},
  };
  for (const auto& c : cases) {
    const JobOptions o = record_of(parse_command_line({"a", c.option, "o", "f"}));
    EXPECT_EQ(o.level_mode, c.mode) << c.option;
    // The zeros in the Store and Maximum rows are only fillers. Those modes leave zstd_level as it
    // was, so it is compared for Zstd rows alone.
    if (c.mode == LevelMode::Zstd) {
      EXPECT_EQ(o.zstd_level, c.level) << c.option;
    }
  }
  // A level without a Zstandard level keeps the one set before it.
  EXPECT_EQ(record_of(parse_command_line({"a", "-8", "-m0", "-m5", "o", "f"})).zstd_level, 12);
}

// The extension is added when the last path component has no dot after its first character. The
// dot in "dir.d/out" belongs to the folder and the one in ".hidden" leads the name, so both gain
// ".qob"; "x." already has a dot at its end and stays.
TEST(OptionParser, ArchiveNamesOfAnAddGetTheExtension) {
  struct Case { const char* given; const char* path; };
  const Case cases[] = {
      {"out", "out.qob"},          {"out.tar", "out.tar"},   {".hidden", ".hidden.qob"},
      {"dir.d/out", "dir.d/out.qob"}, {"a.b/c.d", "a.b/c.d"}, {"x.", "x."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(record_of(parse_command_line({"a", c.given, "f"})).archive_path, c.path) << c.given;
  EXPECT_EQ(record_of(parse_command_line({"x", "out"})).archive_path, "out");  // only for a new archive
}

TEST(OptionParser, UsageErrors) {
  TempDir dir;
  // The file must exist so that "l -legal" gets past reading it and reaches the error about the
  // command.
  write_file(dir / "terms.txt", std::string("Terms"));
  const std::string terms = dir / "terms.txt";
  struct Case { Args args; std::string message; };
  // Whole messages are compared, so a change of wording must be repeated here. Several rows pin
  // which rule speaks first: "-bogus" before "-h" gives the error, as the scan runs left to right,
  // and "zz" with a missing -legal file reports the file. "-X" is refused although "X" is a valid
  // command, and "Add" is understood but quoted back as typed.
  const std::vector<Case> cases = {
      {{"a", "-mt0", "o", "f"}, "Invalid thread count in option '-mt0' (use -mt1 .. -mt256)."},
      {{"a", "-mt257", "o", "f"}, "Invalid thread count in option '-mt257' (use -mt1 .. -mt256)."},
      {{"a", "-mt", "o", "f"}, "Invalid thread count in option '-mt' (use -mt1 .. -mt256)."},
      {{"a", "-mt4x", "o", "f"}, "Invalid thread count in option '-mt4x' (use -mt1 .. -mt256)."},
      {{"a", "-m7", "o", "f"}, "Invalid compression level '-m7' (use -m0 .. -m5)."},
      {{"a", "-vx", "o", "f"}, "Unknown option '-vx'. Use 'quobra -help' to see all options."},
      {{"a", "-vd", "o", "f"}, "Unknown option '-vd'. Use 'quobra -help' to see all options."},
      {{"a", "-v7q", "o", "f"},
       "Invalid volume size in option '-v7q'. Use -v700m, -v4.7g, -v1024k, or a size in bytes (-v471859200)."},
      {{"x", "-X", "a.qob"}, "Unknown option '-X'. Use 'quobra -help' to see all options."},
      {{"a", "o", "f", "-P"}, "Option -P needs a password argument."},
      {{"a", "o", "f", "-legal"}, "Option -legal needs a text file argument."},
      {{"a", "o", "f", "-cover"}, "Option -cover needs a picture file argument."},
      {{"x", "a.qob", "-d"}, "Option -d needs a directory argument."},
      {{"x", "a.qob", "-x"}, "Option -x needs a pattern argument."},
      {{}, "Missing command.\nUsage: quobra <command> [options] <archive.qob> [files...]\n"
           "Use 'quobra -help' for the full list of commands and options."},
      {{"-q"}, "Missing command.\nUsage: quobra <command> [options] <archive.qob> [files...]\n"
               "Use 'quobra -help' for the full list of commands and options."},
      {{"zz", "a.qob"}, "Unknown command 'zz'. Valid commands: a, x, e, l, v, lb, t, d, p.\nUse 'quobra -help' for details."},
      {{"", "a.qob"}, "Unknown command ''. Valid commands: a, x, e, l, v, lb, t, d, p.\nUse 'quobra -help' for details."},
      {{"Add"}, "Missing archive name for command 'Add'.\nUsage: quobra Add [options] <archive.qob> <files...>"},
      {{"x"}, "Missing archive name for command 'x'.\nUsage: quobra x [options] <archive.qob>"},
      {{"mt"}, "Missing file names.\nUsage: quobra mt [options] <file.wav|file.mod|file.bmp|...>..."},
      {{"a", "o"}, "No files specified to add.\nUsage: quobra a [options] <archive.qob> <file|dir|wildcard>..."},
      {{"d", "a.qob"}, "Name the files or folders to delete.\nUsage: quobra d <archive.qob> <name|folder|wildcard>..."},
      {{"x", "a.qob", "one/", "two/"}, "More than one destination directory specified."},
      {{"x", "-d", "one", "a.qob", "two\\"}, "More than one destination directory specified."},
      {{"a", "-d", "out", "o", "f"}, "A destination directory only makes sense when extracting."},
      {{"l", "-legal", terms, "a.qob"}, "-legal attaches a statement to a new archive: use it with 'a'."},
      {{"l", "-legal", dir / "none.txt", "a.qob"},
       "Cannot read the legal statement '" + (dir / "none.txt") + "': No such file or directory"},
      {{"zz", "-legal", dir / "none.txt"},  // read while scanning, before the command word
       "Cannot read the legal statement '" + (dir / "none.txt") + "': No such file or directory"},
      {{"t", "-v1m", "a.qob"}, "-v and -sfx shape a new archive: use them with 'a'."},
      {{"x", "-sfx", "a.qob"}, "-v and -sfx shape a new archive: use them with 'a'."},
      {{"x", "a.qob", "@" + (dir / "missing.txt")},
       "Cannot read list file '" + (dir / "missing.txt") + "': No such file or directory"},
      {{"a", "-bogus", "-h"}, "Unknown option '-bogus'. Use 'quobra -help' to see all options."},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(parse_command_line(c.args)), c.message) << ::testing::PrintToString(c.args);
}

TEST(OptionParser, HelpAndVersionEndTheScan) {
  // With help false the row expects a version request.
  struct Case { Args args; bool help; };
  const std::vector<Case> cases = {
      {{"-h"}, true},          {{"-H"}, true},          {{"-?"}, true},        {{"--help"}, true},
      {{"a", "-help", "-bogus"}, true},  // help before a faulty option; the other way round in UsageErrors
      {{"-V"}, false},         {{"-version"}, false},   {{"--version"}, false}, {{"zz", "--version"}, false},
  };
  for (const auto& c : cases) {
    ParseResult parsed = parse_command_line(c.args);
    // Together the two checks also rule out an error or a record: either would fail the first
    // check in a help row and the second in a version row.
    EXPECT_EQ(std::holds_alternative<HelpRequest>(parsed), c.help) << ::testing::PrintToString(c.args);
    EXPECT_EQ(std::holds_alternative<VersionRequest>(parsed), !c.help) << ::testing::PrintToString(c.args);
  }
  // The version number is spelled out, so raising it means changing this line too. The space after
  // it requires the number to end there.
  EXPECT_TRUE(version_line().starts_with("quobra 1.13.10 "));
  EXPECT_TRUE(version_line().ends_with("\n"));
  const std::string help = help_text();
  EXPECT_TRUE(help.starts_with("\nquobra - fast archiver for the .qob format\n"));
  EXPECT_TRUE(help.ends_with("\n"));
  // The line breaks on both sides demand a heading alone on its line, so the same word inside a
  // sentence does not count.
  for (const char* heading : {"USAGE", "COMMANDS", "OPTIONS", "EXAMPLES", "OTHER ARCHIVE FORMATS (read only)",
                              "PASSWORDS", "EXIT CODES", "SELECTING FILES (x, e, l, v, lb, t, p, d)", "NOTES"})
    EXPECT_NE(help.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
  // The help names the file-manager entries as the installed menus do.
  CURRENT_LANGUAGE = 0;
  const MenuLabels labels = translated_menu_labels();
  // Searching with the double quotes keeps a short label from matching inside a longer one.
  // Renaming a menu entry fails here until the help text follows.
  for (const std::string& label : {labels.add, labels.add_here, labels.extract, labels.extract_here, labels.extract_to})
    EXPECT_NE(help.find('"' + label + '"'), std::string::npos) << label;
}

TEST(OptionParser, ListFiles) {
  TempDir dir;
  // Some literals are split because a hex escape takes in every hex digit that follows: "\xFF"
  // joined to "byte" would swallow the "b". The lone CR must not end a line, and "last" has no
  // line break, so the final unfinished line is covered too.
  write_file(dir / "list.txt", std::string("\xEF\xBB\xBF"
                                                    "first.txt\r\n"
                                                    "\r\n"
                                                    "   \"with space.txt\"  \n"
                                                    "\"\"twice quoted\"\"\n"
                                                    "\t\n"
                                                    "lone\rcr\n"
                                                    "bad\xFF"
                                                    "byte\n"
                                                    "\u3000\u00A0wide spaces\u2003\n"
                                                    "last"));
  // The bytes EF BF BD are U+FFFD in UTF-8, the replacement for the invalid FF. Blank lines and
  // the line holding only a tab leave no entry, so ten lines give seven names.
  const Args expected = {"first.txt", "with space.txt", "twice quoted", "lone\rcr", "bad\xEF\xBF\xBD" "byte", "wide spaces", "last"};
  auto names = read_list_file(dir / "list.txt");
  // Must stop the test on failure, since the next line dereferences the result and an expected
  // that holds an error has no value.
  ASSERT_TRUE(names) << names.error().message;
  EXPECT_EQ(*names, expected);

  // Names from a list file keep their place among the others and are never
  // taken as the destination.
  write_file(dir / "dest.txt", std::string("inside/\n"));
  // Typed directly as the last word, "inside/" would be a destination for 'x'; coming from the
  // list, it stays a name between its neighbours.
  const JobOptions o = record_of(parse_command_line({"x", "a.qob", "before", "@" + (dir / "dest.txt"), "after"}));
  EXPECT_EQ(o.names, (Args{"before", "inside/", "after"}));
  EXPECT_FALSE(o.destination_dir);

  write_file(dir / "empty.txt", std::string("\n\n"));
  auto none = read_list_file(dir / "empty.txt");
  ASSERT_TRUE(none);
  // A file of blank lines is a success with no names, not a read error; the add command below is
  // what objects.
  EXPECT_TRUE(none->empty());
  // A list that names nothing leaves an add with nothing to add.
  EXPECT_EQ(error_of(parse_command_line({"a", "o", "@" + (dir / "empty.txt")})),
            "No files specified to add.\nUsage: quobra a [options] <archive.qob> <file|dir|wildcard>...");
}

}  // namespace
}  // namespace quobra
