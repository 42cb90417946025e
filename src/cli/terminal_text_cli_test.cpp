// Names, statements and warnings from hostile archives through the real
// quobra program: whatever an archive holds, no control character reaches a
// person's terminal, while the names on disk, and the bare listing through a
// pipe, keep the exact bytes.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "util/display_text.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string slurp(const std::string& path) {
  return testing::read_text(path);
}

struct ShellRun {
  int status = -1;
  std::string out, err;
};

// Runs a /bin/sh script in the folder with HOME inside it; $Q is quobra and
// $PTY runs a command under a pseudo-terminal, feeding it $PTY_INPUT.
ShellRun sh(const TempDir& dir, const std::string& script) {
  const std::string home = dir / "home";
  fs::create_directories(home + "/.config");
  std::ofstream(dir / ".script.sh") << script;
  const std::string command = "cd '" + dir.path() + "' && env -u QUOBRA_PASSWORD HOME='" + home +
                              "' XDG_CONFIG_HOME='" + home + "/.config' XDG_CACHE_HOME='" + home +
                              "/.cache' XDG_DATA_HOME='" + home + "/.local/share' TZ=UTC LC_ALL=C Q='" +
                              std::string(QUOBRA_BINARY_DIR) + "/bin/quobra' PTY='/usr/bin/python3 " +
                              dir.path() + "/.pty.py' timeout 60 /bin/sh .script.sh >.out 2>.err </dev/null";
  ShellRun run;
  const int raw = std::system(command.c_str());
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = slurp(dir / ".out");
  run.err = slurp(dir / ".err");
  return run;
}

// A command under a pseudo-terminal: standard input, output and error are
// the terminal; the input text is typed before the program reads it; the
// transcript goes to standard output and the command's status is returned.
constexpr const char* kPtyRunner = R"(import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execvp(sys.argv[1], sys.argv[1:])
os.write(fd, os.environ.get('PTY_INPUT', '').encode())
out = b''
while True:
    try:
        chunk = os.read(fd, 65536)
    except OSError:
        break
    if not chunk:
        break
    out += chunk
sys.stdout.buffer.write(out)
sys.exit(os.waitstatus_to_exitcode(os.waitpid(pid, 0)[1]))
)";

// The invisible format characters the hostile names below carry.
const std::vector<std::string> kFormatCharacters = {
    "\xE2\x80\xAE" /* U+202E */, "\xE2\x81\xA7" /* U+2067 */, "\xE2\x81\xA9" /* U+2069 */,
    "\xE2\x80\x8B" /* U+200B */, "\xEF\xBB\xBF" /* U+FEFF */, "\xE2\x80\x8F" /* U+200F */,
};

// The first byte of `text` that a terminal would act on, or that would
// disguise a name, as a printable note, or empty: invalid UTF-8, a C0
// control other than LF (and TAB when allowed), DEL, a C1 control, or one
// of the format characters above.
std::string first_control(std::string_view text, bool tabs_allowed) {
  if (display_text(text) != text) return "invalid UTF-8";
  for (const auto& format : kFormatCharacters)
    if (auto at = text.find(format); at != std::string_view::npos) return "format character at " + std::to_string(at);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\n' && !(tabs_allowed && b == '\t')) || b == 0x7F)
      return "byte " + std::to_string(b) + " at " + std::to_string(i);
    if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return "C1 control at " + std::to_string(i);
  }
  return {};
}

// What the terminal driver adds on its own: every LF becomes CR LF.
std::string without_terminal_line_ends(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  return out;
}

std::set<std::string> names_below(const std::string& root) {
  std::set<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) out.insert(e.path().lexically_relative(root).string());
  return out;
}

// ESC sequences, OSC title sets, BEL, backspace runs, C1 controls spelt in
// UTF-8, carriage return, DEL, line feed, tab, and the format characters
// that make a name look like another: a right-to-left override (shown as it
// is, "invoice\u202Egpj.exe" reads "invoiceexe.jpg"), an isolate, a mark and
// zero-width characters. (Names that are not UTF-8
// are refused by the adder, and the ZIP and TAR readers decode them; the
// invalid byte before ESC is therefore only in the foreign archives.)
const std::vector<std::string> kHostileNames = {
    "evil\x1B[2J\x1B]0;pwned\x07name", "title\x1B]2;owned\x07.txt", "bell\x07\x07.txt",
    "back\b\b\b\bspace.txt",           "c1\xC2\x9B" "31mred\xC2\x9D" "0;x\xC2\x9C.txt",
    "cr\rover.txt",                    "del\x7F.txt",
    "nl\nname.txt",                    "tab\there.txt",
    "invoice\xE2\x80\xAEgpj.exe",       "iso\xE2\x81\xA7late\xE2\x81\xA9\xE2\x80\x8F.txt",
    "pay\xE2\x80\x8Bpal\xEF\xBB\xBF.txt",
};
const std::string kInvalidBeforeEsc = "bad\xFF\x1B[31m.txt";

TEST(TerminalTextCli, HostileNamesNeverReachTheTerminal) {
  TempDir dir;
  fs::create_directories(dir / "src/names");
  for (const auto& name : kHostileNames) std::ofstream(dir / ("src/names/" + name)) << "data of " << name;
  std::ofstream(dir / ("src/names/" + kInvalidBeforeEsc)) << "data";
  std::ofstream(dir / ".pty.py") << kPtyRunner;
  // The add's own lines name every file it takes.
  ShellRun added = sh(dir, "cd src && $Q a -m1 ../n.qob names");
  ASSERT_LE(added.status, 1) << added.err;  // the name that is not UTF-8 is refused with a warning
  EXPECT_NE(added.out.find("Adding    names/invoice\xEF\xBF\xBDgpj.exe"), std::string::npos) << added.out;
  EXPECT_EQ(first_control(added.out, false), "") << added.out;
  EXPECT_EQ(first_control(added.err, false), "") << added.err;
  ShellRun made = sh(dir, "cd src && zip -qr ../n.zip names && tar -cf ../n.tar names");
  ASSERT_EQ(made.status, 0) << made.err;

  std::vector<std::string> expected_bare;  // native: every name the adder took, exact
  for (const auto& name : kHostileNames) expected_bare.push_back("names/" + name);
  for (std::string archive : {"n.qob", "n.zip", "n.tar"}) {
    SCOPED_TRACE(archive);
    const bool native = archive == "n.qob";
    struct Shown {
      std::string what, script;
      int status;
      bool names_shown = true;
    };
    const Shown commands[] = {
        {"l", "$Q l " + archive, 0},
        {"v", "$Q v " + archive, 0},
        {"t", "$Q t " + archive, 0, archive != "n.tar"},  // TAR entries get no line of their own
        {"x", "$Q x " + archive + " -d dx-" + archive, 0},
        // The second time every file exists: a warning names each entry,
        // and counts, whatever the kind of archive.
        {"x again", "$Q x " + archive + " -d dx-" + archive, 1},
        {"e", "$Q e " + archive + " -d de-" + archive, 0},
        {"d", "cp " + archive + " copy-" + archive + " && $Q d copy-" + archive + " 'names/e*'", 0},
        {"lb on a terminal", "$PTY $Q lb " + archive, 0},
        {"l on a terminal", "$PTY $Q l " + archive, 0},
    };
    for (const auto& c : commands) {
      SCOPED_TRACE(c.what);
      if (c.what == "d" && !native) continue;  // only .qob archives are changed
      ShellRun run = sh(dir, c.script);
      EXPECT_EQ(run.status, c.status) << run.err;
      const std::string out = without_terminal_line_ends(run.out);
      EXPECT_EQ(first_control(out, false), "") << out;
      EXPECT_EQ(first_control(run.err, false), "") << run.err;
      if (c.names_shown) {
        EXPECT_NE((out + run.err).find("\xEF\xBF\xBD"), std::string::npos) << "names shown, replaced";
      }
      if (c.what == "l") {
        EXPECT_NE(out.find("names/invoice\xEF\xBF\xBDgpj.exe"), std::string::npos) << out;
      }
    }
    // Through a pipe the bare listing is for scripts: the exact bytes.
    ShellRun bare = sh(dir, "$Q lb " + archive);
    EXPECT_EQ(bare.status, 0);
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = bare.out.find("names/", start + 1)) != std::string::npos || start < bare.out.size();
         start = end) {
      if (end == std::string::npos) end = bare.out.size();
      std::string line = bare.out.substr(start, end - start);
      if (line.ends_with('\n')) line.pop_back();
      if (line != "names/") lines.push_back(line);
    }
    for (const auto& name : expected_bare)
      EXPECT_NE(std::find(lines.begin(), lines.end(), name), lines.end()) << name;

    // On disk the names are exact: the native archive's every name, the
    // foreign ones' every UTF-8 name and a decoded form of the other (and,
    // flattened, their folder entry still makes its folder).
    for (std::string folder : {"dx-" + archive + "/names", "de-" + archive}) {
      const auto on_disk = names_below(dir / folder);
      for (const auto& name : kHostileNames) EXPECT_TRUE(on_disk.contains(name)) << folder << ": " << name;
      const bool folder_entry = !native && folder.starts_with("de-");
      EXPECT_EQ(on_disk.size(), kHostileNames.size() + (native ? 0 : 1) + (folder_entry ? 1 : 0)) << folder;
    }
  }
}

// A GZIP member's stored name is shown the same way, and written exactly.
TEST(TerminalTextCli, GzipMemberNamesToo) {
  TempDir dir;
  std::ofstream(dir / ".pty.py") << kPtyRunner;
  const std::string name = kHostileNames.front();
  std::ofstream(dir / name) << "payload";
  ShellRun made = sh(dir, "gzip -c 'evil'* > n.gz");  // gzip stores the name it was given
  ASSERT_EQ(made.status, 0) << made.err;
  for (std::string command : {"$Q l n.gz", "$Q v n.gz", "$PTY $Q lb n.gz", "$Q x n.gz -d out"}) {
    SCOPED_TRACE(command);
    ShellRun run = sh(dir, command);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(first_control(without_terminal_line_ends(run.out), false), "") << run.out;
    EXPECT_EQ(first_control(run.err, false), "") << run.err;
    EXPECT_NE(run.out.find("evil\xEF\xBF\xBD[2J"), std::string::npos) << run.out;
  }
  EXPECT_EQ(slurp(dir / ("out/" + name)), "payload");
}

// A legal statement is shown with its lines and tabs, its control sequences
// replaced, before the question on the terminal.
TEST(TerminalTextCli, LegalStatementsKeepLinesAndTabsOnly) {
  TempDir dir;
  std::ofstream(dir / ".pty.py") << kPtyRunner;
  std::ofstream(dir / "terms.txt") << "Terms of use\n\tfirst point\x1B]0;pwned\x07\n\x1B[2Jsecond\x1B[1A point\n";
  std::ofstream(dir / "a.txt") << "a";
  ShellRun made = sh(dir, "$Q a -m1 -legal terms.txt legal.qob a.txt >/dev/null");
  ASSERT_EQ(made.status, 0) << made.err;
  ShellRun shown = sh(dir, "PTY_INPUT='yes\n' $PTY $Q l legal.qob");
  EXPECT_EQ(shown.status, 0) << shown.out;
  const std::string out = without_terminal_line_ends(shown.out);
  EXPECT_EQ(first_control(out, true), "") << out;
  EXPECT_NE(out.find("Terms of use\n\tfirst point\xEF\xBF\xBD]0;pwned\xEF\xBF\xBD\n\xEF\xBF\xBD[2Jsecond"),
            std::string::npos)
      << out;
}

// A wrong password is found when the first record is decrypted, after the
// destination was made: the run leaves no new, empty folder behind.
TEST(TerminalTextCli, WrongPasswordLeavesNoNewFolder) {
  TempDir dir;
  std::ofstream(dir / "a.txt") << "a";
  ShellRun made = sh(dir, "$Q a -m1 -hprightpassword enc.qob a.txt >/dev/null");
  ASSERT_EQ(made.status, 0) << made.err;
  ShellRun wrong = sh(dir, "mkdir kept && $Q x -pwrongpassword enc.qob -d new/deeper; s=$?; "
                           "$Q x -pwrongpassword enc.qob -d kept; exit $s");
  EXPECT_EQ(wrong.status, 11) << wrong.err;
  EXPECT_FALSE(fs::exists(dir / "new"));
  EXPECT_TRUE(fs::is_directory(dir / "kept")) << "a folder that existed before stays";
  ShellRun right = sh(dir, "$Q x -prightpassword enc.qob -d new/deeper >/dev/null");
  EXPECT_EQ(right.status, 0) << right.err;
  EXPECT_EQ(slurp(dir / "new/deeper/a.txt"), "a");
}

}  // namespace
}  // namespace quobra
