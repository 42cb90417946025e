/*
 * Drives the cover dialog through a harness of painted frames, clicks, key presses and dropped
 * files, and checks its state, the painted texts and textures, the stored setting and the picture
 * file. Most tests go through CoverHarness, which opens the dialog, answers its file chooser from
 * a prepared list and turns layout positions into clicks. An import runs on a worker, so a test
 * waits for that worker and then draws a frame, because the frame is what takes the result. Tests
 * about timing first swap the state's importer for one that ImportGate or StopWatcher holds back.
 * That swap has to come before the drop that starts the import.
 */
#include "archiver/dialogs/cover_dialog.h"

#include <gtest/gtest.h>

#include "picture/png_bomb_for_tests.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "archiver/dialogs/dialog_test_harness.h"
#include "i18n/translate.h"
#include "picture/cover_import.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "util/crc32.h"
#include "window_kit/painted_widgets.h"
#include "util/temp_dir_for_tests.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::DialogHarness;
using testing::wait_until;
using toolkit::PaintKind;
using toolkit::Rect;
using Bytes = std::vector<std::uint8_t>;

Bytes read_file(const fs::path& path) {
  return testing::read_file(path.string());
}

// Binary mode keeps the bytes unchanged. The stream is a temporary that closes at the end of the
// statement, so the file is complete when the function returns.
void write_file(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A real picture made by ImageMagick, one flat colour.
fs::path made_picture(const fs::path& folder, const std::string& name, const std::string& colour) {
  // The "png:" prefix fixes the format by hand, so "X.PNG" holds a PNG whatever its letter case
  // does to the tool's own choice, while "photo.jpg" leaves that choice to the extension. The
  // single quotes hand the colour's # and the path to the shell as they are, and the timeout turns
  // a stuck convert into a failed check. The check is an EXPECT because an ASSERT cannot stand in
  // a function that returns a value.
  const fs::path path = folder / name;
  const std::string format = name.ends_with(".PNG") || name.ends_with(".png") ? "png:" : "";
  const std::string command = "timeout 60 convert -size 64x48 'xc:" + colour + "' '" + format + path.string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return path;
}

// A few dozen bytes that declare a 60,000 × 60,000 picture (10 GB of pixels).
fs::path picture_bomb(const fs::path& folder) {
  const Bytes png = png_declaring(60000, 60000);
  const fs::path path = folder / "bomb.png";
  write_file(path, png);
  return path;
}

// Holds an import on its worker until the test lets it go (at most a minute,
// so that a window thread that waits for it fails the test instead of
// hanging it).
struct ImportGate {
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  // The flag changes under the lock, so a worker that has just found it false is already waiting
  // when the notification comes and cannot miss it. A release before the import starts works too,
  // since the wait tests the flag first.
  void release() {
    std::lock_guard guard(lock);
    open = true;
    opened.notify_all();
  }
  // The function captures this gate, so the gate must outlive every import started with it. It
  // ignores the stop flag on purpose of the tests below: even an import told to stop goes on to
  // deliver a whole cover once released. After the minute has passed it imports without a release.
  CoverImporter importer() {
    return [this](const std::string& path, const std::atomic<bool>&) {
      std::unique_lock guard(lock);
      opened.wait_for(guard, std::chrono::minutes(1), [this] { return open; });
      return import_cover_picture(path);
    };
  }
};

// Holds an import until it is asked to stop (at most a minute), then runs the
// real import with that flag and keeps what it answered.
struct StopWatcher {
  std::mutex lock;
  std::condition_variable ended;
  std::optional<CoverImportOutcome> outcome;
  CoverImporter importer() {
    return [this](const std::string& path, const std::atomic<bool>& stop) {
      wait_until([&stop] { return stop.load(); });
      // The real import gets the same flag the dialog's side sets, so a flag already set makes it
      // answer with kCoverImportStopped. Had the wait run out with the flag still clear, a cover
      // would come back instead and the test would see that.
      CoverImportOutcome got = import_cover_picture(path, &stop);
      std::lock_guard guard(lock);
      // One copy stays here for the test thread, the other goes back to the dialog's import, which
      // may have been dropped by then. The lock is taken after the import, so wait() is free to
      // sleep meanwhile.
      outcome = got;
      ended.notify_all();
      return got;
    };
  }
  // What the import answered once it has ended, nothing after a minute.
  std::optional<CoverImportOutcome> wait() {
    // The predicate covers an import that ended before this call as well as one that ends during
    // it. The result is copied while the lock is still held.
    std::unique_lock guard(lock);
    ended.wait_for(guard, std::chrono::seconds(60), [this] { return outcome.has_value(); });
    return outcome;
  }
};

// The dialog opened on the harness; its chooser answers from `choices`
// (nothing chosen once they are used up) and keeps what it was asked.
struct CoverHarness {
  // Both lists are declared before the harness, whose chooser writes to one and reads the other
  // through this object. Members are built in declaration order and destroyed in reverse, so the
  // lists exist for as long as the harness does.
  std::vector<std::optional<fs::path>> choices;
  std::vector<OpenFileRequest> asked;
  DialogHarness harness{testing_support::Switches{}, chooser_actions()};

  // The window's picture and switch are set before the frame, because that frame creates the
  // dialog's state from them; later changes would not reach it. The remembered bytes go to both
  // the file and the window, as after an earlier Save, so a test can tell which of the two a step
  // changed.
  explicit CoverHarness(std::optional<Bytes> remembered = std::nullopt, bool cover_on = false) {
    if (remembered) {
      write_file(cover_file(), *remembered);
      harness.app->cover_jpeg = remembered;
    }
    harness.app->cover_on = cover_on;
    harness.app->dialog.kind = ArchiverDialogKind::Cover;
    harness.frame();
  }
  ArchiverActions chooser_actions() {
    ArchiverActions actions;
    // The request is recorded first, so its count picks the answer: the first request gives a size
    // of 1 and takes choices[0]. With one choice prepared, a second request gives 2 > 1 and comes
    // back empty, like a chooser that was cancelled.
    actions.choose_file = [this](const OpenFileRequest& request) -> std::optional<fs::path> {
      asked.push_back(request);
      if (asked.size() > choices.size()) return std::nullopt;
      return choices[asked.size() - 1];
    };
    return actions;
  }

  // Valid while the cover dialog is open. Another dialog's state makes the cast throw, and a
  // closed dialog has no cover state to refer to, so tests ask open() first where a step may have
  // closed it.
  CoverDialogState& state() { return dynamic_cast<CoverDialogState&>(*harness.app->dialog_state); }
  bool open() const { return harness.app->dialog.kind == ArchiverDialogKind::Cover; }
  fs::path folder() const { return harness.world.folder.path(); }
  fs::path cover_file() const { return folder() / "cover.jpg"; }
  CoverLayout layout() {
    // The 420 × 500 panel as the dialog places it in the harness window. Clicks are aimed with
    // this layout, so the panel, the paragraph's text, its width of 364 and its size of 12.5 must
    // match what the dialog draws; otherwise the tile and the rows under it shift and the clicks
    // miss.
    const Rect panel{{40, 30}, {460, 530}};
    const float h = measure_paragraph_height(harness.ctx(),
                                             tr("Any picture is cropped square and saved at 1024 × 1024. Click the "
                                                "frame to choose one, or drop it on the window."),
                                             364, 12.5f);
    return cover_dialog_layout(panel, h);
  }
  // A chosen or dropped picture is imported on a worker: these wait for it
  // and draw the frame that takes its result.
  void click_tile() {
    harness.click(layout().tile.centre());
    settle();
  }
  // A closed dialog has no import to wait for, hence the early return. Otherwise the worker ends
  // first and the frame then takes its result; the other way round the frame could find nothing
  // finished. With no import running this just draws a frame.
  void settle() {
    if (!open()) return;
    state().import.wait();
    harness.frame();
  }
  void click_switch() { harness.click(layout().switch_row.centre()); }
  void click_remove() { harness.click(layout().remove.centre()); }
  void click_save() { harness.click(layout().save.centre()); }
  void drop(std::vector<fs::path> paths) {
    drop_without_waiting(std::move(paths));
    settle();
  }
  // The frame reads the drops and starts the import, then returns whether or not the import has
  // ended. Tests that hold an import use this, since drop() would wait for the held worker.
  void drop_without_waiting(std::vector<fs::path> paths) {
    harness.port.drops = std::move(paths);
    harness.frame();
  }
  // Looks for one text call that equals the whole string, so part of a longer line does not count.
  // It reads what was last painted and draws nothing itself.
  bool shows(std::string_view text) {
    for (const auto& call : harness.painted().calls())
      if (call.kind == PaintKind::Text && call.text == text) return true;
    return false;
  }
  // The texture must be present before it is compared: while the preview is loading its texture is
  // null, and an image call without a texture would otherwise count as a match.
  bool paints_preview() {
    for (const auto& call : harness.painted().calls())
      if (call.kind == PaintKind::Image && call.texture && call.texture == state().preview.texture()) return true;
    return false;
  }
  // The picture shown once its worker has decoded it.
  bool shows_picture() {
    // The first frame asks for the decoding, the join waits for its worker, and the second frame
    // turns the result into a texture and paints it. Without the second frame the tile would still
    // show its plain shade.
    harness.frame();
    state().preview.join();
    harness.frame();
    return paints_preview();
  }
};

// The four cases are every pairing of switch and picture. Just the first, off with no picture,
// comes out changed; off with a picture stays off, because the user has a picture and chose not to
// attach it. Opening must not ask for the preview either, since decoding waits for the first draw.
TEST(CoverDialog, OpensWithTheWindowsPictureAndTheSwitchOnWhenNothingIsHeld) {
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0};
  struct Case {
    bool cover_on;
    bool held;
    bool attach;
  } cases[] = {{false, false, true}, {true, false, true}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    auto state = open_cover_dialog(c.cover_on, c.held ? std::optional(jpeg) : std::nullopt);
    EXPECT_EQ(state->attach, c.attach) << c.cover_on << c.held;
    EXPECT_EQ(state->picture.has_value(), c.held);
    EXPECT_FALSE(state->message);
    EXPECT_FALSE(state->preview.asked());
  }
}

TEST(CoverDialog, TheLayoutHoldsTheTileBetween120And220Points) {
  // With a paragraph of 90 the tile starts at y 130 + 90 = 220 and its side of 172 ends at 392.
  // Measured to that same bottom, a paragraph of 36 would leave 226, cut to 220, and one of 200
  // would leave 62, raised to 120. The centre stays at x 250, halfway between 40 and 460.
  const Rect panel{{40, 30}, {460, 530}};
  struct Case {
    float paragraph;
    float side;
  } cases[] = {{0, 220}, {36, 220}, {90, 172}, {200, 120}};
  for (const auto& c : cases) {
    const CoverLayout layout = cover_dialog_layout(panel, c.paragraph);
    EXPECT_FLOAT_EQ(layout.tile.width(), c.side) << c.paragraph;
    EXPECT_FLOAT_EQ(layout.tile.height(), c.side);
    EXPECT_FLOAT_EQ(layout.tile.min.y, 130 + c.paragraph);
    EXPECT_FLOAT_EQ(layout.tile.centre().x, 250);
    EXPECT_FLOAT_EQ(layout.switch_row.min.y, layout.tile.max.y + 14);
    EXPECT_FLOAT_EQ(layout.remove.min.y, layout.tile.max.y + 8);
    EXPECT_LT(layout.switch_row.max.x, layout.remove.min.x) << "the switch and Remove never share a click";
  }
}

TEST(CoverDialog, FirstUseShowsThePlaceholderAndRefusesToSaveWithoutAPicture) {
  CoverHarness h;
  EXPECT_TRUE(h.state().attach);
  EXPECT_FALSE(h.state().picture);
  EXPECT_TRUE(h.shows("Click to choose a picture"));
  EXPECT_FALSE(h.shows("Remove")) << "nothing to remove";
  h.click_save();
  ASSERT_TRUE(h.open());
  EXPECT_EQ(h.state().message, "Choose a picture first.");
  // Draws the message that the click left in the state, so that the next check reads a frame
  // painted after it was set.
  h.harness.frame();
  EXPECT_TRUE(h.shows("Choose a picture first."));
  EXPECT_FALSE(fs::exists(h.cover_file()));
  EXPECT_FALSE(settings_get("cover"));
}

TEST(CoverDialog, AChosenPictureSwitchesOnAndIsSavedBesideTheSettings) {
  CoverHarness h;
  h.choices = {made_picture(h.folder(), "red.png", "#d03030")};
  // With nothing held the dialog opens switched on, so the switch is turned off first. Otherwise
  // the later check that a chosen picture turns it on would pass without anything having happened.
  h.click_switch();
  ASSERT_FALSE(h.state().attach);
  h.click_tile();
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_EQ(h.asked[0].title, "Choose a cover picture");
  ASSERT_TRUE(h.asked[0].filter);
  EXPECT_EQ(h.asked[0].filter->name, "Pictures");
  // Each letter is a pair in brackets so that the patterns match any letter case, as drops do by
  // their extension.
  EXPECT_EQ(h.asked[0].filter->patterns,
            (std::vector<std::string>{"*.[pP][nN][gG]", "*.[jJ][pP][gG]", "*.[jJ][pP][eE][gG]", "*.[wW][eE][bB][pP]",
                                      "*.[bB][mM][pP]", "*.[gG][iI][fF]"}));
  EXPECT_FALSE(h.asked[0].multiple);
  EXPECT_TRUE(h.state().attach) << "choosing a picture switches it on";
  ASSERT_TRUE(h.state().picture);
  EXPECT_EQ(*h.state().picture, *import_cover_picture((h.folder() / "red.png").string()));
  EXPECT_TRUE(h.shows_picture());
  EXPECT_FALSE(h.shows("Click to choose a picture"));
  EXPECT_TRUE(h.shows("Remove"));

  h.click_save();
  ASSERT_FALSE(h.open());
  EXPECT_EQ(read_file(h.cover_file()), *h.harness.app->cover_jpeg);
  EXPECT_EQ(settings_get("cover"), "1");
  EXPECT_TRUE(h.harness.app->cover_on);
  // Save writes through a temporary file and a rename, so a leftover with ".tmp" in its name would
  // mean that the rename or the tidying was missed.
  for (const auto& entry : fs::directory_iterator(h.folder()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(CoverDialog, ACancelledChooserChangesNothing) {
  CoverHarness h(Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2}, false);
  const CoverDialogState& before = h.state();
  // Copied by value, because `before` refers to the live state and would change along with it. The
  // dialog starts switched off with a picture held, so a cancelled choice treated as a picture
  // would show in the switch too.
  const Bytes picture = *before.picture;
  h.choices = {std::nullopt};
  h.click_tile();
  ASSERT_EQ(h.asked.size(), 1u);
  EXPECT_EQ(h.state().picture, picture);
  EXPECT_FALSE(h.state().attach);
  EXPECT_FALSE(h.state().message);
}

TEST(CoverDialog, RemoveThenSaveDeletesThePictureOrAsksForOne) {
  for (bool switched_off : {true, false}) {
    // The remembered picture must exist before the harness is built with it, so it is made in a
    // folder of its own rather than the harness's.
    testing_support::TempFolder pictures;
    const Bytes remembered = *import_cover_picture(made_picture(pictures.path(), "x.png", "#20a040").string());
    CoverHarness h(remembered, true);
    EXPECT_TRUE(h.shows_picture()) << "the remembered picture is shown";
    h.click_remove();
    EXPECT_FALSE(h.state().picture);
    EXPECT_FALSE(h.state().preview.texture());
    EXPECT_TRUE(h.state().attach) << "Remove leaves the switch";
    // Remove alone leaves the switch on, and a switch that is on without a picture is refused at
    // Save. Turning it off makes the same Save a valid removal, which deletes the file and stores
    // "0".
    if (switched_off) h.click_switch();
    h.click_save();
    if (switched_off) {
      ASSERT_FALSE(h.open());
      EXPECT_FALSE(fs::exists(h.cover_file()));
      EXPECT_EQ(settings_get("cover"), "0");
      EXPECT_FALSE(h.harness.app->cover_on);
      EXPECT_FALSE(h.harness.app->cover_jpeg);
    } else {
      ASSERT_TRUE(h.open());
      EXPECT_EQ(h.state().message, "Choose a picture first.");
      EXPECT_EQ(read_file(h.cover_file()), remembered) << "nothing removed before a Save that succeeds";
      EXPECT_EQ(h.harness.app->cover_jpeg, remembered);
    }
  }
}

// Pictures that cannot become a cover, chosen or dropped: the import's own
// message, and the picture held before stays.
TEST(CoverDialog, RefusedPicturesKeepTheOldOne) {
  for (bool dropped : {false, true}) {
    const Bytes old = {0xFF, 0xD8, 0xFF, 0xE0, 7, 7};
    CoverHarness h(old, true);
    const fs::path big = h.folder() / "huge.jpg";
    std::ofstream(big).close();
    // 70,000,000 bytes lie above 64 MB whether a megabyte is counted as 1,000,000 bytes or as
    // 1,048,576 (67,108,864 in all), so the size limit must refuse the file.
    fs::resize_file(big, 70'000'000);  // sparse: 70 MB on paper only
    const fs::path text = h.folder() / "notes.png";
    std::ofstream(text) << "not a picture at all\n";
    struct Case {
      fs::path file;
      std::string message_start;
    } cases[] = {
        {big, "The picture is too large (at most 64 MB)."},
        {text, "This picture cannot be read: "},
        {picture_bomb(h.folder()), "This picture cannot be read: 60000 × 60000 pixels is more than"},
        {h.folder() / "gone.png", "Cannot read '" + (h.folder() / "gone.png").string() + "': No such file"},
    };
    for (const auto& c : cases) {
      // Cleared before each case, so that the message checked below comes from this file and not
      // from the one before. The checks compare the start, since the rest is the decoder's or the
      // system's wording.
      h.state().message.reset();
      if (dropped) {
        h.drop({c.file});
      } else {
        // Each case asks the chooser once, so adding one choice per case keeps the count of
        // requests and the list in step.
        h.choices.push_back(c.file);
        h.click_tile();
      }
      ASSERT_TRUE(h.state().message) << c.file;
      EXPECT_TRUE(h.state().message->starts_with(c.message_start)) << *h.state().message;
      EXPECT_EQ(h.state().picture, old) << c.file;
      EXPECT_TRUE(h.state().attach);
      h.harness.frame();
      EXPECT_TRUE(h.shows(*h.state().message)) << "the error line is painted";
    }
  }
}

TEST(CoverDialog, DropsTakeTheFirstPictureInAnyLetterCase) {
  CoverHarness h;
  const fs::path upper = made_picture(h.folder(), "X.PNG", "#d03030");
  const fs::path blue = made_picture(h.folder(), "blue.jpeg", "#3040d0");
  const fs::path text = h.folder() / "readme.txt";
  std::ofstream(text) << "hello\n";

  // Switched off first, so that the ignored text file can be seen to leave the switch alone and
  // the picture after it to turn it on.
  h.click_switch();
  ASSERT_FALSE(h.state().attach);
  h.drop({text});
  EXPECT_FALSE(h.state().picture) << "a text file is ignored";
  EXPECT_FALSE(h.state().message);
  EXPECT_FALSE(h.state().attach);

  h.drop({text, upper, blue});
  ASSERT_TRUE(h.state().picture);
  EXPECT_EQ(*h.state().picture, *import_cover_picture(upper.string())) << "only the first picture counts";
  EXPECT_TRUE(h.state().attach);
  EXPECT_TRUE(h.shows_picture());

  h.drop({blue});
  EXPECT_EQ(*h.state().picture, *import_cover_picture(blue.string()));
  EXPECT_TRUE(h.shows_picture()) << "the new picture replaces the preview";
  EXPECT_FALSE(h.harness.app->cover_jpeg) << "nothing reaches the window before Save";
}

// The window thread only starts the import and takes its result: frames go on
// with the tile in its plain shade, and a Save clicked meanwhile saves the
// picture once it has arrived.
TEST(CoverDialog, TheWindowDrawsWhileAPictureIsImported) {
  testing_support::TempFolder pictures;
  const Bytes old = *import_cover_picture(made_picture(pictures.path(), "old.png", "#20a040").string());
  CoverHarness h(old, true);
  ASSERT_TRUE(h.shows_picture());
  const fs::path photo = made_picture(h.folder(), "photo.jpg", "#3040d0");
  ImportGate gate;
  // Set before the drop, because the import takes its importer when it starts.
  h.state().importer = gate.importer();
  h.harness.port.drops = {photo};
  h.harness.frame();  // returns while the import is held
  ASSERT_TRUE(h.state().import.running());
  for (int i = 0; i < 2; ++i) {
    h.harness.frame();
    EXPECT_FALSE(h.paints_preview()) << "no old picture on the tile while the new one comes";
    EXPECT_FALSE(h.shows("Click to choose a picture")) << "nor the invitation";
  }
  EXPECT_EQ(h.state().picture, old);
  // Save only notes the wish while the import runs: the dialog stays open and the file still holds
  // the old picture.
  h.click_save();
  ASSERT_TRUE(h.open()) << "Save waits for the picture";
  EXPECT_EQ(read_file(h.cover_file()), old);

  // After the release a single frame does both steps: it takes the picture and then carries out
  // the waiting Save, which closes the dialog. From here on state() may no longer be used.
  gate.release();
  h.state().import.wait();
  h.harness.frame();
  EXPECT_FALSE(h.open());
  const Bytes photo_cover = *import_cover_picture(photo.string());
  EXPECT_EQ(read_file(h.cover_file()), photo_cover);
  EXPECT_EQ(h.harness.app->cover_jpeg, photo_cover);
  EXPECT_TRUE(h.harness.app->cover_on);
}

// An import whose picture is no longer wanted (the dialog closed, Remove, a
// newer picture) leaves no trace when it ends; the window's close joins it.
TEST(CoverDialog, ALateImportIsDropped) {
  enum class Then { Cancel, Remove, NewerPicture };
  for (Then then : {Then::Cancel, Then::Remove, Then::NewerPicture}) {
    const Bytes old = {0xFF, 0xD8, 0xFF, 0xE0, 7, 7};
    CoverHarness h(old, true);
    const fs::path late = made_picture(h.folder(), "late.png", "#d03030");
    const fs::path newer = made_picture(h.folder(), "newer.png", "#3040d0");
    ImportGate gate;
    // The gated importer ignores the stop flag, so the unwanted import really does finish with a
    // cover. That is the hardest case for the dialog, which has to throw away a good result.
    h.state().importer = gate.importer();
    h.drop_without_waiting({late});
    ASSERT_TRUE(h.state().import.running());
    if (then == Then::Cancel) h.harness.click(h.layout().cancel.centre());
    if (then == Then::Remove) h.click_remove();
    if (then == Then::NewerPicture) {
      // An empty importer means the real one, so the newer picture is imported at once while the
      // older import is still held at the gate.
      h.state().importer = {};
      h.drop({newer});
    }
    gate.release();
    // Joining after the release makes sure the late result exists before the next frame could take
    // it, and that no worker still uses the gate when it leaves scope. Joined before the release,
    // the held worker would keep this thread waiting for up to a minute.
    h.harness.app->workers.cancel_and_join_all();
    h.harness.frame();
    EXPECT_EQ(h.harness.app->workers.size(), 0u);
    EXPECT_EQ(read_file(h.cover_file()), old) << static_cast<int>(then) << ": only Save writes";
    EXPECT_EQ(h.harness.app->cover_jpeg, old);
    if (then == Then::Cancel) {
      EXPECT_FALSE(h.open());
      continue;
    }
    ASSERT_TRUE(h.open());
    EXPECT_FALSE(h.state().import.running());
    if (then == Then::Remove) {
      EXPECT_FALSE(h.state().picture) << "Remove stays a removal";
    }
    if (then == Then::NewerPicture) {
      EXPECT_EQ(h.state().picture, *import_cover_picture(newer.string()));
    }
  }
}

// An import no longer wanted is stopped, not waited for: closing the window
// (its button, SIGTERM, SIGHUP all end in exit_archiver_app), Cancel, Remove
// and a newer picture each set the running import's flag, and the import
// gives up without a cover.
TEST(CoverDialog, AnImportNoLongerWantedIsStopped) {
  enum class Then { CloseWindow, Cancel, Remove, NewerPicture };
  for (Then then : {Then::CloseWindow, Then::Cancel, Then::Remove, Then::NewerPicture}) {
    SCOPED_TRACE(static_cast<int>(then));
    const Bytes old = {0xFF, 0xD8, 0xFF, 0xE0, 7, 7};
    CoverHarness h(old, true);
    const fs::path held = made_picture(h.folder(), "held.png", "#d03030");
    StopWatcher watcher;
    h.state().importer = watcher.importer();
    h.drop_without_waiting({held});
    ASSERT_TRUE(h.state().import.running());
    if (then == Then::CloseWindow) exit_archiver_app(*h.harness.app);
    if (then == Then::Cancel) h.harness.click(h.layout().cancel.centre());
    if (then == Then::Remove) h.click_remove();
    if (then == Then::NewerPicture) {
      h.state().importer = {};
      h.drop({made_picture(h.folder(), "newer.png", "#3040d0")});
    }
    const std::optional<CoverImportOutcome> outcome = watcher.wait();
    ASSERT_TRUE(outcome) << "the import was not asked to stop";
    // The outer optional says that the import ended; the inner outcome must hold an error, not a
    // cover.
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error(), kCoverImportStopped);
    // Joins what is left of the workers before the watcher they refer to goes out of scope. In the
    // CloseWindow case this is a second call, which must do no harm.
    exit_archiver_app(*h.harness.app);
    EXPECT_EQ(h.harness.app->workers.size(), 0u);
    h.harness.frame();
    if (!h.open()) continue;
    EXPECT_FALSE(h.state().import.running());
    EXPECT_FALSE(h.state().message) << "a stopped import shows nothing";
    if (then == Then::Remove) {
      EXPECT_FALSE(h.state().picture) << "Remove stays a removal";
    }
  }
}

TEST(CoverDialog, DropsOutsideTheCoverDialogAreNotPictures) {
  DialogHarness harness(testing_support::Switches{{"QUOBRA_GUI_MODAL", "legal"}});
  harness.frame();
  harness.port.drops = {made_picture(harness.world.folder.path(), "x.png", "#d03030")};
  harness.frame();
  EXPECT_EQ(harness.app->dialog.kind, ArchiverDialogKind::Legal);
  EXPECT_FALSE(harness.app->cover_jpeg);
}

// Two ways for the write to fail: the target name is taken by a folder that is not empty, or the
// settings folder would have to lie inside a plain file. Both faults are set up after the import,
// so it is the Save that meets them.
TEST(CoverDialog, AFailedSaveKeepsTheDialogAndStoresNothing) {
  enum class Fault { CoverIsAFolder, FolderUnderAFile };
  for (Fault fault : {Fault::CoverIsAFolder, Fault::FolderUnderAFile}) {
    CoverHarness h;
    h.choices = {made_picture(h.folder(), "red.png", "#d03030")};
    h.click_tile();
    ASSERT_TRUE(h.state().picture);
    if (fault == Fault::CoverIsAFolder) {
      // Nothing can be renamed over a folder that holds something.
      fs::create_directories(h.cover_file() / "inside");
    } else {
      std::ofstream(h.folder() / "plain") << "a file, not a folder\n";
      h.harness.world.env.set("QUOBRA_GUI_SETTINGS", (h.folder() / "plain" / "settings.txt").string());
    }
    h.click_save();
    ASSERT_TRUE(h.open()) << static_cast<int>(fault);
    ASSERT_TRUE(h.state().message);
    EXPECT_FALSE(h.state().message->empty());
    EXPECT_NE(h.state().message, "Choose a picture first.");
    EXPECT_FALSE(h.harness.app->cover_on);
    EXPECT_FALSE(h.harness.app->cover_jpeg);
    // Points back at the real settings file before reading, so the check looks where a wrongly
    // stored setting would have gone in the first case and not at the unusable path.
    h.harness.world.env.set("QUOBRA_GUI_SETTINGS", h.harness.world.settings_file().string());
    EXPECT_FALSE(settings_get("cover")) << "the setting waits for the picture";
    for (const auto& entry : fs::directory_iterator(h.folder()))
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "a temporary file was left";
  }
}

TEST(CoverDialog, WithoutASettingsFolderTheWindowStillTakesThePicture) {
  CoverHarness h;
  h.choices = {made_picture(h.folder(), "red.png", "#d03030")};
  h.click_tile();
  // Without these three variables there is no settings path, and so no place for the picture. Save
  // treats that differently from a failed write: it closes the dialog and the window carries the
  // cover for this session.
  for (const char* name : {"QUOBRA_GUI_SETTINGS", "XDG_CONFIG_HOME", "HOME"}) h.harness.world.env.unset(name);
  ASSERT_FALSE(settings_path());
  h.click_save();
  EXPECT_FALSE(h.open());
  EXPECT_TRUE(h.harness.app->cover_on);
  EXPECT_EQ(h.harness.app->cover_jpeg, *import_cover_picture((h.folder() / "red.png").string()));
  EXPECT_FALSE(fs::exists(h.cover_file()));
}

TEST(CoverDialog, CancelAndEscapeStoreNothing) {
  for (bool escape : {false, true}) {
    CoverHarness h;
    h.choices = {made_picture(h.folder(), "red.png", "#d03030")};
    h.click_tile();
    ASSERT_TRUE(h.shows_picture());
    // A weak pointer watches the texture without keeping it alive, so it expires once the dialog
    // and the recorded frames have let go of it.
    std::weak_ptr<const toolkit::Texture> preview = h.state().preview.texture();
    if (escape) h.harness.press(toolkit::Key::Escape);
    else h.harness.click(h.layout().cancel.centre());
    EXPECT_FALSE(h.open()) << escape;
    EXPECT_FALSE(fs::exists(h.cover_file()));
    EXPECT_FALSE(settings_get("cover"));
    EXPECT_FALSE(h.harness.app->cover_jpeg);
    h.harness.frame();  // the recording of the last frame holds what it painted
    EXPECT_TRUE(preview.expired()) << "the preview goes with the dialog";
  }
}

TEST(CoverDialog, TheCoverPillOpensTheDialogOnTheWindowsPicture) {
  DialogHarness harness;
  harness.app->cover_jpeg = Bytes{0xFF, 0xD8, 0xFF, 0xE0};
  harness.frame();
  // The pill is found by its painted label rather than a fixed position, so the test follows the
  // main window's layout. If the label is not painted, the test stops before clicking.
  std::optional<toolkit::Vec2> pill;
  for (const auto& call : harness.main_painted().calls())
    if (call.kind == PaintKind::Text && call.text == "▣ Cover") pill = call.rect.centre();
  ASSERT_TRUE(pill);
  harness.click(*pill);
  ASSERT_EQ(harness.app->dialog.kind, ArchiverDialogKind::Cover);
  auto& state = dynamic_cast<CoverDialogState&>(*harness.app->dialog_state);
  EXPECT_EQ(state.picture, harness.app->cover_jpeg);
  EXPECT_FALSE(state.attach);
  harness.frame();
  state.preview.join();
  harness.frame();
  EXPECT_FALSE(state.preview.texture()) << "bytes that do not decode leave the placeholder";
  EXPECT_FALSE(state.preview.loading());
  bool invitation = false;
  for (const auto& call : harness.painted().calls())
    invitation |= call.kind == PaintKind::Text && call.text == "Click to choose a picture";
  EXPECT_TRUE(invitation);
}

}  // namespace
}  // namespace quobra
