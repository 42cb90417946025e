#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "archiver/archiver_app.h"
#include "archiver/archiver_test_support.h"
#include "i18n/translate.h"
#include "sfx/ui_sounds.h"

namespace quobra {
namespace {

using testing_support::ArchiverWorld;
using testing_support::RecordingWindowPort;
using toolkit::RecordingContext;
using toolkit::RecordingPainter;
using toolkit::Vec2;

// Stands in for the environment. A name not in the map gives nothing, while a name mapped to ""
// gives an empty text; the two must stay distinct because several switches count by presence
// alone.
ArchiverSwitches switches_from(const std::map<std::string, std::string>& vars) {
  return read_archiver_switches([&](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

// Presence switches turn on even for "" or "0". Elevated is held back when a capture is asked for
// as well. A value that is not valid UTF-8 counts as not given.
TEST(ArchiverSwitches, PresenceCountsAndValuesMustBeText) {
  auto s = switches_from({{"QUOBRA_GUI_NO_UPDATE", ""}, {"QUOBRA_GUI_LANGMENU", "0"}, {"QUOBRA_GUI_ELEVATED", ""}});
  EXPECT_TRUE(s.no_update);
  EXPECT_TRUE(s.language_menu);
  EXPECT_TRUE(s.elevated_note);
  EXPECT_FALSE(switches_from({{"QUOBRA_GUI_ELEVATED", ""}, {"QUOBRA_GUI_CAPTURE", ""}}).elevated_note);
  EXPECT_FALSE(switches_from({{"QUOBRA_GUI_MODAL", "ab\xFFout"}}).modal);

  // Empty pieces between semicolons are dropped, so "a;;b;" gives two paths. One bad byte discards
  // the whole value: "x\xFF;y" does not even keep y.
  struct Case {
    const char* demo;
    std::vector<std::string> paths;
  } cases[] = {{"a;;b;", {"a", "b"}}, {"", {}}, {";;", {}}, {"one", {"one"}}, {"x\xFF;y", {}}};
  for (const auto& c : cases) EXPECT_EQ(switches_from({{"QUOBRA_GUI_DEMO", c.demo}}).demo_paths, c.paths) << c.demo;
}

// The actions capture this, so a Built must stay where it was constructed and never be moved or
// copied.
struct Built {
  RecordingContext ctx;
  std::unique_ptr<ArchiverApp> app;
  std::vector<std::vector<std::string>> compressed;
  std::vector<std::tuple<std::string, bool, bool>> extractor_starts;
  std::optional<std::string> extractor_failure;
  int update_checks = 0;
  // Stays empty unless a test fills it, so the check is counted but leaves nothing to wait for;
  // the update tests put their receiver straight into the application.
  std::optional<update::UpdateReceiver> receiver_to_hand;

  explicit Built(const ArchiverSwitches& switches = {}) {
    ArchiverActions actions;
    actions.compress_into_destination = [this](ArchiverApp&, const std::vector<std::string>& paths) {
      compressed.push_back(paths);
    };
    actions.launch_extractor = [this](const std::string& text, bool pass, bool close) {
      extractor_starts.emplace_back(text, pass, close);
      return extractor_failure;
    };
    // Made in the body, not in an initializer: a demo switch compresses during this very call, and
    // the records declared after app must exist by then.
    app = new_archiver_app(ctx, switches, std::nullopt, std::move(actions), [this] {
      ++update_checks;
      return std::move(receiver_to_hand);
    });
  }
  // screen: the window's inner size this frame, as the painter's clip.
  void frame(RecordingWindowPort& port, double time = 0, Vec2 screen = {10000, 10000}) {
    ctx.set_input_time(time);
    RecordingPainter painter(1, {{0, 0}, screen});
    update_archiver_app(*app, ctx, painter, port);
    ctx.next_frame();
  }
};

// Flags count for "1" or "true" but not for "yes" or a value with a leading space. Split is either
// off or a size: "2g" turns it on with 2 x 2^30 = 2147483648 bytes, while "0" and "abc" leave it
// off and the volume at its default.
TEST(ArchiverApp, RememberedSettingsAndFiles) {
  struct Case {
    const char* settings;
    bool legal_on, split_on, sfx_on;
    std::uint64_t volume;
  } cases[] = {
      {"legal=1\nsplit=0\nsfx=1\n", true, false, true, 734'003'200},
      {"legal=true\nsplit=2g\n", false, true, false, 2ull << 30},
      {"legal= 1\nsplit=abc\nsfx=yes\n", false, false, false, 734'003'200},
  };
  for (const auto& c : cases) {
    ArchiverWorld world;
    world.write_settings(c.settings);
    Built built;
    EXPECT_EQ(built.app->legal_on, c.legal_on) << c.settings;
    EXPECT_EQ(built.app->split_on, c.split_on) << c.settings;
    EXPECT_EQ(built.app->sfx_on, c.sfx_on) << c.settings;
    EXPECT_EQ(built.app->volume_size, c.volume) << c.settings;
  }

  // The cover is judged by its first bytes, not its name: a PNG stored as cover.jpg is kept, a GIF
  // is refused, and so are two bytes that merely begin like a JPEG.
  struct Cover {
    std::string bytes;
    bool kept;
  } covers[] = {{"\xFF\xD8\xFF\xE0jpeg", true}, {"\x89PNG\r\n\x1A\nrest", true}, {"GIF89a...", false}, {"\xFF\xD8", false}};
  for (const auto& c : covers) {
    ArchiverWorld world;
    std::ofstream(world.folder.path() / "cover.jpg", std::ios::binary) << c.bytes;
    std::ofstream(world.folder.path() / "legal.txt", std::ios::binary) << "Made by us\n";
    Built built;
    EXPECT_EQ(built.app->cover_jpeg.has_value(), c.kept) << c.bytes;
    EXPECT_EQ(built.app->legal_text, "Made by us\n");
  }
}

// Dialog names match exactly, so "About" opens nothing. Extract also needs an archive to be about,
// and without one the window starts with no dialog.
TEST(ArchiverApp, StartUpDialogDemoAndUpdateCheck) {
  ArchiverWorld world;
  struct Case {
    const char* modal;
    ArchiverDialogKind kind;
  } cases[] = {{"about", ArchiverDialogKind::About},   {"About", ArchiverDialogKind::None},
               {"split", ArchiverDialogKind::Split},   {"legal", ArchiverDialogKind::Legal},
               {"extract", ArchiverDialogKind::None},  // no archive named
               {"create-package", ArchiverDialogKind::CreatePackage}, {"nonsense", ArchiverDialogKind::None}};
  for (const auto& c : cases) EXPECT_EQ(Built(switches_from({{"QUOBRA_GUI_MODAL", c.modal}})).app->dialog.kind, c.kind) << c.modal;
  Built extract(switches_from({{"QUOBRA_GUI_MODAL", "extract"}, {"QUOBRA_GUI_ARCHIVE", "/tmp/a.qob"}}));
  EXPECT_EQ(extract.app->dialog.kind, ArchiverDialogKind::Extract);
  EXPECT_EQ(extract.app->dialog.path, "/tmp/a.qob");

  // The demo paths arrive as one batch before any frame has run, and the same construction starts
  // exactly one update check.
  Built demo(switches_from({{"QUOBRA_GUI_DEMO", "a;;b;"}}));
  EXPECT_EQ(demo.compressed, (std::vector<std::vector<std::string>>{{"a", "b"}}));
  EXPECT_EQ(demo.update_checks, 1);
  EXPECT_EQ(Built(switches_from({{"QUOBRA_GUI_NO_UPDATE", ""}})).update_checks, 0);
}

// Steps are whole multiples of two seconds of input time: 0.1 and 1.9 share the first, 2.0 opens
// the second and 4.5 lies in the third.
TEST(ArchiverFrame, SettingsReReadOnTheFirstFrameAndEachTwoSecondStep) {
  ArchiverWorld world;
  CURRENT_LANGUAGE = 0;
  Built built;
  RecordingWindowPort port;
  // Written after construction, so only the frame's own reading can bring the language in.
  world.write_settings("sounds=off\nlanguage=fr\n");
  built.frame(port, 0.1);
  EXPECT_EQ(CURRENT_LANGUAGE.load(), 5) << "the first frame reads at once";
  world.write_settings("sounds=off\nlanguage=es\n");
  built.frame(port, 1.9);
  EXPECT_EQ(CURRENT_LANGUAGE.load(), 5) << "still the same 2-second step";
  built.frame(port, 2.0);
  EXPECT_EQ(CURRENT_LANGUAGE.load(), 3);
  // The next frame does enter a new step, so it is the imposed language, not the timing, that
  // keeps ru out.
  world.env.set("QUOBRA_GUI_LANG", "en");
  world.write_settings("sounds=off\nlanguage=ru\n");
  built.frame(port, 4.5);
  EXPECT_EQ(CURRENT_LANGUAGE.load(), 3) << "an imposed language is never followed";
  CURRENT_LANGUAGE = 0;
}

// Only the shortest requested delay can be seen, so each case picks a view whose own requests do
// not hide the deadline under test.
TEST(ArchiverFrame, RepaintDeadlines) {
  ArchiverWorld world;
  RecordingWindowPort port;
  {
    // The drop zone turns its ring every 33 ms.
    Built idle;
    idle.frame(port);
    EXPECT_EQ(idle.ctx.shortest_delay(), 0.033);
  }
  {
    // The results view asks for nothing: the frame update's own deadlines show.
    Built finished;
    finished.app->job.state = CompressJob::State::Done;
    finished.frame(port);
    EXPECT_EQ(finished.ctx.shortest_delay(), 2.0);
    Built dialog(switches_from({{"QUOBRA_GUI_MODAL", "about"}}));
    dialog.app->job.state = CompressJob::State::Done;
    dialog.frame(port);
    // Nothing in the About dialog moves: it asks for no frame of its own.
    EXPECT_EQ(dialog.ctx.shortest_delay(), 2.0);
  }
  {
    // A check that has not answered yet: a frame within 250 ms, unless a
    // compression runs (its own progress asks for a frame each second then).
    auto [sender, receiver] = update::make_update_channel();
    // Both senders stay in scope and send nothing, which keeps the two checks unanswered while
    // their frames run.
    auto [busy_sender, busy_receiver] = update::make_update_channel();
    Built waiting;
    waiting.app->update_receiver = std::move(receiver);
    waiting.app->job.state = CompressJob::State::Done;
    waiting.frame(port);
    EXPECT_EQ(waiting.ctx.shortest_delay(), 0.25);
    Built busy;
    busy.app->update_receiver = std::move(busy_receiver);
    busy.app->job.state = CompressJob::State::Running;
    busy.frame(port);
    // A 250 ms request would have won here, so reading 1.0 shows that the waiting check asks for
    // nothing during a compression.
    EXPECT_EQ(busy.ctx.shortest_delay(), 1.0);
  }
}

// The monitor is given in units of the current zoom. At 1.5 a height of 500 is 750 unzoomed, and
// 750 / 568 gives about 1.32. A height of 600 already fits, and at zoom 1.0 nothing is set
// although 500 is below 568.
TEST(ArchiverFrame, ZoomFitsTheMonitor) {
  ArchiverWorld world;
  struct Case {
    Vec2 monitor;
    float zoom;
    std::optional<float> set;
  } cases[] = {{{1000, 600}, 1.5f, std::nullopt}, {{600, 500}, 1.5f, 500 * 1.5f / 568}, {{600, 500}, 1.0f, std::nullopt},
               {{100, 100}, 2.0f, std::nullopt}};  // fit below 0.5
  for (const auto& c : cases) {
    Built built;
    RecordingWindowPort port;
    port.monitor = c.monitor;
    port.current_zoom = c.zoom;
    built.frame(port);
    // Must stop the test on a mismatch, since the check below dereferences the zoom that was set.
    ASSERT_EQ(port.zoom_set.has_value(), c.set.has_value()) << c.monitor.x;
    if (c.set) {
      EXPECT_NEAR(*port.zoom_set, *c.set, 1e-4);
    }
  }
}

TEST(ArchiverFrame, SkinsWidthOnASmallMonitor) {
  ArchiverWorld world;
  Built built(switches_from({{"QUOBRA_GUI_SKINMENU", ""}}));
  RecordingWindowPort port;
  port.monitor = Vec2{900, 700};
  port.position = Vec2{100, 40};
  // The window is drawn 500 wide until the widening takes effect, then 876:
  // no room beside the main screen, so the SKINS panel stays over it, whole,
  // its buttons inside the window in every frame.
  for (Vec2 screen : {Vec2{500, 560}, Vec2{876, 560}, Vec2{876, 560}}) {
    built.ctx.begin_frame(toolkit::PointerInput{});
    built.frame(port, 0, screen);
    const RecordingPainter* panel = built.ctx.foreground_painter("skin-dialog");
    ASSERT_NE(panel, nullptr);
    int buttons = 0;
    for (const auto& call : panel->calls()) {
      if (call.kind != toolkit::PaintKind::Text || (call.text != "Apply Skin" && call.text != "Cancel")) continue;
      ++buttons;
      // The right bound stays 500 - 8 in the 876 wide frames too, because the panel keeps to the
      // main screen's area.
      EXPECT_GE(call.rect.min.x, 8) << call.text << " at " << screen.x;
      EXPECT_LE(call.rect.max.x, 500 - 8) << call.text << " at " << screen.x;
    }
    // Without this count the bounds above would pass even if neither button had been drawn.
    EXPECT_EQ(buttons, 2);
  }
  ASSERT_EQ(port.inner_sizes.size(), 1u) << "asked once, until the size or zoom changes";
  EXPECT_EQ(port.inner_sizes[0], (Vec2{876, 560}));
  EXPECT_EQ(port.resizable, std::vector<bool>{true});
  ASSERT_EQ(port.moves.size(), 1u);
  // Left at 100, the widened window would end at 976 on a monitor 900 wide; at 16 it ends at 892.
  // The height on the screen is kept.
  EXPECT_EQ(port.moves[0], (Vec2{16, 40}));
  // Closing the panel has to undo both requests, the width and the resizable flag.
  built.app->skin_dialog.open = false;
  built.frame(port);
  EXPECT_EQ(port.inner_sizes.back(), (Vec2{500, 560}));
  EXPECT_EQ(port.resizable.back(), false);
}

class DropFiles : public ::testing::Test {
 protected:
  std::string file(const std::string& name, const std::string& bytes) {
    auto path = world.folder.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  ArchiverWorld world;
  RecordingWindowPort port;
};

// A lone archive opens Extract, but next to another path it is something to compress, as a folder
// is. A bank goes to the extractor with its path, and this window closes.
TEST_F(DropFiles, RoutedByWhatTheyAre) {
  std::string bank = file("bank.sfb", "QUOBRAX1 sound bank");
  std::string archive = file("a.qob", std::string("\x89QOB\r\n\x1A\n", 8) + "rest");
  std::string text = file("notes.txt", "hello");
  // Starts like a package but has no header to read, so opening it fails and the message lands in
  // the job slot.
  std::string broken_package = file("p.qpk", "QUOBRAX2 no header line");

  Built built;
  port.drops = {archive};
  built.frame(port);
  EXPECT_EQ(built.app->dialog.kind, ArchiverDialogKind::Extract);
  EXPECT_EQ(built.app->dialog.path, archive);
  port.drops = {text};
  built.frame(port);
  EXPECT_TRUE(built.compressed.empty()) << "drops under a dialog are the dialog's";

  // The dialog has to go first, or it would claim the next drops as well.
  built.app->dialog = {};
  port.drops = {text, archive};
  built.frame(port);
  port.drops = {world.folder.path()};
  built.frame(port);
  EXPECT_EQ(built.compressed, (std::vector<std::vector<std::string>>{{text, archive}, {world.folder.path().string()}}));

  port.drops = {bank};
  built.frame(port);
  EXPECT_EQ(built.extractor_starts, (std::vector<std::tuple<std::string, bool, bool>>{{bank, true, true}}));

  port.drops = {broken_package};
  built.frame(port);
  EXPECT_EQ(built.app->job.state, CompressJob::State::Failed);
  EXPECT_FALSE(built.app->job.message.empty());
}

// The job slot belongs to the running compression: neither a package that cannot be read nor an
// extractor that fails to start may put its message there.
TEST_F(DropFiles, NeverReplaceARunningCompression) {
  std::string bank = file("bank.sfb", "TRESOLO1 sound bank");
  std::string broken_package = file("p.qpk", "QUOBRAX2 no header line");
  std::string archive = file("a.qob", std::string("\x89QOB\r\n\x1A\n", 8));
  Built built;
  built.app->job.state = CompressJob::State::Running;

  port.drops = {broken_package};
  built.frame(port);
  EXPECT_EQ(built.app->job.state, CompressJob::State::Running);

  // Gives the extractor a failure to report, the case that would otherwise overwrite the job.
  built.extractor_failure = "Cannot find Oxtel next to this program.";
  port.drops = {bank};
  built.frame(port);
  EXPECT_EQ(built.app->job.state, CompressJob::State::Running);
  // The bank still goes to the extractor, and this window stays open.
  EXPECT_EQ(built.extractor_starts, (std::vector<std::tuple<std::string, bool, bool>>{{bank, true, false}}));

  port.drops = {archive};
  built.frame(port);
  EXPECT_EQ(built.app->dialog.kind, ArchiverDialogKind::None) << "an archive is compressed, not opened, while busy";
  EXPECT_EQ(built.compressed, (std::vector<std::vector<std::string>>{{archive}}));
}

// An answer is taken from the channel once. It opens the notice only if it is newer and no dialog
// is open, and the receiver is dropped in all three cases.
TEST(ArchiverFrame, UpdateNoticeOpensOnceAndNeverOverADialog) {
  ArchiverWorld world;
  RecordingWindowPort port;
  update::UpdateInfo newer{"1.13.10", "1.14.0", "https://quobra.example/#download", "", true};

  Built shown;
  {
    auto [sender, receiver] = update::make_update_channel();
    shown.app->update_receiver = std::move(receiver);
    // The channel is still empty in this frame; the receiver has to survive it for the answer sent
    // next to be seen.
    shown.frame(port);
    EXPECT_EQ(shown.app->dialog.kind, ArchiverDialogKind::None);
    sender.send(newer);
  }
  shown.frame(port);
  EXPECT_EQ(shown.app->dialog.kind, ArchiverDialogKind::Update);
  EXPECT_EQ(shown.app->dialog.update->latest, "1.14.0");
  EXPECT_TRUE(shown.app->update_shown);
  EXPECT_FALSE(shown.app->update_receiver);

  Built covered(switches_from({{"QUOBRA_GUI_MODAL", "about"}}));
  {
    auto [sender, receiver] = update::make_update_channel();
    covered.app->update_receiver = std::move(receiver);
    sender.send(newer);
  }
  covered.frame(port);
  EXPECT_EQ(covered.app->dialog.kind, ArchiverDialogKind::About);
  EXPECT_FALSE(covered.app->update_receiver) << "the answer is used up, not kept for later";

  Built not_newer;
  {
    auto [sender, receiver] = update::make_update_channel();
    not_newer.app->update_receiver = std::move(receiver);
    sender.send(update::UpdateInfo{"1.13.10", "1.13.10", "", "", false});
  }
  not_newer.frame(port);
  EXPECT_EQ(not_newer.app->dialog.kind, ArchiverDialogKind::None);
  EXPECT_FALSE(not_newer.app->update_receiver);
}

// The worker spins until it is cancelled, so the close must cancel before it joins; the other
// order would wait forever.
TEST(ArchiverApp, EveryCloseCancelsAndJoinsTheWorkers) {
  ArchiverWorld world;
  Built built;
  std::atomic<bool> cancel{false};
  std::atomic<bool> finished{false};
  std::thread worker([&] {
    while (!cancel.load()) std::this_thread::yield();
    finished.store(true);
  });
  built.app->job.state = CompressJob::State::Running;
  // A worker is registered as two calls, how to cancel it and how to join it. Both refer to this
  // test's locals, so the registry must be empty before they go.
  built.app->workers.add({[&] { cancel.store(true); }, [&] { worker.join(); }});
  exit_archiver_app(*built.app);
  EXPECT_TRUE(finished.load()) << "the close returned only after the worker ended";
  EXPECT_FALSE(worker.joinable());
  EXPECT_EQ(built.app->job.state, CompressJob::State::Idle);
  EXPECT_EQ(built.app->workers.size(), 0u);

  // A close requested from outside (a signal) closes at the next frame.
  RecordingWindowPort port;
  // The flag is shared and atomic so that it can be set from outside the frame; the window itself
  // closes only when a frame reads it.
  built.app->close_requested->store(true);
  built.frame(port);
  EXPECT_EQ(port.closes, 1);
}

// Pictures are told by name alone, ignoring case, and the files need not exist. A leading dot
// starts a name, not an extension, so ".png" is none, and a name that is not valid UTF-8 is
// refused.
TEST(ArchiverFiles, PicturesAndArchives) {
  struct Case {
    const char* name;
    bool picture;
  } cases[] = {{"a.JPG", true}, {"b.tar.gif", true}, {".png", false}, {"png", false}, {"..", false},
               {"x.pngx", false}, {"dir/c.webp", true}, {"bad\xFF.png", false}};
  for (const auto& c : cases) EXPECT_EQ(is_picture_path(c.name), c.picture) << c.name;

  ArchiverWorld world;
  auto path = world.folder.path() / "short.qob";
  // Seven bytes, one short of the full signature: a truncated start must not pass for an archive,
  // and neither must a folder.
  std::ofstream(path, std::ios::binary) << std::string("\x89QOB\r\n\x1A", 7);
  EXPECT_FALSE(is_qob_archive(path));
  EXPECT_FALSE(is_qob_archive(world.folder.path()));
}

}  // namespace
}  // namespace quobra
