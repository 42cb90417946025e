/*
 * Checks the settings code on two levels. The SettingsText tests pass strings straight to the
 * parser and the rewriter and touch no disk. The fixture tests point the environment variables
 * into a temporary folder, call the public functions, then compare the file byte for byte and read
 * the values back. Since the location is decided on every call, a test moves to another settings
 * file by changing a variable midway. Most tests walk a table of rows, each giving the input and
 * the exact expected outcome.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "util/display_text.h"

#include "settings/test_environment.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

// Binary mode keeps CR and LF as they are on disk. A missing file and an empty one both come back
// as an empty string, so a test that must tell them apart asks fs::exists.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Creates the parent folders first, because ofstream makes only the file. The unnamed stream
// closes at the end of the statement, so the bytes can be read back as soon as this returns. An
// existing file is truncated.
void spit(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// GoogleTest builds a new fixture for each test, so folder and environment are not shared between
// tests. Members are destroyed in reverse order: env goes before the folder its values point into.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // All three variables that settings_path consults are cleared, so a test starts with no
    // location at all and cannot reach the real settings of whoever runs it.
    for (const char* name : {"QUOBRA_GUI_SETTINGS", "XDG_CONFIG_HOME", "HOME"}) env.unset(name);
  }
  TempFolder tmp;
  ScopedEnv env;
};

TEST_F(SettingsFileTest, LocationFollowsTheVariablesInOrder) {
  const std::string root = tmp.path().string();
  // A missing optional means the variable is unset, while an empty string means set but empty, and
  // the two differ: an empty explicit path wins and yields an empty path, but an empty
  // XDG_CONFIG_HOME falls through to HOME. The second row shows that an explicit path that is not
  // UTF-8 is passed over in favour of the next variable.
  struct Case {
    std::optional<std::string> explicit_path, xdg, home;
    std::optional<std::string> expected;
  } cases[] = {
      {root + "/own.cfg", root + "/xdg", root + "/home", root + "/own.cfg"},
      {std::string("\xff\xfe"), root + "/xdg", root + "/home", root + "/xdg/quobra/settings.txt"},
      {std::nullopt, std::string(""), root + "/home", root + "/home/.config/quobra/settings.txt"},
      {std::nullopt, std::nullopt, root + "/home", root + "/home/.config/quobra/settings.txt"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::string(""), std::nullopt, root + "/home", std::string("")},
      // Relative or empty folders would put the file wherever the program starts.
      {std::nullopt, std::string("xdg"), root + "/home", root + "/home/.config/quobra/settings.txt"},
      {std::nullopt, std::nullopt, std::string(""), std::nullopt},
      {std::nullopt, std::string("xdg"), std::string("home"), std::nullopt},
  };
  for (const Case& c : cases) {
    // Sets or unsets on every row, so that a variable from the row before cannot leak into this
    // one.
    auto apply = [&](const char* name, const std::optional<std::string>& v) {
      if (v) env.set(name, *v);
      else env.unset(name);
    };
    apply("QUOBRA_GUI_SETTINGS", c.explicit_path);
    apply("XDG_CONFIG_HOME", c.xdg);
    apply("HOME", c.home);
    auto got = settings_path();
    // Fatal on a mismatch, so that below, a present result guarantees an expected value to
    // dereference.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->string(), *c.expected);
    }
  }
}

TEST_F(SettingsFileTest, EmptyExplicitPathOrNoVariableReadsAndWritesNothing) {
  env.set("QUOBRA_GUI_SETTINGS", "");
  // HOME is valid here on purpose: the empty explicit path must still win, so nothing may appear
  // under .config.
  env.set("HOME", tmp.path().string());
  settings_set("sounds", "off");
  // With no location the value is not kept in memory either; that happens only after
  // FileUnreadable and WriteFailed.
  EXPECT_FALSE(settings_get("sounds"));
  EXPECT_FALSE(fs::exists(tmp.path() / ".config"));
  EXPECT_TRUE(fs::is_empty(tmp.path()));

  env.unset("QUOBRA_GUI_SETTINGS");
  env.unset("HOME");
  settings_set("sounds", "off");
  EXPECT_FALSE(settings_get("sounds"));
}

// The key must be followed at once by "=": for key "skin" the line "skins=x" has 's' at index 4
// and does not match. "split=" is an entry with an empty value, which differs from no entry. Just
// one final CR belongs to the line end, so "language=fr\r\r" still holds a CR after trimming and
// is skipped.
TEST(SettingsText, ReadsTheFirstExactlyPrefixedLine) {
  struct Case {
    std::string_view text, key;
    std::optional<std::string> expected;
  } cases[] = {
      {"skin=a\nskin=b\n", "skin", "a"},
      {"skins=x\nskin=y\n", "skin", "y"},
      {"skins=x\n", "skin", std::nullopt},
      {" sounds=off\n", "sounds", std::nullopt},
      {"Sounds=off\n", "sounds", std::nullopt},
      {"sounds=off\r\nlanguage=fr\r\n", "sounds", "off"},
      {"sounds=off\r\nlanguage=fr\r\n", "language", "fr"},
      {"destination= /a b = c \n", "destination", " /a b = c "},
      {"split=", "split", ""},
      {"language=es", "language", "es"},
      {"", "language", std::nullopt},
      // Lines that cannot be entries are skipped, and a later entry applies.
      {"language=fr\xff\nlanguage=es\n", "language", "es"},
      {"language=f\rr\nlanguage=es\n", "language", "es"},
      {"language=fr\r\r\nlanguage=es\n", "language", "es"},
      {"skin=\xed\xa0\x80\nskin=dark", "skin", "dark"},  // an encoded surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings_value_in(c.text, c.key), c.expected) << c.text;
  }
}

// Readable lines are normalised and unreadable ones are copied raw. In the fourth row " sounds=on"
// stays because its leading space makes it another key, the three blank lines go, "x=1" gains the
// LF it lacked, and the new entry comes last. "a=1\r\n" loses its CR, whereas "a=1\r\r\n" is no
// entry and keeps both.
TEST(SettingsText, RewriteReplacesTheKeyAndKeepsEverythingElse) {
  struct Case {
    std::string_view text, key, value, expected;
  } cases[] = {
      {"skin=a\nskin=b\n", "skin", "c", "skin=c\n"},
      {"skin=a\n# note\nsounds=on\n", "skin", "c", "# note\nsounds=on\nskin=c\n"},
      {"a=1\r\nb=2\r\n", "c", "3", "a=1\nb=2\nc=3\n"},
      {" sounds=on\n\n   \n\t\nx=1", "sounds", "off", " sounds=on\nx=1\nsounds=off\n"},
      // Unicode white space alone (NBSP, ideographic space) is a blank line.
      {"\xc2\xa0\n\xe3\x80\x80\nk=v\n", "k", "w", "k=w\n"},
      {"skins=dark\nskin=a\n", "skin", "b", "skins=dark\nskin=b\n"},
      // Lines that are not UTF-8 are carried over byte for byte, never lost.
      {"\xff\xfe=1\nlanguage=fr\n", "language", "es", "\xff\xfe=1\nlanguage=es\n"},
      {"", "split", "0", "split=0\n"},
      // Skipped lines stay byte for byte, CR included, even for the key written.
      {"language=fr\xff\r\nlanguage=es\r\n", "language", "pt", "language=fr\xff\r\nlanguage=pt\n"},
      {"a=1\r\r\nb=\xff", "c", "3", "a=1\r\r\nb=\xff\nc=3\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings_text_with(c.text, c.key, c.value), c.expected) << c.text;
  }
}

TEST_F(SettingsFileTest, FirstWriteCreatesTheFolderChainAndOneLine) {
  // None of deep, config or quobra exists yet, so the first write has to create all three.
  env.set("XDG_CONFIG_HOME", (tmp.path() / "deep/config").string());
  settings_set("split", "0");
  fs::path file = tmp.path() / "deep/config/quobra/settings.txt";
  EXPECT_EQ(slurp(file), "split=0\n");
  EXPECT_EQ(settings_get("split"), "0");
  settings_set("language", "fr");
  // Writing an existing key moves it to the end, which is why language now comes first.
  settings_set("split", "700");
  EXPECT_EQ(slurp(file), "language=fr\nsplit=700\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
}

// What a window meets in a damaged file: the values it starts with, what its
// sound switch reads back after a click has written "off" (the window re-reads
// the setting every two seconds, so a value that does not read back flips the
// button back), and what the file holds afterwards.
TEST_F(SettingsFileTest, AWindowKeepsGoodLinesAndItsOwnValuesAndNeverLosesALine) {
  // The line is 15,000,013 bytes: over the line limit, yet in a file still small enough to be
  // read. The rows using it expect that line alone to be skipped and its neighbours to work.
  const std::string long_line = "destination=/" + std::string(15'000'000, 'a');
  // The good lines stand at the very front, so a reader that took just the first part of an
  // oversized file would find them. The row expects no values, which shows that such a file is
  // refused whole. The padding adds 1011 bytes a line until the text passes 17 MiB.
  std::string huge = "language=fr\nskin=pizza\n";
  while (huge.size() <= (17u << 20)) huge += "# padding " + std::string(1000, '-') + "\n";
  struct Case {
    std::string_view name;
    // Owned strings, since some rows are built by concatenation and a view of the temporary would
    // dangle. The row with a NUL needs the s suffix, as a plain literal would end at the NUL.
    std::string before;
    std::optional<std::string> language, skin, destination;  // what the window starts with
    std::string after;                                      // the file after the click
    bool notice;                                            // "cannot be saved" is said once
  } cases[] = {
      {"one bad byte beside the good lines", "language=fr\nnote=caf\xe9\nskin=pizza\n", "fr", "pizza", std::nullopt,
       "language=fr\nnote=caf\xe9\nskin=pizza\nsounds=off\n", false},
      {"a bad byte in the line it spoils", "language=fr\xff\r\nskin=pizza\r\nsounds=on\r\n", std::nullopt, "pizza",
       std::nullopt, "language=fr\xff\r\nskin=pizza\nsounds=off\n", false},
      {"a NUL and a stray CR", "language=f\0r\nskin=piz\rza\nlanguage=es\n"s, "es", std::nullopt, std::nullopt,
       "language=f\0r\nskin=piz\rza\nlanguage=es\nsounds=off\n"s, false},
      {"a 15 MB line", "language=fr\n" + long_line + "\nskin=pizza\ndestination=/out\n", "fr", "pizza", "/out",
       "language=fr\n" + long_line + "\nskin=pizza\ndestination=/out\nsounds=off\n", false},
      {"a 15 MB line at the end, without LF", "language=fr\n" + long_line, "fr", std::nullopt, std::nullopt,
       "language=fr\n" + long_line + "\nsounds=off\n", false},
      {"a 17 MiB file", huge, std::nullopt, std::nullopt, std::nullopt, huge, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own path, so values kept after a failed save and the one-time notice
    // cannot carry over from another row.
    fs::path file = tmp.path() / fmt::format("case{}/settings.txt", n++);
    env.set("QUOBRA_GUI_SETTINGS", file.string());
    spit(file, c.before);
    // These reads come before the first write, so they show what the file itself gives.
    EXPECT_EQ(settings_get("language"), c.language);
    EXPECT_EQ(settings_get("skin"), c.skin);
    EXPECT_EQ(settings_get("destination"), c.destination);
    // An empty optional also differs from "off", so this holds both for a missing entry and for
    // "sounds=on".
    EXPECT_NE(settings_get("sounds"), "off");  // the sound button starts on

    SettingsWriteResult click = settings_set("sounds", "off");
    EXPECT_EQ(settings_get("sounds"), "off");  // the button shows what was chosen
    EXPECT_EQ(slurp(file), c.after);
    EXPECT_EQ(click.has_value(), !c.notice);
    if (c.notice) {
      EXPECT_EQ(click.error().kind, SettingsWriteErrorKind::FileUnreadable);
      auto notice = settings_unsaved_notice();
      ASSERT_TRUE(notice);
      // The path is compared in its display_text form, the form in which the message is expected
      // to show it.
      EXPECT_NE(notice->find(display_text(file.native())), std::string::npos) << *notice;
      // Said once: the next click and the next look say nothing more, and
      // the window goes on with its own values.
      EXPECT_FALSE(settings_set("sounds", "on"));
      // A second key is kept as well: language read as nothing before, and from here reads "es",
      // although the file still begins with "language=fr".
      EXPECT_FALSE(settings_set("language", "es"));
      EXPECT_FALSE(settings_unsaved_notice());
      EXPECT_EQ(settings_get("sounds"), "on");
      EXPECT_EQ(settings_get("language"), "es");
      EXPECT_EQ(slurp(file), c.after);
    } else {
      EXPECT_FALSE(settings_unsaved_notice());
    }
  }
}

// A value the reader would skip is refused before the file is touched, so
// what is stored always reads back; the window keeps the old value.
TEST_F(SettingsFileTest, AValueThatWouldNotReadBackIsRefused) {
  fs::path file = tmp.path() / "settings.txt";
  env.set("QUOBRA_GUI_SETTINGS", file.string());
  const std::string before = "destination=/home/u/out\nskin=dark\n";
  spit(file, before);
  struct Case {
    std::string_view name;
    // Owned strings again, so that a value can carry a NUL in its middle.
    std::string key, value;
    SettingsWriteErrorKind kind;
  } cases[] = {
      {"a CR in a value", "destination", "/data/out\r", SettingsWriteErrorKind::LineBreak},
      {"an LF planting another key", "destination", "\nskin=x", SettingsWriteErrorKind::LineBreak},
      {"bytes that are not UTF-8", "destination", "/data/caf\xe9", SettingsWriteErrorKind::NotText},
      {"a NUL", "destination", "/data\0/x"s, SettingsWriteErrorKind::NotText},
      {"one byte over the line limit", "destination", std::string(kMaxSettingsLineBytes - 11, 'a'),
       SettingsWriteErrorKind::TooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsWriteResult result = settings_set(c.key, c.value);
    // Must be fatal, because error() may be called only on a result that holds an error.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(slurp(file), before);
    EXPECT_EQ(settings_get("destination"), "/home/u/out");
    // A refused value is the caller's mistake, not a location that cannot be saved to, so it must
    // not use up the one-time notice.
    EXPECT_FALSE(settings_unsaved_notice());
  }
  // The longest line that is read is also the longest that is written.
  const std::string longest(kMaxSettingsLineBytes - 12, 'a');
  // "destination=" takes 12 bytes, so this value makes a line of exactly kMaxSettingsLineBytes.
  // The refused row above used a value one byte longer: 11 + 1 + (limit - 11) = limit + 1.
  ASSERT_TRUE(settings_set("destination", longest));
  EXPECT_EQ(settings_get("destination"), longest);
}

// A rename onto the link's own path would put a regular file in its place, so the write has to
// replace the file the link leads to. Both checks are needed: the link is still one, and the new
// line is in its target.
TEST_F(SettingsFileTest, WriteThroughALinkKeepsTheLink) {
  fs::path real = tmp.path() / "real.txt";
  fs::path link = tmp.path() / "link.txt";
  spit(real, "a=1\n");
  fs::create_symlink(real, link);
  env.set("QUOBRA_GUI_SETTINGS", link.string());
  settings_set("b", "2");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "a=1\nb=2\n");
}

TEST_F(SettingsFileTest, LineBreakInKeyOrValueIsRefusedAndLeavesTheFileAsItWas) {
  fs::path file = tmp.path() / "conf/settings.txt";
  env.set("QUOBRA_GUI_SETTINGS", file.string());
  const std::string before = "destination=/home/u/out\r\n# note\n\nskin=dark\n";
  spit(file, before);
  // The last two rows put the break in the key, which is checked just like the value; the final
  // one is refused even though its value is empty.
  struct Case {
    std::string_view key, value;
  } cases[] = {
      {"destination", "\nskin=x"},  // would plant a second key
      {"destination", "/data/out\r"},
      {"destination", "a\r\nb"},
      {"skin\nsounds", "off"},
      {"\r", ""},
  };
  for (const Case& c : cases) {
    SettingsWriteResult result = settings_set(c.key, c.value);
    ASSERT_FALSE(result) << c.value;
    EXPECT_EQ(result.error().kind, SettingsWriteErrorKind::LineBreak);
    EXPECT_EQ(slurp(file), before);  // not even the CRLF and blank line are tidied
  }
  EXPECT_EQ(settings_get("skin"), "dark");
  // The stored line ends in CRLF, and its one final CR is not part of the value.
  EXPECT_EQ(settings_get("destination"), "/home/u/out");
  // The settings file is the sole entry in its folder, so the refused writes left no temporary
  // file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);

  // Without a file, a refused value creates neither the file nor its folder.
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "new/settings.txt").string());
  EXPECT_FALSE(settings_set("destination", "\nskin=x"));
  EXPECT_FALSE(fs::exists(tmp.path() / "new"));
}

TEST_F(SettingsFileTest, WriteReportsWhetherTheLineWasStored) {
  // A regular file where the parent folder should be makes the write fail even for root, whom
  // permission bits would not stop.
  fs::path blocker = tmp.path() / "not-a-folder";
  spit(blocker, "x");
  env.set("QUOBRA_GUI_SETTINGS", (blocker / "settings.txt").string());
  SettingsWriteResult under_file = settings_set("sounds", "off");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().kind, SettingsWriteErrorKind::WriteFailed);
  EXPECT_EQ(slurp(blocker), "x");

  // An empty path counts as no location, so the kind is NoFile and not WriteFailed.
  env.set("QUOBRA_GUI_SETTINGS", "");
  SettingsWriteResult nowhere = settings_set("sounds", "off");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().kind, SettingsWriteErrorKind::NoFile);

  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  EXPECT_TRUE(settings_set("sounds", "off"));
  EXPECT_EQ(settings_get("sounds"), "off");
}

// Spaces around a real path are part of it and come back untouched. A value of spaces alone is
// still stored, as the line "destination=   " is not blank, but settings_destination then falls
// back to the default, here HOME because it has no Desktop.
TEST_F(SettingsFileTest, DestinationKeepsSpacesAndFallsBackWhenBlank) {
  fs::path home = tmp.path() / "home";
  fs::create_directories(home);
  env.set("HOME", home.string());
  settings_set("destination", " /data/out  ");
  EXPECT_EQ(settings_destination(), " /data/out  ");
  settings_set("destination", "   ");
  EXPECT_EQ(settings_destination(), home.string());
}

TEST_F(SettingsFileTest, DefaultDestinationPrefersADesktopFolder) {
  fs::path home = tmp.path() / "home";
  fs::create_directories(home);
  env.set("HOME", home.string());
  EXPECT_EQ(default_destination_folder(), home);  // no Desktop
  spit(home / "Desktop", "a file");
  EXPECT_EQ(default_destination_folder(), home);  // Desktop is a regular file
  // The regular file has to go first, since a link cannot be created over an existing path.
  fs::remove(home / "Desktop");
  fs::create_directories(tmp.path() / "elsewhere");
  fs::create_directory_symlink(tmp.path() / "elsewhere", home / "Desktop");
  // The result is the link's own path, not the folder it leads to.
  EXPECT_EQ(default_destination_folder(), home / "Desktop");  // a link to a folder counts

  env.unset("HOME");
  EXPECT_EQ(default_destination_folder(), fs::current_path());
  // An empty HOME is not an absolute path, so it counts the same as an unset one.
  env.set("HOME", "");
  EXPECT_EQ(default_destination_folder(), fs::current_path());
}

}  // namespace
}  // namespace quobra
