// The portal chooser's real D-Bus path against the fake portal
// (fake_portal.py) on a private session bus of each test's own: what is
// asked, what comes back, and every way the portal can fail to answer. Also
// the launcher's save dialog, through quobra --add and its stand-in.

#include "desktop/portal_file_chooser.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "desktop/portal_save_dialog.h"
#include "settings/test_environment.h"
#include "util/child_process.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

// A file that cannot be opened reads as empty, so a log that was never written fails a test's
// search and not the reading.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a helper is started to read it.
void spit(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Gives bytes in the form in which the tests look for current_folder in the log, including the
// closing NUL: "/srv" becomes "2f73727600".
std::string hex_with_nul(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  // Unsigned, because a byte such as 0xe9 could be negative as a plain char and would then index
  // outside the digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out + "00";
}

// The first line a child writes on its captured standard output.
std::string first_line(const FileHandle& stream) {
  // Read one byte at a time, so nothing after the newline is taken from the stream. The read
  // blocks until the child has written, which is what lets the tests use the line as a sign that
  // the helper is ready; end of file ends it too.
  std::string line;
  char c;
  while (::read(stream.get(), &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// A started helper, ended and collected when dropped.
class Helper {
 public:
  Helper(std::string program, std::vector<std::string> arguments) {
    ChildSpec spec;
    spec.program = std::move(program);
    spec.arguments = std::move(arguments);
    spec.environment = environment_snapshot();
    spec.search_path = "/usr/bin:/bin";  // the Debian programs, not a local copy
    spec.output = ChildStream::Capture;
    auto started = start_child(spec);
    if (!started) {
      // A constructor cannot use ASSERT, which returns a value-less result from the function. The
      // failure is recorded and pid_ stays -1, so the destructor has nothing to end and
      // first_output_line gives an empty string.
      ADD_FAILURE() << started.error().message;
      return;
    }
    pid_ = started->pid;
    output_ = std::move(started->output);
  }
  ~Helper() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting after the signal means that once a Helper is dropped its process has ended, so a
    // successor can be started in its place.
    wait_for_child(pid_);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;
  std::string first_output_line() { return output_.valid() ? first_line(output_) : std::string(); }

 private:
  pid_t pid_ = -1;
  FileHandle output_;
};

// A bus of the test's own that starts nothing on demand, so no real portal
// installed on the machine can answer in the fake's place; its socket lies
// in the test's folder and goes with it.
std::string bus_config(const fs::path& socket) {
  // The policy lets any client own any name, which the fake portal needs in order to take the real
  // portal's name on this bus.
  return R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=)" + socket.string() + R"(</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
}

// Gives each test a bus of its own and, on request, a fake portal on it. SetUp brings up only the
// bus, so a test that never calls start_portal runs without a portal. The address goes through the
// environment, where both the chooser in this process and the started programs find it.
class PortalChooserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spit(tmp.path() / "bus.conf", bus_config(tmp.path() / "bus"));
    // Kept in the foreground so that the pid held by the Helper is the daemon's own, with the
    // address printed to descriptor 1, the captured output.
    bus.emplace("dbus-daemon", std::vector<std::string>{"--config-file=" + (tmp.path() / "bus.conf").string(),
                                                        "--nofork", "--print-address=1"});
    // Blocks until the daemon prints its address; the variable is set only after that, so nothing
    // tries to connect too early.
    const std::string address = bus->first_output_line();
    ASSERT_FALSE(address.empty()) << "dbus-daemon gave no address";
    env.set("DBUS_SESSION_BUS_ADDRESS", address);
  }

  // Starts the fake portal answering from `script` (JSON) and waits until
  // it owns its name.
  void start_portal(std::string_view script) {
    spit(tmp.path() / "script.json", script);
    // A portal left from an earlier call is ended by emplace before the new one starts.
    portal.emplace("/usr/bin/python3", std::vector<std::string>{std::string(QUOBRA_SOURCE_DIR) + "/src/desktop/fake_portal.py",
                                                              (tmp.path() / "script.json").string(), log_path().string()});
    // An ASSERT here leaves only this function, not the calling test, which goes on and fails at
    // its own checks.
    ASSERT_EQ(portal->first_output_line(), "ready");
  }

  fs::path log_path() const { return tmp.path() / "portal.log"; }
  std::string portal_log() const { return slurp(log_path()); }

  // Members are destroyed in reverse order: first the portal, then the bus, then the environment
  // is put back, and last the folder goes that held the socket and the logs.
  TempFolder tmp;
  ScopedEnv env;
  std::optional<Helper> bus;
  std::optional<Helper> portal;
};

enum class Ask { OneFile, SeveralFiles, Folder, Save };

// Sends one fixed request for each kind, all with the same parent, so the tables below need to
// state only the script and what should come of it. OneFile names no starting folder, and Save
// proposes a name with a lone 0xe9 byte, which is not valid UTF-8.
ChooserResult ask(FileChooser& chooser, Ask kind) {
  const ChooserParent parent{0x1a00003};
  switch (kind) {
    case Ask::OneFile:
      return chooser.open_file({"Choose a .qob archive", parent, ChooserFilter{"Quobra", {"*.qob"}}, false, {}});
    case Ask::SeveralFiles:
      return chooser.open_file({"Choose the files to compress", parent, std::nullopt, true, "/srv"});
    case Ask::Folder: return chooser.open_folder({"Where should the files be extracted?", parent, "/srv"});
    case Ask::Save:
      return chooser.save_file({"Save the archive as", parent, ChooserFilter{"Quobra", {"*.qob"}}, "/srv/out",
                                "caf\xe9.qob"});
  }
  // No enumerator gets here; it gives the function a result for any other value.
  return std::unexpected(std::string("no such request"));
}

// Checks the two name builders without a bus: no window gives an empty string, and a connection's
// unique name loses its colon and its dot.
TEST(PortalNames, ParentWindowAndRequestPath) {
  EXPECT_EQ(portal_parent_window({}), "");
  EXPECT_EQ(portal_parent_window({0x1a00003}), "x11:1a00003");
  EXPECT_EQ(portal_request_path(":1.42", "quobra7_1"), "/org/freedesktop/portal/desktop/request/1_42/quobra7_1");
}

TEST_F(PortalChooserTest, EachRequestIsAskedAsThePortalExpectsAndItsAnswerComesBack) {
  // The script drives the fake portal; the two lists hold text that must and must not turn up in
  // its log. The second list is what shows that an option was left out and not sent as false.
  struct Case {
    const char* name;
    Ask kind;
    std::string script;
    std::optional<std::vector<std::string>> paths;  // none: cancelled
    std::vector<std::string> logged;                // parts of the logged call
    std::vector<std::string> not_logged;
  };
  // The window of every request made by ask, in the form the portal gets it.
  const std::string common = R"("parent": "x11:1a00003")";
  // Some rows pin down less obvious rules. The response code decides, not the list: response 2 is
  // a cancel although it carries an address, and response 0 with an empty list is one too. A
  // proposed name that is not UTF-8 goes out with U+FFFD for the bad byte, while a returned path
  // keeps its raw bytes: %C3%A9 gives two bytes, %20 a space, %E9 the single byte 0xe9 and %25 a
  // percent sign.
  const Case cases[] = {
      {"one file with a filter", Ask::OneFile, R"({"uris": ["file:///srv/in/a.qob"]})",
       std::vector<std::string>{"/srv/in/a.qob"},
       {R"("method": "OpenFile")", R"("title": "Choose a .qob archive")", R"("filters": [["Quobra", [[0, "*.qob"]]]])",
        R"("modal": true)", R"("handle_token": "quobra)"},
       {R"("multiple")", R"("directory")", R"("current_folder")"}},
      {"several files; version 3 ignores the start folder", Ask::SeveralFiles,
       R"({"version": 3, "uris": ["file:///srv/a.txt", "file:///srv/b%20c.txt"]})",
       std::vector<std::string>{"/srv/a.txt", "/srv/b c.txt"}, {R"("multiple": true)"},
       {R"("filters")", R"("current_folder")"}},
      {"several files; version 4 starts in the folder", Ask::SeveralFiles,
       R"({"version": 4, "uris": ["file:///srv/a.txt"]})", std::vector<std::string>{"/srv/a.txt"},
       {R"("current_folder": ")" + hex_with_nul("/srv") + "\""}, {}},
      {"a folder", Ask::Folder, R"({"version": 4, "uris": ["file:///srv/out"]})", std::vector<std::string>{"/srv/out"},
       {R"("directory": true)", R"("title": "Where should the files be extracted?")"}, {R"("multiple")"}},
      {"save, with a name that is not UTF-8", Ask::Save, R"({"version": 3, "uris": ["file:///srv/out/new.qob"]})",
       std::vector<std::string>{"/srv/out/new.qob"},
       {R"("method": "SaveFile")", R"("current_name": "caf\ufffd.qob")",
        R"("current_folder": ")" + hex_with_nul("/srv/out") + "\"", R"("filters": [["Quobra", [[0, "*.qob"]]]])"},
       {}},
      {"escapes and bytes that are not UTF-8", Ask::OneFile,
       R"({"uris": ["file:///srv/caf%C3%A9%20%E9%25.qob"]})", std::vector<std::string>{"/srv/caf\xc3\xa9 \xe9%.qob"},
       {}, {}},
      {"cancelled", Ask::Save, R"({"response": 1})", std::nullopt, {}, {}},
      {"closed with Escape", Ask::Folder, R"({"response": 2, "uris": ["file:///srv"]})", std::nullopt, {}, {}},
      {"chosen, but nothing in the answer", Ask::OneFile, R"({"response": 0, "uris": []})", std::nullopt, {}, {}},
      {"an answer from another program on the bus is ignored", Ask::OneFile,
       R"({"forge": ["file:///etc/shadow"], "uris": ["file:///srv/mine.qob"]})",
       std::vector<std::string>{"/srv/mine.qob"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed for each case, so text found in the log cannot come from the case before.
    fs::remove(log_path());
    start_portal(c.script);
    PortalFileChooser chooser;
    auto result = ask(chooser, c.kind);
    // Checked before the result is looked into: a cancel is a success that holds nothing, and an
    // error is neither.
    ASSERT_TRUE(result) << result.error();
    if (c.paths) {
      ASSERT_TRUE(*result);
      std::vector<std::string> got;
      // The native form compares the path byte for byte, which matters for the name that is not
      // UTF-8.
      for (const fs::path& p : **result) got.push_back(p.native());
      EXPECT_EQ(got, *c.paths);
    } else {
      EXPECT_FALSE(*result);
    }
    const std::string log = portal_log();
    EXPECT_NE(log.find(common), std::string::npos) << log;
    for (const std::string& part : c.logged) EXPECT_NE(log.find(part), std::string::npos) << part << "\n" << log;
    for (const std::string& part : c.not_logged) EXPECT_EQ(log.find(part), std::string::npos) << part << "\n" << log;
    // Ends this portal so that the next case's can own the name.
    portal.reset();
  }
}

// A window's chooser is modal to the window: requests that name no parent
// get the chooser's, and one that names its own keeps it.
TEST_F(PortalChooserTest, RequestsWithoutAParentGoToTheChoosersWindow) {
  // One portal and one chooser serve all three calls; each call still makes its own connection and
  // token.
  start_portal(R"({"version": 4, "uris": ["file:///srv/out"]})");
  PortalFileChooser chooser(modal_chooser_options(ChooserParent{0x2c0000a}));
  ASSERT_TRUE(chooser.open_folder({"Where should the .qob archives be saved?", {}, "/srv"}));
  ASSERT_TRUE(chooser.open_file({"Choose a cover picture", ChooserParent{0x1a00003}, std::nullopt, false, {}}));
  ASSERT_TRUE(chooser.save_file({"Save the archive as", {}, std::nullopt, "/srv", "a.qob"}));
  const std::string log = portal_log();
  // The log holds one line for each call, so the two newlines split it into three parts, in the
  // order of the calls.
  const std::size_t first = log.find('\n'), second = log.find('\n', first + 1);
  ASSERT_NE(second, std::string::npos) << log;
  EXPECT_NE(log.substr(0, first).find(R"("parent": "x11:2c0000a")"), std::string::npos) << log;
  // The middle request named its own window and must not be given the chooser's.
  EXPECT_NE(log.substr(first, second - first).find(R"("parent": "x11:1a00003")"), std::string::npos) << log;
  EXPECT_NE(log.substr(second).find(R"("parent": "x11:2c0000a")"), std::string::npos) << log;
}

// Each answer must end in an error and not in a cancel or a partial list. With "b%zz" the escape
// is broken, and the good address beside it is not returned either. The last row never gets as far
// as its answer: version 2 is below the 3 that folders need, so the request is refused before it
// is sent.
TEST_F(PortalChooserTest, AnswersThatChooseNothingUsableAreErrors) {
  struct Case {
    const char* name;
    Ask kind;
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"not a file address", Ask::OneFile, R"({"uris": ["https://example.com/a.qob"]})", "not a local file"},
      {"another computer", Ask::Save, R"({"uris": ["file://elsewhere/srv/a.qob"]})", "not a local file"},
      {"one bad address among good ones", Ask::SeveralFiles,
       R"({"uris": ["file:///srv/a", "file:///srv/b%zz"]})", "not a local file"},
      {"folders on a portal too old for them", Ask::Folder, R"({"version": 2, "uris": ["file:///srv"]})",
       "cannot choose folders"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_portal(c.script);
    PortalFileChooser chooser;
    auto result = ask(chooser, c.kind);
    ASSERT_FALSE(result);
    // Only a part of the message is compared, so its wording around that part may change.
    EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
    portal.reset();
  }
}

// No portal is started and the bus starts none, so the very first question, the version, already
// fails.
TEST_F(PortalChooserTest, WithoutAPortalNothingIsChosenAndOneLineSaysWhy) {
  PortalFileChooser chooser;
  auto result = ask(chooser, Ask::OneFile);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("desktop portal is not available"), std::string::npos) << result.error();

  // An unnamed temporary file catches what would go to standard error.
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  EXPECT_FALSE(chosen_or_reported(result, errors));
  std::rewind(errors);
  std::string text;
  // An int, so that the end of the file can be told from a byte of value 0xff.
  for (int c; (c = std::fgetc(errors)) != EOF;) text += static_cast<char>(c);
  std::fclose(errors);
  EXPECT_TRUE(text.starts_with("The file chooser could not be shown: the desktop portal is not available")) << text;
  // Exactly one newline, together with the check that the text ends in one, means a single line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  EXPECT_TRUE(text.ends_with("\n"));
}

TEST_F(PortalChooserTest, WithoutASessionBusNothingIsChosen) {
  // Replaces the address from SetUp with a socket that does not exist, so the wait ends at
  // connecting, before any portal is asked.
  env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (tmp.path() / "no-bus-here").string());
  PortalFileChooser chooser;
  auto result = ask(chooser, Ask::Save);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("session bus"), std::string::npos) << result.error();
}

TEST_F(PortalChooserTest, AChooserThatNeverAnswersIsClosedAfterTheLimitWhileTheWindowIsTold) {
  start_portal(R"({"answer": false})");
  int ticks = 0;
  PortalChooserOptions options;
  // With a tick about every 50 ms this leaves room for some six calls of while_waiting; the test
  // asks for only one, so that a slow machine does not fail it.
  options.answer_limit = std::chrono::milliseconds(300);
  options.while_waiting = [&] { ++ticks; };
  PortalFileChooser chooser(options);
  auto result = ask(chooser, Ask::OneFile);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("no answer"), std::string::npos) << result.error();
  EXPECT_GT(ticks, 0);
  // Close is sent only once the portal has returned a handle, so this also shows that the request
  // itself had gone through.
  EXPECT_NE(portal_log().find(R"("method": "Close")"), std::string::npos) << portal_log();
}

// A program told to quit while its chooser is open: the wait ends as a
// cancel and the chooser is taken off the screen. With the usual limit of
// half an hour, the test would hang if the wait did not give up.
TEST_F(PortalChooserTest, AChooserTheProgramGivesUpOnEndsAsACancelAndIsClosed) {
  start_portal(R"({"answer": false})");
  int asked = 0;
  PortalChooserOptions options;
  // Asked once for each tick, so the third and deciding time comes after roughly 150 ms; the two
  // before it must leave the wait running.
  options.give_up = [&] { return ++asked >= 3; };
  PortalFileChooser chooser(options);
  auto result = ask(chooser, Ask::Folder);
  // Unlike running into the limit, giving up is no error: the result is valid and holds no paths.
  ASSERT_TRUE(result) << result.error();
  EXPECT_FALSE(*result);
  EXPECT_EQ(asked, 3);
  EXPECT_NE(portal_log().find(R"("method": "Close")"), std::string::npos) << portal_log();
}

TEST_F(PortalChooserTest, APortalThatLeavesTheBusEndsTheWait) {
  // The portal takes the request and then leaves the bus without a Response, so only the watch on
  // the name's owner can end the wait.
  start_portal(R"({"answer": false, "leave": true})");
  PortalFileChooser chooser;  // the usual limit of half an hour: the test would hang without the watch
  auto result = ask(chooser, Ask::Folder);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().find("stopped"), std::string::npos) << result.error();
}

// The launcher's save dialog, in the real programs: the stand-in for the
// archiver's start-up (its window logged) and quobra itself, which opens no
// window when the save is cancelled.
class LauncherSaveDialogTest : public PortalChooserTest {
 protected:
  void SetUp() override {
    // The base comes first because it puts the bus's address into the environment that the
    // programs inherit.
    PortalChooserTest::SetUp();
    fs::create_directories(tmp.path() / "sel");
    fs::create_directories(tmp.path() / "home");
    spit(tmp.path() / "sel/a.txt", "a");
    spit(tmp.path() / "sel/b.txt", "b");
    // Home and temporary folder are moved into the test's own folder, so the programs neither read
    // the user's files there nor leave any behind.
    env.set("HOME", (tmp.path() / "home").string());
    env.set("TMPDIR", tmp.path().string());
    env.unset("XDG_RUNTIME_DIR");
    env.set("QUOBRA_GUI_SETTINGS", (tmp.path() / "settings.txt").string());
    // The messages compared below are the English ones.
    env.set("QUOBRA_GUI_LANG", "en");
    // Without either display variable no window can open on the machine that runs the tests.
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
  }
  // Runs the program inside sel with bare file names, as a launcher might. The folder matters to
  // the result: the tests expect the proposed name sel.qob and paths made absolute against it.
  testing_support::ProgramRun add_two_files(const fs::path& program) {
    return testing_support::run_program({program.string(), "--add", "a.txt", "b.txt"},
                                        {{"QUOBRA_PROBE_WINDOW_LOG", (tmp.path() / "windows.log").string()},
                                         {"QUOBRA_PROBE_PORTAL", "1"}},
                                        tmp.path() / "sel");
  }
};

TEST_F(LauncherSaveDialogTest, AddAsksThePortalWhereToSaveAndTheWindowGetsTheChosenPath) {
  // The answer names a file without an extension; the window is expected to get mine.qob.
  start_portal(R"({"uris": ["file://)" + (tmp.path() / "sel/mine").string() + R"("]})");
  auto run = add_two_files(testing_support::desktop_probe_program());
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string log = portal_log();
  EXPECT_NE(log.find(R"("method": "SaveFile")"), std::string::npos) << log;
  // There is no window yet when the launcher asks, so the parent is empty.
  EXPECT_NE(log.find(R"("parent": "")"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("current_name": "sel.qob")"), std::string::npos) << log;
  EXPECT_NE(log.find(R"("current_folder": ")" + hex_with_nul((tmp.path() / "sel").native()) + "\""),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(R"("filters": [["Quobra", [[0, "*.qob"]]]])"), std::string::npos) << log;
  const fs::path sel = tmp.path() / "sel";
  const std::string windows = slurp(tmp.path() / "windows.log");
  // One line in this log stands for one window, so a second one would be noticed.
  EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << windows;
  // The line ends with the two files as absolute paths, each after a tab, and then the target
  // marked by "\t>".
  EXPECT_TRUE(windows.ends_with("\t" + (sel / "a.txt").string() + "\t" + (sel / "b.txt").string() + "\t>" +
                                (sel / "mine.qob").string() + "\n"))
      << windows;
}

TEST_F(LauncherSaveDialogTest, QuobraAddReachesThePortalAndACancelWritesNothing) {
  start_portal(R"({"response": 1})");
  auto run = add_two_files(fs::path(QUOBRA_BINARY_DIR) / "bin/quobra");
  // A cancel counts as a normal end: status 0 and nothing on standard error.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(portal_log().find(R"("current_name": "sel.qob")"), std::string::npos) << portal_log();
  // The place the archive would have had if the proposed name had been used.
  EXPECT_FALSE(fs::exists(tmp.path() / "sel/sel.qob"));
}

// Without a portal the window opens to ask where the archive goes; the reason
// goes to standard error first. Here no display opens either, so that is
// said too, the run fails and nothing is written.
TEST_F(LauncherSaveDialogTest, WithoutAPortalAddSaysWhyAndGoesToTheWindow) {
  // start_portal is not called, so the bus is there but nobody owns the portal's name.
  auto run = testing_support::run_program(
      {(fs::path(QUOBRA_BINARY_DIR) / "bin/quobra").string(), "--add", "a.txt", "b.txt"}, {{"DISPLAY", ""}},
      tmp.path() / "sel");
  EXPECT_EQ(run.status, 2);
  EXPECT_TRUE(run.err.starts_with("quobra: Cannot ask where to save the archive: the desktop portal is not available"))
      << run.err;
  // The leading newline makes sure that this message starts a line of its own after the one about
  // the portal.
  EXPECT_NE(run.err.find("\nERROR: no display can be opened"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(tmp.path() / "sel/sel.qob"));
}

}  // namespace
}  // namespace quobra
