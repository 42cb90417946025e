/*
 * Runs the registration against temporary home folders and compares the start-up files byte for
 * byte with the expected text. Most tests hand a ShellPathEnvironment straight to
 * register_in_path, so the tester's own HOME, PATH and SHELL do not matter; the last one starts a
 * real program with a chosen environment. Others source the written file in real shells or let
 * eight processes compete for one file. The expected lines are put together here from kPathMarker,
 * without shell_export_line, so a mistake there is not repeated in the expectation.
 */
#include "desktop/path_registration.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "settings/test_environment.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns the whole set of regular files, so a start-up file created by mistake fails the
// comparison just as a wrong text does.
std::map<std::string, std::string> files_in(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = slurp(e.path());
  }
  return out;
}

// Does no escaping, so it fits only folders without '"', '$', '`' or '\'. The marker begins with a
// line break, which keeps the comment off an unfinished last line.
std::string added(std::string_view folder) {
  return std::string(kPathMarker) + "export PATH=\"" + std::string(folder) + ":$PATH\"\n";
}

TEST(PathRegistration, EachShellAndFolderCase) {
  const std::string kHome = "@HOME@";  // replaced by the temporary home
  // Folders are matched in two ways. PATH entries are compared as text, so "/usr/local/bin/" does
  // not count as "/usr/local/bin" and the line is added. The test for ~/.local/bin compares path
  // components, so "//.local/./bin" is accepted, and is then written as it was spelled.
  // "/opt/quobra" has the parent "/opt", which does not start with "/opt/".
  struct Case {
    const char* what;
    std::string program;
    std::optional<std::string> path, shell;
    // `after` lists each file expected in the home, untouched ones included; when it is empty,
    // nothing may be created.
    std::map<std::string, std::string> before, after;
  } cases[] = {
      {"zsh with .zshrc", "/usr/local/bin/quobra", "/usr/bin:/bin", "/bin/zsh",
       {{".zshrc", "alias l=ls\n"}}, {{".zshrc", "alias l=ls\n" + added("/usr/local/bin")}}},
      {"zsh without .zshrc falls back to .profile", "/usr/local/bin/quobra", "/usr/bin", "/bin/zsh",
       {{".profile", "p\n"}}, {{".profile", "p\n" + added("/usr/local/bin")}}},
      {"zsh with neither file creates .zshrc", "/usr/local/bin/quobra", "/usr/bin", "/usr/bin/zsh",
       {}, {{".zshrc", added("/usr/local/bin")}}},
      {"bash", "/usr/bin/quobra", "/bin", "/bin/bash",
       {{".bashrc", "b\n"}, {".profile", "p\n"}}, {{".bashrc", "b\n" + added("/usr/bin")}, {".profile", "p\n"}}},
      {"fish uses .profile", "/bin/quobra", "/usr/bin", "/usr/bin/fish",
       {{".config-fish", "x"}}, {{".config-fish", "x"}, {".profile", added("/bin")}}},
      {"no SHELL uses .profile", "/bin/quobra", "/usr/bin", std::nullopt, {}, {{".profile", added("/bin")}}},
      {"SHELL not UTF-8 uses .profile", "/bin/quobra", "/usr/bin", std::string("/bin/\xffzsh"), {},
       {{".profile", added("/bin")}}},
      {"already on PATH", "/usr/local/bin/quobra", "/usr/bin:/usr/local/bin:/bin", "/bin/bash", {}, {}},
      {"on PATH only with a trailing slash", "/usr/local/bin/quobra", "/usr/local/bin/", "/bin/bash", {},
       {{".bashrc", added("/usr/local/bin")}}},
      {"no PATH at all", "/usr/local/bin/quobra", std::nullopt, "/bin/bash", {},
       {{".bashrc", added("/usr/local/bin")}}},
      {"PATH not UTF-8", "/usr/local/bin/quobra", std::string("/usr/local/bin:\xff"), "/bin/bash", {},
       {{".bashrc", added("/usr/local/bin")}}},
      {"under /opt/", "/opt/tools/bin/quobra", "/usr/bin", "/bin/bash", {}, {{".bashrc", added("/opt/tools/bin")}}},
      {"/opt itself is no candidate", "/opt/quobra", "/usr/bin", "/bin/bash", {}, {}},
      {"not a standard folder", kHome + "/Downloads/quobra", "/usr/bin", "/bin/bash", {}, {}},
      {"~/.local/bin missing from PATH", kHome + "/.local/bin/quobra", "/usr/bin", "/bin/bash", {},
       {{".bashrc", added(kHome + "/.local/bin")}}},
      {"~/.local/bin spelled with extra separators", kHome + "//.local/./bin/quobra", "/usr/bin", "/bin/bash", {},
       {{".bashrc", added(kHome + "//.local/./bin")}}},
      {"~/.local/bin already on PATH", kHome + "/.local/bin/quobra", "/usr/bin:" + kHome + "/.local/bin",
       "/bin/bash", {}, {}},
      // A non-UTF-8 byte in the start-up file must not hide the line that is
      // already there, or every start would append it again.
      {"line already in a non-UTF-8 file", "/usr/bin/quobra", "/bin", "/bin/bash",
       {{".bashrc", "# caf\xe9\n" + added("/usr/bin")}}, {{".bashrc", "# caf\xe9\n" + added("/usr/bin")}}},
      {"an edited line is written again", "/usr/bin/quobra", "/bin", "/bin/bash",
       {{".bashrc", "export PATH=\"/usr/bin:${PATH}\"\n"}},
       {{".bashrc", "export PATH=\"/usr/bin:${PATH}\"\n" + added("/usr/bin")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder tmp;
    const std::string home = tmp.path().string();
    auto fill = [&](std::string s) {
      // The search restarts from the beginning after each replacement, so this would not end if
      // the temporary home's path held the placeholder itself.
      for (std::size_t at; (at = s.find(kHome)) != std::string::npos;) s.replace(at, kHome.size(), home);
      return s;
    };
    for (const auto& [name, text] : c.before) std::ofstream(tmp.path() / name, std::ios::binary) << text;
    ShellPathEnvironment env{fs::path(fill(c.program)), home,
                             c.path ? std::optional(fill(*c.path)) : std::nullopt, c.shell};
    register_in_path(env);
    std::map<std::string, std::string> expected;
    for (const auto& [name, text] : c.after) expected[name] = fill(text);
    EXPECT_EQ(files_in(tmp.path()), expected);
    // env.path has not changed, so where a line was written, only the scan of the start-up file
    // can stop a second one.
    register_in_path(env);  // a second start writes nothing more
    EXPECT_EQ(files_in(tmp.path()), expected);
  }
}

// The working folder is moved into the empty temporary one, so a start-up file opened by a
// relative name would land there and be noticed.
TEST(PathRegistration, WithoutHomeNothingIsWritten) {
  TempFolder tmp;
  fs::path cwd = fs::current_path();
  fs::current_path(tmp.path());
  register_in_path({fs::path("/usr/local/bin/quobra"), std::nullopt, "/usr/bin", "/bin/bash"});
  // HOME is usable here, so the unknown program alone must stop the registration.
  register_in_path({std::nullopt, tmp.path().string(), "/usr/bin", "/bin/bash"});
  // An empty or relative HOME would name a start-up file here.
  register_in_path({fs::path("/usr/local/bin/quobra"), "", "/usr/bin", "/bin/bash"});
  register_in_path({fs::path("/usr/local/bin/quobra"), "home", "/usr/bin", "/bin/bash"});
  // The working folder belongs to the whole process; left as it is, later tests would run inside
  // the temporary one.
  fs::current_path(cwd);
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

// Appending in place goes through the link. Writing a new file and renaming it over .bashrc would
// replace the link and leave the linked file without the line.
TEST(PathRegistration, FollowsALinkedStartupFile) {
  TempFolder tmp;
  fs::create_directory(tmp.path() / "dotfiles");
  std::ofstream(tmp.path() / "dotfiles/bashrc") << "b\n";
  fs::create_symlink(tmp.path() / "dotfiles/bashrc", tmp.path() / ".bashrc");
  register_in_path({fs::path("/usr/bin/quobra"), tmp.path().string(), "/bin", "/bin/bash"});
  EXPECT_TRUE(fs::is_symlink(tmp.path() / ".bashrc"));
  EXPECT_EQ(slurp(tmp.path() / "dotfiles/bashrc"), "b\n" + added("/usr/bin"));
}

// Runs the start-up file in a real shell and returns the first PATH element,
// or the shell's complaint.
std::string first_path_element_after_sourcing(const std::string& shell, const fs::path& file) {
  // The file follows the script and so becomes $0. "${PATH%%:*}" cuts at the first colon:
  // "/opt/x:/usr/bin" prints "/opt/x". The file's path is not quoted, so it must hold no spaces or
  // shell characters.
  std::string command = shell + " -c '. \"$0\"; printf \"%s\" \"${PATH%%:*}\"' " + file.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "cannot run " + shell;
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  int status = ::pclose(pipe);
  if (status != 0) out += " (status " + std::to_string(status) + ")";
  return out;
}

// Sourcing must give back the exact folder name: with too little escaping "$HOME" would expand or
// "touch PWNED" would run, and with too much, backslashes would stay in the name.
TEST(PathRegistration, ShellCharactersInTheFolderNeverRun) {
  const std::vector<std::string> folders = {
      "/opt/a\"b/bin", "/opt/$(touch PWNED)/bin", "/opt/`touch PWNED`/bin", "/opt/back\\slash",
      "/opt/$HOME", "/opt/it's here", "/opt/semi;colon & amp",
  };
  for (const std::string& shell : {std::string("/bin/sh"), std::string("/bin/bash")}) {
    for (const std::string& folder : folders) {
      SCOPED_TRACE(shell + " " + folder);
      TempFolder tmp;
      fs::path cwd = fs::current_path();
      // The shell inherits this working folder, so a substitution that did run would leave PWNED
      // here.
      fs::current_path(tmp.path());
      // SHELL stays /bin/bash for both shells, so the line is in .bashrc whichever of them sources
      // it.
      register_in_path({fs::path(folder) / "quobra", tmp.path().string(), "/usr/bin", "/bin/bash"});
      EXPECT_EQ(first_path_element_after_sourcing(shell, tmp.path() / ".bashrc"), folder);
      fs::current_path(cwd);
      EXPECT_FALSE(fs::exists(tmp.path() / "PWNED"));
      EXPECT_FALSE(fs::exists(cwd / "PWNED"));
    }
  }
}

TEST(PathRegistration, AFolderWithALineBreakIsNotWritten) {
  EXPECT_FALSE(shell_export_line("/opt/a\nrm -rf ~\n/bin"));
  EXPECT_FALSE(shell_export_line("/opt/tab\there"));
  EXPECT_EQ(shell_export_line("/opt/x"), "export PATH=\"/opt/x:$PATH\"");
  TempFolder tmp;
  // The registration gives up before it opens the file for appending, so not even an empty .bashrc
  // is left.
  register_in_path({fs::path("/opt/a\nb/quobra"), tmp.path().string(), "/usr/bin", "/bin/bash"});
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

TEST(PathRegistration, ProcessesStartingTogetherWriteTheLineOnce) {
  TempFolder tmp;
  // Serves as a starting gate: the children block in read until the last write end is closed, then
  // all see the end of file. Each child must close its own copy of the write end first, or it
  // would wait for itself.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 8; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char byte;
      // End of file returns 0 and ends the loop; only a failed read, such as an interrupted one,
      // is repeated.
      while (::read(go[0], &byte, 1) < 0) {
      }
      register_in_path({fs::path("/usr/local/bin/quobra"), tmp.path().string(), "/usr/bin", "/bin/bash"});
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);  // everyone starts at once
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  // Without the lock around the check and the append, several children could find the line missing
  // and each add it.
  EXPECT_EQ(slurp(tmp.path() / ".bashrc"), added("/usr/local/bin"));
}

TEST(PathRegistration, ARealStartInTheUsersBinFolderWritesTheLineOnce) {
  TempFolder home;
  const fs::path bin = home.path() / ".local/bin";
  fs::create_directories(bin);
  // The copy's own location is what gets registered, so it has to sit in the bin folder of the
  // HOME passed below.
  fs::copy_file(testing_support::desktop_probe_program(), bin / "quobra");
  const std::map<std::string, std::optional<std::string>> env{
      {"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"SHELL", "/usr/bin/zsh"}};
  for (int start = 0; start < 2; ++start) {
    auto run = testing_support::run_program({(bin / "quobra").string()}, env);
    // The probe registers its folder before it looks at its arguments, so even a start that ends
    // with the usage text writes the line.
    EXPECT_EQ(run.status, 7);  // no arguments: only the usage
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(slurp(home.path() / ".zshrc"), added(bin.string()));
  }
}

}  // namespace
}  // namespace quobra
