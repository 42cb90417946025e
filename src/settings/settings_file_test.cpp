#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "settings/test_environment.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"QUOBRA_GUI_SETTINGS", "XDG_CONFIG_HOME", "HOME"}) env.unset(name);
  }
  TempFolder tmp;
  ScopedEnv env;
};

TEST_F(SettingsFileTest, LocationFollowsTheVariablesInOrder) {
  const std::string root = tmp.path().string();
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
  };
  for (const Case& c : cases) {
    auto apply = [&](const char* name, const std::optional<std::string>& v) {
      if (v) env.set(name, *v);
      else env.unset(name);
    };
    apply("QUOBRA_GUI_SETTINGS", c.explicit_path);
    apply("XDG_CONFIG_HOME", c.xdg);
    apply("HOME", c.home);
    auto got = settings_path();
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->string(), *c.expected);
    }
  }
}

TEST_F(SettingsFileTest, EmptyExplicitPathOrNoVariableReadsAndWritesNothing) {
  env.set("QUOBRA_GUI_SETTINGS", "");
  env.set("HOME", tmp.path().string());
  settings_set("sounds", "off");
  EXPECT_FALSE(settings_get("sounds"));
  EXPECT_FALSE(fs::exists(tmp.path() / ".config"));
  EXPECT_TRUE(fs::is_empty(tmp.path()));

  env.unset("QUOBRA_GUI_SETTINGS");
  env.unset("HOME");
  settings_set("sounds", "off");
  EXPECT_FALSE(settings_get("sounds"));
}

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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings_value_in(c.text, c.key), c.expected) << c.text;
  }
}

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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(settings_text_with(c.text, c.key, c.value), c.expected) << c.text;
  }
}

TEST_F(SettingsFileTest, FirstWriteCreatesTheFolderChainAndOneLine) {
  env.set("XDG_CONFIG_HOME", (tmp.path() / "deep/config").string());
  settings_set("split", "0");
  fs::path file = tmp.path() / "deep/config/quobra/settings.txt";
  EXPECT_EQ(slurp(file), "split=0\n");
  EXPECT_EQ(settings_get("split"), "0");
  settings_set("language", "fr");
  settings_set("split", "700");
  EXPECT_EQ(slurp(file), "language=fr\nsplit=700\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
}

TEST_F(SettingsFileTest, NonUtf8FileReadsAsEmptyButKeepsItsLinesOnWrite) {
  fs::path file = tmp.path() / "s.txt";
  env.set("QUOBRA_GUI_SETTINGS", file.string());
  spit(file, "language=fr\nname=\xff\n");
  EXPECT_FALSE(settings_get("language"));
  settings_set("sounds", "off");
  EXPECT_EQ(slurp(file), "language=fr\nname=\xff\nsounds=off\n");
}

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
  EXPECT_EQ(settings_get("destination"), "/home/u/out");
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);

  // Without a file, a refused value creates neither the file nor its folder.
  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "new/settings.txt").string());
  EXPECT_FALSE(settings_set("destination", "\nskin=x"));
  EXPECT_FALSE(fs::exists(tmp.path() / "new"));
}

TEST_F(SettingsFileTest, WriteReportsWhetherTheLineWasStored) {
  fs::path blocker = tmp.path() / "not-a-folder";
  spit(blocker, "x");
  env.set("QUOBRA_GUI_SETTINGS", (blocker / "settings.txt").string());
  SettingsWriteResult under_file = settings_set("sounds", "off");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.error().kind, SettingsWriteErrorKind::WriteFailed);
  EXPECT_EQ(slurp(blocker), "x");

  env.set("QUOBRA_GUI_SETTINGS", "");
  SettingsWriteResult nowhere = settings_set("sounds", "off");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error().kind, SettingsWriteErrorKind::NoFile);

  env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "s.txt").string());
  EXPECT_TRUE(settings_set("sounds", "off"));
  EXPECT_EQ(settings_get("sounds"), "off");
}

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
  fs::remove(home / "Desktop");
  fs::create_directories(tmp.path() / "elsewhere");
  fs::create_directory_symlink(tmp.path() / "elsewhere", home / "Desktop");
  EXPECT_EQ(default_destination_folder(), home / "Desktop");  // a link to a folder counts

  env.unset("HOME");
  EXPECT_EQ(default_destination_folder(), fs::current_path());
}

}  // namespace
}  // namespace quobra
