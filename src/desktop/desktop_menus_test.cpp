#include "desktop/desktop_menus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "i18n/translate.h"
#include "settings/test_environment.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

// A file that cannot be opened reads as an empty string; the script test relies on this when a
// script is expected to log nothing.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every regular file below root, by relative path.
std::map<std::string, std::string> tree(const fs::path& root) {
  // The map sorts by path, so comparisons do not depend on the order in which the folder is
  // listed. Empty folders leave no trace in it.
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = slurp(e.path());
  }
  return out;
}

// Returns what the shell command printed, with standard error mixed in. A failure adds "[status
// N]", so comparing with "" checks both silence and success. N is the raw value from pclose: on
// Linux an exit status of 1 shows as 256.
std::string run_command(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return "cannot run: " + command;
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  int status = ::pclose(pipe);
  if (status != 0) out += "[status " + std::to_string(status) + "]";
  return out;
}

// One recorded helper call; the defaulted comparison lets a test compare the whole list at once,
// order included.
struct Call {
  std::string program;
  fs::path argument;
  bool operator==(const Call&) const = default;
};

// Gives each test its own temporary HOME and data folder and its own list of recorded calls. Tests
// may change the environment further through env.
class DesktopMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only named, not created: tests that expect a refusal check that the folder still does not
    // exist.
    data = tmp.path() / "data";
    env.set("HOME", (tmp.path() / "home").string());
    env.set("XDG_DATA_HOME", data.string());
    env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "settings.txt").string());
    // Pinned because the expected texts below contain the English labels.
    env.set("QUOBRA_GUI_LANG", "en");
    // An install overwrites this global, so TearDown puts it back for the tests that follow.
    saved_language = CURRENT_LANGUAGE;
  }
  void TearDown() override { CURRENT_LANGUAGE = saved_language; }

  // The returned function notes the call and starts nothing. It holds a pointer to the fixture, so
  // it must not be used after the test ends.
  HelperRunner recorder() {
    return [this](const std::string& program, const fs::path& arg) { calls.push_back({program, arg}); };
  }

  TempFolder tmp;
  ScopedEnv env;
  fs::path data;
  std::vector<Call> calls;
  LanguageIndex saved_language = 0;
};

// These files need not exist: install_shell_menus only quotes the paths into the texts it writes.
const MenuPrograms kPlainPrograms{fs::path("/usr/bin/quobra"), fs::path("/usr/bin/oxtel")};

// Spelled out again because the original is private to its source file; a change to the filter
// there has to be repeated here.
const std::string kArchiveFilter =
    "for f in \"$@\"; do case \"$f\" in *.qob|*.QOB|*.zip|*.ZIP|*.tar|*.TAR|*.gz|*.GZ|*.tgz|*.TGZ) "
    "set -- \"$@\" \"$f\";; esac; shift; done\n"
    "[ $# -gt 0 ] || exit 0\n";

// Pins the complete result of an install: message, helper calls, texts and file modes. A
// deliberate change to any generated text has to be made here too.
TEST_F(DesktopMenusTest, InstallWritesEveryFileByteForByte) {
  auto result = install_shell_menus(false, kPlainPrograms, recorder());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result,
            "The Quobra right-click menu was added for Dolphin (KDE), Nemo (Cinnamon) and Nautilus (GNOME: "
            "Scripts > Quobra), in " + data.string() +
                ".\nRestart the file manager if it was open (nautilus -q, nemo -q).");
  // The MIME database comes first, then the desktop database, each given its own folder below the
  // data folder.
  EXPECT_EQ(calls, (std::vector<Call>{{"update-mime-database", data / "mime"},
                                      {"update-desktop-database", data / "applications"}}));

  const std::string kde_files =
      "[Desktop Entry]\nType=Service\nMimeType=all/allfiles;inode/directory;\n"
      "Actions=quobraAdd;quobraAddHere;\nX-KDE-Submenu=Quobra\nX-KDE-Priority=TopLevel\n\n"
      "[Desktop Action quobraAdd]\nName=Add to archive…\nIcon=archive-insert\n"
      "Exec=\"/usr/bin/quobra\" --add %F\n\n"
      "[Desktop Action quobraAddHere]\nName=Add to archive here\nIcon=archive-insert\n"
      "Exec=\"/usr/bin/quobra\" --add-here %F\n";
  // Here --extract has %f, while the Nemo action for the same label has %F and limits the
  // selection to one item instead.
  const std::string kde_archive =
      "[Desktop Entry]\nType=Service\n"
      "MimeType=application/x-quobra;application/zip;application/x-tar;application/gzip;"
      "application/x-compressed-tar;\n"
      "Actions=quobraExtract;quobraHere;quobraTo;\nX-KDE-Submenu=Quobra\nX-KDE-Priority=TopLevel\n\n"
      "[Desktop Action quobraExtract]\nName=Extract files…\nIcon=archive-extract\n"
      "Exec=\"/usr/bin/oxtel\" --extract %f\n\n"
      "[Desktop Action quobraHere]\nName=Extract here\nIcon=archive-extract\n"
      "Exec=\"/usr/bin/oxtel\" --extract-here %F\n\n"
      "[Desktop Action quobraTo]\nName=Extract to its own folder\nIcon=archive-extract\n"
      "Exec=\"/usr/bin/oxtel\" --extract-to %F\n";
  // Uses the label unchanged in both Name and Comment, which works because the English labels
  // contain no underscore to double.
  auto nemo = [](std::string label, std::string exec, std::string icon, std::string sel, std::string ext) {
    return "[Nemo Action]\nName=Quobra: " + label + "\nComment=" + label + "\nExec=" + exec + "\nIcon-Name=" +
           icon + "\nSelection=" + sel + "\nExtensions=" + ext + ";\n";
  };
  const std::map<std::string, std::string> expected = {
      {"mime/packages/quobra.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
       "  <mime-type type=\"application/x-quobra\">\n"
       "    <comment>Quobra archive</comment>\n"
       "    <sub-class-of type=\"application/octet-stream\"/>\n"
       "    <magic priority=\"60\"><match type=\"string\" value=\"\\x89QOB\\r\\n\\x1a\\n\" offset=\"0\"/></magic>\n"
       "    <glob pattern=\"*.qob\"/>\n"
       "  </mime-type>\n"
       "</mime-info>\n"},
      {"applications/oxtel.desktop",
       "[Desktop Entry]\nType=Application\nName=Oxtel\nComment=Browse and extract .qob archives\n"
       "Exec=\"/usr/bin/oxtel\" %f\nMimeType=application/x-quobra;\nCategories=Utility;Archiving;\n"
       "Terminal=false\n"},
      {"kio/servicemenus/quobra.desktop", kde_files},
      {"kio/servicemenus/quobra-archive.desktop", kde_archive},
      {"kservices5/ServiceMenus/quobra.desktop", kde_files},
      {"kservices5/ServiceMenus/quobra-archive.desktop", kde_archive},
      {"nemo/actions/quobra-1-add.nemo_action",
       nemo("Add to archive…", "\"/usr/bin/quobra\" --add %F", "archive-insert", "notnone", "any")},
      {"nemo/actions/quobra-2-add-here.nemo_action",
       nemo("Add to archive here", "\"/usr/bin/quobra\" --add-here %F", "archive-insert", "notnone", "any")},
      {"nemo/actions/quobra-3-extract.nemo_action",
       nemo("Extract files…", "\"/usr/bin/oxtel\" --extract %F", "archive-extract", "s", "qob;zip;tar;gz;tgz")},
      {"nemo/actions/quobra-4-extract-here.nemo_action",
       nemo("Extract here", "\"/usr/bin/oxtel\" --extract-here %F", "archive-extract", "notnone",
            "qob;zip;tar;gz;tgz")},
      {"nemo/actions/quobra-5-extract-to.nemo_action",
       nemo("Extract to its own folder", "\"/usr/bin/oxtel\" --extract-to %F", "archive-extract", "notnone",
            "qob;zip;tar;gz;tgz")},
      {"nautilus/scripts/Quobra/Add to archive…", "#!/bin/sh\nexec '/usr/bin/quobra' --add \"$@\"\n"},
      {"nautilus/scripts/Quobra/Add to archive here", "#!/bin/sh\nexec '/usr/bin/quobra' --add-here \"$@\"\n"},
      {"nautilus/scripts/Quobra/Extract files…",
       "#!/bin/sh\n" + kArchiveFilter + "exec '/usr/bin/oxtel' --extract \"$1\"\n"},
      {"nautilus/scripts/Quobra/Extract here",
       "#!/bin/sh\n" + kArchiveFilter + "exec '/usr/bin/oxtel' --extract-here \"$@\"\n"},
      {"nautilus/scripts/Quobra/Extract to its own folder",
       "#!/bin/sh\n" + kArchiveFilter + "exec '/usr/bin/oxtel' --extract-to \"$@\"\n"},
  };
  // Comparing whole trees catches an unexpected extra file as well as a missing or altered one.
  EXPECT_EQ(tree(data), expected);

  // KDE menus and Nautilus scripts are executable; the rest keep the default.
  for (const auto& [rel, text] : expected) {
    bool executable = rel.starts_with("kio/") || rel.starts_with("kservices5/") || rel.starts_with("nautilus/");
    auto perms = fs::status(data / rel).permissions();
    EXPECT_EQ(perms & fs::perms::owner_exec, executable ? fs::perms::owner_exec : fs::perms::none) << rel;
    if (executable) {
      // The full mode is compared because write_menu_file sets it with chmod, whatever the umask
      // is.
      EXPECT_EQ(perms, static_cast<fs::perms>(0755)) << rel;
    }
  }
}

// Runs the real database tools, so it needs update-mime-database, update-desktop-database,
// desktop-file-validate and xdg-mime on the machine. It follows the .qob type from installed to
// recognised to forgotten.
TEST_F(DesktopMenusTest, InstalledFilesSatisfyTheDesktopTools) {
  // Neighbours that are not ours must survive the uninstall.
  const std::map<std::string, std::string> neighbours = {
      {"nemo/actions/other.nemo_action", "[Nemo Action]\n"},
      {"kio/servicemenus/other.desktop", "[Desktop Entry]\n"},
      {"applications/other.desktop", "[Desktop Entry]\n"},
  };
  for (const auto& [rel, text] : neighbours) {
    fs::create_directories((data / rel).parent_path());
    std::ofstream(data / rel) << text;
  }
  // Taken before the install, so it holds the neighbours alone and can be compared with what the
  // uninstall leaves.
  const std::map<std::string, std::string> before = tree(data);

  auto result = install_shell_menus(false, kPlainPrograms, run_helper_program);
  ASSERT_TRUE(result) << result.error();
  for (const char* rel : {"applications/oxtel.desktop"}) {
    EXPECT_EQ(run_command("desktop-file-validate '" + (data / rel).string() + "'"), "") << rel;
  }
  const std::string home = (tmp.path() / "home").string();
  // Points xdg-mime at the temporary folders while keeping the system's own MIME data, so the type
  // can only come from this install's files or from /usr/share.
  const std::string xdg = "HOME='" + home + "' XDG_DATA_HOME='" + data.string() + "' XDG_DATA_DIRS=/usr/share ";
  // One file has the extension but unrelated content, the other the leading bytes but no
  // extension, so the glob and the magic rule are tested apart.
  std::ofstream(tmp.path() / "x.qob") << "anything";
  std::ofstream(tmp.path() / "no-extension", std::ios::binary) << "\x89QOB\r\n\x1a\n and the rest";
  EXPECT_EQ(run_command(xdg + "xdg-mime query filetype '" + (tmp.path() / "x.qob").string() + "'"),
            "application/x-quobra\n");
  EXPECT_EQ(run_command(xdg + "xdg-mime query filetype '" + (tmp.path() / "no-extension").string() + "'"),
            "application/x-quobra\n");

  auto removed = uninstall_shell_menus(run_helper_program);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, "The Quobra right-click menu was removed.");
  EXPECT_FALSE(fs::exists(data / kNautilusScriptFolder));
  // What is left: the neighbours, plus what the database tools generate.
  std::map<std::string, std::string> after = tree(data);
  // The database tools keep their own output below mime/ and in mimeinfo.cache. It is taken out
  // before the comparison, since the uninstall deletes only the installed files and has the tools
  // rebuild the rest.
  std::erase_if(after, [](const auto& kv) {
    return kv.first.starts_with("mime/") || kv.first == "applications/mimeinfo.cache";
  });
  EXPECT_EQ(after, before);
  // The tool generates this file from the installed package, so its absence shows that the
  // database was rebuilt after the package was removed.
  EXPECT_FALSE(fs::exists(data / "mime/application/x-quobra.xml"));
  // Only checks that the type is no longer ours; what the system calls the file instead is left
  // open.
  EXPECT_NE(run_command(xdg + "xdg-mime query filetype '" + (tmp.path() / "x.qob").string() + "'"),
            "application/x-quobra\n");
  // Uninstalling again, with nothing there, still succeeds.
  EXPECT_TRUE(uninstall_shell_menus(run_helper_program));
}

// Checks the quoting first as plain text and then by running the generated scripts through a real
// shell.
TEST_F(DesktopMenusTest, ShellAndExecCharactersInProgramPathsAreQuoted) {
  // The single backslash in the path becomes four in the result, written as eight in this literal.
  // The quote, the backquote and the dollar sign gain one backslash each.
  EXPECT_EQ(escape_exec_arg("/opt/a\"b\\c`d$e/quobra"), "\"/opt/a\\\"b\\\\\\\\c\\`d\\$e/quobra\"");
  EXPECT_EQ(shell_single_quote("/opt/it's/oxtel"), "'/opt/it'\\''s/oxtel'");
  // The ellipsis, a multi-byte character, must come through unchanged while both kinds of slash
  // turn into "-".
  EXPECT_EQ(escape_menu_label("a/b\\c…"), "a-b-c…");
  // The underscore is doubled in Name only.
  EXPECT_EQ(nemo_action_text("A_b", "x", "i", "s", "any"),
            "[Nemo Action]\nName=Quobra: A__b\nComment=A_b\nExec=x\nIcon-Name=i\nSelection=s\nExtensions=any;\n");

  // Programs in a folder whose name would break out of any quoting: the
  // Nautilus scripts must still start exactly these programs, with exactly
  // the selection, and nothing else may run.
  const fs::path odd = tmp.path() / "it's $(touch PWNED) `x` \"q\" \\ here";
  fs::create_directories(odd);
  const fs::path log = tmp.path() / "args.log";
  for (const char* name : {"quobra", "oxtel"}) {
    std::ofstream(odd / name) << "#!/bin/sh\nprintf '%s|' \"$(basename \"$0\")\" \"$@\" >> '" << log.string()
                              << "'\necho >> '" << log.string() << "'\n";
    fs::permissions(odd / name, static_cast<fs::perms>(0755));
  }
  // The recorder is enough here, as no database is consulted in this test.
  ASSERT_TRUE(install_shell_menus(false, {odd / "quobra", odd / "oxtel"}, recorder()));
  // The extractor's entry is still a valid desktop entry with such a path.
  EXPECT_EQ(run_command("desktop-file-validate '" + (data / "applications/oxtel.desktop").string() + "'"), "");
  const std::string exec = escape_exec_arg(odd / "quobra");
  // Checks that the escaped path reaches the KDE menu exactly as escape_exec_arg returned it; the
  // service menu itself is not run.
  EXPECT_NE(slurp(data / "kio/servicemenus/quobra.desktop").find("Exec=" + exec + " --add %F\n"), std::string::npos);
  const fs::path scripts = data / kNautilusScriptFolder;
  // Holds the script's file name, its arguments as shell text, and the expected log line without
  // its line end. An empty log line means that no program may be started.
  struct Run {
    std::string script, args, logged;
  } runs[] = {
      {"Add to archive…", "'a b' c", "quobra|--add|a b|c|"},
      {"Add to archive here", "x", "quobra|--add-here|x|"},
      {"Extract files…", "notes.txt one.qob two.zip", "oxtel|--extract|one.qob|"},
      {"Extract here", "a.TGZ b.txt c.tar.gz", "oxtel|--extract-here|a.TGZ|c.tar.gz|"},
      {"Extract to its own folder", "p.zip q.QOB", "oxtel|--extract-to|p.zip|q.QOB|"},
      {"Extract here", "only.txt", ""},  // nothing left: ends quietly, runs nothing
  };
  for (const Run& r : runs) {
    // Removed before each run, so that a script which starts nothing is not credited with the
    // previous run's line.
    fs::remove(log);
    // Runs in the temporary folder, so a "touch PWNED" that slipped through the quoting would
    // leave its file where the last check looks. The empty output also shows that the script ended
    // with status 0.
    EXPECT_EQ(run_command("cd '" + tmp.path().string() + "' && sh '" + (scripts / r.script).string() + "' " + r.args),
              "")
        << r.script;
    EXPECT_EQ(slurp(log), r.logged.empty() ? "" : r.logged + "\n") << r.script;
  }
  // The program folder's name contains "$(touch PWNED)"; this file would exist if a shell had
  // expanded it.
  EXPECT_FALSE(fs::exists(tmp.path() / "PWNED"));
}

// Each case is refused before the first write, with the exact error text. The second case has two
// reasons for refusal and shows that the missing extractor is reported ahead of --all-users.
TEST_F(DesktopMenusTest, NothingIsWrittenWithoutExtractorOrForAllUsers) {
  struct Case {
    bool all_users;
    MenuPrograms programs;
    std::string error;
  } cases[] = {
      {false, {fs::path("/usr/bin/quobra"), std::nullopt}, "Oxtel was not found next to quobra"},
      {true, {fs::path("/usr/bin/quobra"), std::nullopt}, "Oxtel was not found next to quobra"},
      {true, kPlainPrograms, "--all-users is only available on Windows; run --install-menu as each user."},
      {false, {std::unexpected(std::string("No such file or directory")), fs::path("/usr/bin/oxtel")},
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    auto result = install_shell_menus(c.all_users, c.programs, recorder());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    // Not even the data folder may have been created, and no helper called.
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(DesktopMenusTest, DataFolderComesFromXdgOrHome) {
  // An empty value counts as not set, so the folder falls back to the one below HOME.
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(desktop_data_dir(), tmp.path() / "home/.local/share");
  ASSERT_TRUE(install_shell_menus(false, kPlainPrograms, recorder()));
  EXPECT_TRUE(fs::exists(tmp.path() / "home/.local/share/applications/oxtel.desktop"));

  // With neither variable left there is no folder to work in, and both directions report the same
  // error.
  env.unset("XDG_DATA_HOME");
  env.unset("HOME");
  EXPECT_EQ(install_shell_menus(false, kPlainPrograms, recorder()).error(), "HOME is not set");
  EXPECT_EQ(uninstall_shell_menus(recorder()).error(), "HOME is not set");
}

// An empty or relative HOME (and a relative XDG_DATA_HOME, which the
// base-directory rules say to ignore) would name the folder the command
// runs in: nothing there is written or removed.
TEST_F(DesktopMenusTest, AHomeThatIsNoAbsolutePathIsRefused) {
  // A null xdg means that the variable is unset, an empty string that it is set but empty.
  struct Case { const char* home; const char* xdg; const char* error; };
  const Case cases[] = {
      {"", nullptr, "HOME is not set"},
      {"", "", "HOME is not set"},
      {"home", "data", "HOME is not an absolute path ('home')"},
      {"./home", nullptr, "HOME is not an absolute path ('./home')"},
  };
  const fs::path cwd = fs::current_path();
  const fs::path here = tmp.path() / "here";
  // These are the places the values would lead to if they were taken relative to the current
  // folder: "home" gives home/.local/share, "data" gives data, and an empty HOME gives
  // .local/share. A file planted in each would be lost if the uninstall went there.
  fs::create_directories(here / "home/.local/share/mime/packages");
  fs::create_directories(here / "data/mime/packages");
  fs::create_directories(here / ".local/share/mime/packages");
  for (const fs::path& planted : {here / "home/.local/share/mime/packages/quobra.xml",
                                  here / "data/mime/packages/quobra.xml", here / ".local/share/mime/packages/quobra.xml"})
    std::ofstream(planted) << "the user's own";
  // The current folder belongs to the whole process, so it is restored below. The loop uses EXPECT
  // rather than ASSERT, so a failed check does not return before that.
  fs::current_path(here);
  for (const Case& c : cases) {
    env.set("HOME", c.home);
    if (c.xdg) env.set("XDG_DATA_HOME", c.xdg);
    else env.unset("XDG_DATA_HOME");
    EXPECT_EQ(install_shell_menus(false, kPlainPrograms, recorder()).error(), c.error) << c.home;
    EXPECT_EQ(uninstall_shell_menus(recorder()).error(), c.error) << c.home;
  }
  fs::current_path(cwd);
  // No helper may run either, as it would have been given one of those relative folders.
  EXPECT_EQ(calls, std::vector<Call>{});
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(here))
    if (entry.is_regular_file()) left.push_back(fs::relative(entry.path(), here).string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared with
  // the three planted files.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".local/share/mime/packages/quobra.xml", "data/mime/packages/quobra.xml",
                                            "home/.local/share/mime/packages/quobra.xml"}));
}

// A regular file named "applications" makes the second write fail, because its parent folder
// cannot be created. The error therefore names the folder and not oxtel.desktop.
TEST_F(DesktopMenusTest, AFailedWriteStopsAndKeepsWhatWasWritten) {
  fs::create_directories(data);
  std::ofstream(data / "applications") << "a file where a folder belongs";
  auto result = install_shell_menus(false, kPlainPrograms, recorder());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (data / "applications").string() + ": Not a directory");
  // The MIME step came before the failure and is not rolled back. The KDE menus come after it and
  // were not reached.
  EXPECT_TRUE(fs::exists(data / "mime/packages/quobra.xml"));
  EXPECT_FALSE(fs::exists(data / "kio"));
  // The second helper is missing from the list because it runs only after the desktop entry has
  // been written.
  EXPECT_EQ(calls, (std::vector<Call>{{"update-mime-database", data / "mime"}}));
}

TEST_F(DesktopMenusTest, MissingDatabaseToolsChangeNothing) {
  // Nothing is created at this path, so the search along PATH finds neither tool. Install and
  // uninstall must both still succeed.
  env.set("PATH", (tmp.path() / "empty-bin").string());
  auto result = install_shell_menus(false, kPlainPrograms, run_helper_program);
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(fs::exists(data / "mime/packages/quobra.xml"));
  EXPECT_TRUE(uninstall_shell_menus(run_helper_program));
}

// Fixed file names are overwritten by the second install, while the Nautilus scripts, named after
// their labels, pile up next to the first set.
TEST_F(DesktopMenusTest, ReinstallInAnotherLanguageRewritesAndUninstallRemovesBothSets) {
  env.set("QUOBRA_GUI_LANG", "es");
  ASSERT_TRUE(install_shell_menus(false, kPlainPrograms, recorder()));
  // The install itself picks the language from the environment and stores its index; 3 is the one
  // expected for "es".
  EXPECT_EQ(CURRENT_LANGUAGE, 3);
  env.set("QUOBRA_GUI_LANG", "fr");
  ASSERT_TRUE(install_shell_menus(false, kPlainPrograms, recorder()));
  const std::string kde = slurp(data / "kio/servicemenus/quobra-archive.desktop");
  EXPECT_NE(kde.find("Name=Extraire ici\n"), std::string::npos);
  // No Spanish text may remain, since the file was replaced and not appended to.
  EXPECT_EQ(kde.find("Extraer"), std::string::npos);
  EXPECT_NE(slurp(data / "nemo/actions/quobra-4-extract-here.nemo_action").find("Comment=Extraire ici\n"),
            std::string::npos);
  const fs::path scripts = data / kNautilusScriptFolder;
  EXPECT_TRUE(fs::exists(scripts / "Extraer aquí"));
  EXPECT_TRUE(fs::exists(scripts / "Extraire ici"));
  // Five scripts from each of the two installs, with no name shared between Spanish and French.
  EXPECT_EQ(std::distance(fs::directory_iterator(scripts), fs::directory_iterator{}), 10);
  ASSERT_TRUE(uninstall_shell_menus(recorder()));
  // Removing the folder whole takes both sets, although the language is by then French.
  EXPECT_FALSE(fs::exists(scripts));
  for (std::string_view rel : kInstalledMenuFiles) EXPECT_FALSE(fs::exists(data / rel)) << rel;
}

// Goes through the public entry points, which use the real program lookup and the real helper
// runner.
TEST_F(DesktopMenusTest, EntryPointsPrintTheMessageOrFailWithStatusTwo) {
  // This test program has no extractor beside it.
  auto installed = install_desktop_menus(false);
  // ASSERT, because the lines below read the error and need it to be there.
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().kind, CommandErrorKind::Fatal);
  EXPECT_EQ(exit_status_of(installed.error().kind), 2);
  EXPECT_EQ(installed.error().message, "Oxtel was not found next to quobra");

  // Keeps the real database tools from being started by the uninstall.
  env.set("PATH", (tmp.path() / "empty-bin").string());
  ::testing::internal::CaptureStdout();
  // The argument asks for all users and is ignored: the removal still succeeds for the current
  // one.
  auto removed = uninstall_desktop_menus(true);
  // The message itself has no line end; print_or_fail adds it.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "The Quobra right-click menu was removed.\n");
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 0);
}

// Starts the probe program as a separate process under the name quobra, covering the command line,
// the search for the extractor, the output streams and the exit status together.
TEST_F(DesktopMenusTest, AsARealProgramItFindsTheExtractorBesideIt) {
  using testing_support::run_program;
  const fs::path bin = tmp.path() / "bin";
  fs::create_directories(bin);
  // Copied rather than linked, so that the running program's real location is this folder, where
  // the extractor is placed beside it.
  fs::copy_file(testing_support::desktop_probe_program(), bin / "quobra");
  std::ofstream(bin / "Oxtel") << "#!/bin/sh\n";
  fs::create_directories(tmp.path() / "links");
  fs::create_symlink(bin / "quobra", tmp.path() / "links/quobra");
  // Gives the child a PATH with the system folders, where the database tools are usually found.
  const std::map<std::string, std::optional<std::string>> env_changes{{"PATH", "/usr/bin:/bin"}};

  // Started through a link, the menus still name the program itself.
  auto installed = run_program({(tmp.path() / "links/quobra").string(), "--INSTALL-MENU"}, env_changes);
  // The option was given in capitals, so this also shows that its case does not matter.
  EXPECT_EQ(installed.status, 0) << installed.err;
  EXPECT_TRUE(installed.out.starts_with("The Quobra right-click menu was added for Dolphin")) << installed.out;
  EXPECT_TRUE(installed.out.ends_with("(nautilus -q, nemo -q).\n"));
  // The entry must name the file in bin, beside the program, although the program was started from
  // the links folder.
  EXPECT_NE(slurp(data / "applications/oxtel.desktop").find("Exec=\"" + (bin / "Oxtel").string() + "\" %f\n"),
            std::string::npos);
  EXPECT_NE(slurp(data / "kio/servicemenus/quobra.desktop").find("Exec=\"" + (bin / "quobra").string() + "\" --add %F\n"),
            std::string::npos);
  // The script uses the single-quoted form of the same resolved path.
  EXPECT_EQ(slurp(data / "nautilus/scripts/Quobra/Add to archive here"),
            "#!/bin/sh\nexec '" + (bin / "quobra").string() + "' --add-here \"$@\"\n");

  // Uses the other spelling of the install option, again with mixed case. The extractor is present
  // here, so the refusal is about --all-users.
  auto all_users = run_program({(bin / "quobra").string(), "--register", "--ALL-USERS"}, env_changes);
  EXPECT_EQ(all_users.status, 2);
  EXPECT_EQ(all_users.err, "ERROR: --all-users is only available on Windows; run --install-menu as each user.\n");

  // On removal the same switch is accepted and has no effect.
  auto removed = run_program({(bin / "quobra").string(), "--unregister", "--all-users"}, env_changes);
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out, "The Quobra right-click menu was removed.\n");
  for (std::string_view rel : kInstalledMenuFiles) EXPECT_FALSE(fs::exists(data / rel)) << rel;

  // Taken away only now, so that the earlier runs find it and this last one reports it missing
  // with status 2.
  fs::remove(bin / "Oxtel");
  auto missing = run_program({(bin / "quobra").string(), "--install-menu"}, env_changes);
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.err, "ERROR: Oxtel was not found next to quobra\n");
}

}  // namespace
}  // namespace quobra
