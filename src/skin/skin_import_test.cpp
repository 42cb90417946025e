/*
 * Checks importing and removing skins against real temporary folders. Each test writes its source
 * files, calls the function and then compares folder listings and bytes, so leftovers and altered
 * contents show up as well as wrong return values. Refusals are table driven, with the exact
 * message expected for each case.
 */
#include "skin/skin_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "settings/test_environment.h"
#include "skin/skin_file.h"

namespace quobra::skin {
namespace {

using testing_support::TempFolder;
namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

// Binary mode matters because stored files are compared byte for byte. A file that cannot be
// opened reads as an empty string.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string skin_text(std::string_view name, std::string_view id) {
  return "{\"name\": \"" + std::string(name) + "\", \"id\": \"" + std::string(id) + "\", \"vars\": {}}";
}

// Directory order is unspecified, so the names are sorted to make lists comparable.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SkinImport, FileNames) {
  struct Case {
    std::string id, name;
  };
  // "ñandú" becomes "-and-": each accented letter takes two bytes but yields one dash.
  const Case cases[] = {
      {"my skin/2", "my-skin-2.skin.json"},
      {"plain_id-9", "plain_id-9.skin.json"},
      {"../../etc", "------etc.skin.json"},
      {"ñandú", "-and-.skin.json"},
      {"猫", "-.skin.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(skin_file_name(c.id), c.name) << c.id;
}

TEST(SkinImport, WritesTheTextAsReadUnderItsIdsName) {
  TempFolder home;
  const fs::path source = home.path() / "Chosen File.json";
  // The parser strips the byte order mark from its own view only, so finding it in the stored file
  // shows that the text was copied and not written anew.
  const std::string text = "\xEF\xBB\xBF" + skin_text("Mine", "my skin/2");
  write(source, text);
  const fs::path skins = home.path() / "config" / "quobra" / "skins";  // missing with its parents
  auto skin = import_skin_file(source, skins);
  ASSERT_TRUE(skin) << skin.error();
  EXPECT_EQ(skin->id, "my skin/2");
  EXPECT_TRUE(skin->user);
  // A list with exactly one name also shows that no temporary was left behind.
  EXPECT_EQ(names_in(skins), std::vector<std::string>{"my-skin-2.skin.json"});
  EXPECT_EQ(read(skins / "my-skin-2.skin.json"), text);

  // The same id again overwrites only the file of that name.
  write(skins / "older.json", skin_text("Mine, older", "my skin/2"));
  write(source, skin_text("Mine again", "my skin/2"));
  ASSERT_TRUE(import_skin_file(source, skins));
  EXPECT_EQ(read(skins / "my-skin-2.skin.json"), skin_text("Mine again", "my skin/2"));
  // Both files hold the same id now: import replaces by file name and does not search the folder
  // for other holders of the id.
  EXPECT_EQ(names_in(skins), (std::vector<std::string>{"my-skin-2.skin.json", "older.json"}));
}

TEST(SkinImport, Refusals) {
  TempFolder home;
  const fs::path skins = home.path() / "skins";
  // Writes the file and returns its path, so each table row below creates its own input while the
  // table is built.
  auto file = [&](std::string_view name, std::string_view text) {
    write(home.path() / name, text);
    return home.path() / name;
  };
  const fs::path big = home.path() / "big.json";
  {
    // One byte past the limit, mostly a hole: refused from its size.
    std::ofstream out(big, std::ios::binary);
    out << skin_text("Big", "big");
  }
  // The stream was closed by the end of the block above, so its text is in the file before the
  // size is extended.
  fs::resize_file(big, kMaxSkinFileBytes + 1);
  struct Case {
    const char* what;
    fs::path path;
    std::optional<fs::path> skins_dir;
    std::string message;
  };
  const Case cases[] = {
      {"a built-in id", file("moon.json", skin_text("Moon", "moon")), skins, "\"moon\" is the name of a built-in skin"},
      {"not JSON", file("bad.json", "{\"vars\" {}}"), skins, "expected ':'"},
      {"not UTF-8", file("latin1.json", "{\"name\": \"\xE9t\xE9\", \"vars\": {}}"), skins, "the file is not UTF-8 text"},
      {"above 1 MiB", big, skins, "the file is larger than 1 MiB"},
      {"missing", home.path() / "none.json", skins, "No such file or directory"},
      {"a folder", home.path(), skins, "not a regular file"},
      {"no settings folder", file("fine.json", skin_text("Fine", "fine")), std::nullopt, "no settings folder"},
  };
  for (const auto& c : cases) {
    auto skin = import_skin_file(c.path, c.skins_dir);
    ASSERT_FALSE(skin) << c.what;
    EXPECT_EQ(skin.error(), c.message) << c.what;
  }
  // Holds for all rows together, because each of them fails before the folder would be created.
  EXPECT_FALSE(fs::exists(skins)) << "nothing may be written by a refused import";

  // A skins "folder" that is a file cannot be created.
  write(home.path() / "blocked", "x");
  // Reuses fine.json, written while the table was built, so the blocked folder is the only
  // obstacle.
  auto blocked = import_skin_file(home.path() / "fine.json", home.path() / "blocked");
  ASSERT_FALSE(blocked);
  // The wording comes from the system, so only its presence is checked.
  EXPECT_FALSE(blocked.error().empty());
}

TEST(SkinImport, RemoveDeletesEveryFileWithTheId) {
  TempFolder home;
  const fs::path skins = home.path();
  write(skins / "a.skin.json", skin_text("A", "twin"));
  // The extension would keep this file from being loaded, yet removal finds it through its id.
  write(skins / "renamed.txt", skin_text("A, renamed", "twin"));
  write(skins / "other.json", skin_text("Other", "other"));
  // The closing brace is missing, so the file does not parse and stays although it mentions the
  // id.
  write(skins / "broken.json", "{\"id\": \"twin\"");
  write(skins / "moonish.json", skin_text("Moon", "moon"));
  remove_user_skin_files(skins, "twin");
  EXPECT_EQ(names_in(skins), (std::vector<std::string>{"broken.json", "moonish.json", "other.json"}));
  remove_user_skin_files(skins, "moon");  // built in: nothing is touched
  EXPECT_TRUE(fs::exists(skins / "moonish.json"));
  remove_user_skin_files(skins / "missing", "other");  // no folder: nothing happens
}

}  // namespace
}  // namespace quobra::skin
