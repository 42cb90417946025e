// The extractor's package dialog on the recording toolkit, over packages
// made at test time: when Extract acts, what it sends the thread, what the
// form shows, and every way the thread can end (done, refused, damaged,
// panicked, left running by Cancel or by the window closing).
#include "oxtel/screens/package_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "i18n/translate.h"
#include "oxtel/kit/kit_fixture_for_tests.h"
#include "oxtel/kit/kit_sounds_for_tests.h"
#include "oxtel/screens/dialog_frame.h"
#include "oxtel/screens/package_panel.h"
#include "oxtel/state/extractor_app.h"
#include "package/package_export.h"
#include "package/package_info.h"
#include "settings/settings_file.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;

const Rect kCard{{15, 10}, {485, 550}};  // 470 × 540, as the frame places it on a 500 × 560 screen
constexpr std::string_view kContent = "Hello from inside the package.\n";

std::string read_file(const fs::path& path) {
  return testing::read_text(path.string());
}

// The error_code form makes a missing folder read as an empty list instead of throwing, so a test
// can ask about a destination that was never created. Sorting is needed because directory order is
// unspecified.
std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs the real dialog frame by frame against a recording painter. Packages are written to a
// temporary folder, and a test can put its own function in extraction_ to control what the thread
// does.
class PackageDialog : public testing_support::KitTest {
 protected:
  void TearDown() override {
    // The flag is shared by the whole process, so leaving it set would reach the tests that
    // follow.
    CANCEL_REQUESTED.store(false);  // closing a window sets it
    KitTest::TearDown();
  }
  // One file, hello.txt, under the password (none when empty) and the licence.
  std::string make_package(std::string_view password, std::optional<std::string> eula = std::nullopt,
                           std::string description = "Warm pads") {
    const fs::path source = folder_.path() / "source" / "hello.txt";
    fs::create_directories(source.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the export reads it.
    std::ofstream(source, std::ios::binary) << kContent;
    PackageExportRequest request;
    request.sources = {source.string()};
    request.name = "Tones";
    request.author = "Ann";
    request.description = std::move(description);
    request.password = SecretString(password);
    // The counter gives p1.qop, p2.qop and so on, so a test can make several packages side by
    // side.
    request.output = (folder_.path() / ("p" + std::to_string(++made_) + ".qop")).string();
    request.eula = std::move(eula);
    auto exported = export_package(request);
    EXPECT_TRUE(exported) << exported.error();
    return request.output;
  }
  PackageOpenModal dialog_for(const std::string& package, std::string_view password = "pw") {
    auto info = read_package_info(package);
    if (!info) {
      // An ASSERT cannot be used in a function that returns a value, so the failure is recorded
      // and an empty modal returned.
      ADD_FAILURE() << info.error().message;
      return {};
    }
    // The last field is terms_approved: a package without a licence starts approved, one with a
    // licence does not.
    PackageOpenModal d{package, *info, SecretString(password), destination().string(), !info->eula.has_value()};
    return d;
  }
  // The fixture never creates this folder, so whatever is found in it came from the extraction or
  // from the test itself.
  fs::path destination() const { return folder_.path() / "out"; }

  PackageDialogServices services() {
    PackageDialogServices s;
    s.workers = &workers_;
    s.open_folder = [this](std::string_view path) { opened_.emplace_back(path); };
    // Copied anew for each frame, so a test must set extraction_ before the frame that presses
    // Extract.
    s.extraction = extraction_;
    return s;
  }
  // One frame of the dialog; the pointer at p, clicking when asked.
  bool frame(PackageOpenModal& d, std::optional<toolkit::Vec2> p = std::nullopt, bool click = false,
             DialogKeys keys = {}) {
    bool closes = false;
    auto draw = [&] {
      DialogSurface surface{ctx(), painter, kCard, keys};
      closes = draw_package_dialog(surface, d, {}, services());
    };
    // Clearing first means painted() finds just what this call drew.
    painter.clear();
    if (p) hover_then(at(p->x, p->y, click), draw);
    else {
      ctx().begin_frame(away());
      draw();
    }
    return closes;
  }
  // The centre of the button, which spans 220 to 20 from the card's right edge and 62 to 18 from
  // its bottom. Both helpers must follow the rectangles in draw_package_dialog.
  static toolkit::Vec2 extract_button() { return {kCard.max.x - 120, kCard.max.y - 40}; }
  static toolkit::Vec2 cancel_button() { return {kCard.min.x + 120, kCard.max.y - 40}; }
  // Presses Extract and waits for the thread it started.
  void extract_and_wait(PackageOpenModal& d) {
    // A frame polls before it handles Extract, so the frame that starts the thread cannot take its
    // outcome. Joining in between makes sure the slot is filled when the last frame looks.
    frame(d, extract_button(), true);
    workers_.join_all();
    frame(d);  // the frame that finds the thread done
  }
  // Matches the whole text of a call. The pointer leads into the painter's list, so it must not be
  // used after the next frame clears that list.
  const PaintCall* painted(std::string_view text) const {
    for (const PaintCall& c : painter.calls())
      if (c.kind == PaintKind::Text && c.text == text) return &c;
    return nullptr;
  }

  WindowWorkers workers_;
  PackageExtraction extraction_;
  std::vector<std::string> opened_;
  int made_ = 0;
};

TEST_F(PackageDialog, ExtractActsOnlyOnceTermsPasswordAndDestinationAreGiven) {
  struct Case {
    const char* what;
    bool approved;
    const char* password;
    const char* destination;
    bool running;
    bool ready;
  };
  const Case cases[] = {
      {"all given", true, "pw", "/tmp/out", false, true},
      {"terms not approved", false, "pw", "/tmp/out", false, false},
      {"no password", true, "", "/tmp/out", false, false},
      {"a password of spaces is a password", true, "  ", "/tmp/out", false, true},
      {"no destination", true, "pw", "", false, false},
      {"a destination of spaces", true, "pw", " \t ", false, false},
      {"a thread runs", true, "pw", "/tmp/out", true, false},
  };
  for (const Case& c : cases) {
    // The package and its header are placeholders, as readiness does not look at either.
    PackageOpenModal d{"/p.qop", {}, SecretString(c.password), c.destination, c.approved};
    // An empty slot is enough to stand for a running thread, because readiness asks only whether a
    // slot is held.
    if (c.running) d.job = std::make_shared<PackageResultSlot>();
    EXPECT_EQ(package_extract_ready(d), c.ready) << c.what;
  }
}

TEST_F(PackageDialog, TheRequestCarriesACopyOfThePasswordTheTrimmedFolderAndTheLicenceAsShown) {
  // Both the password and the destination carry outer spaces, which shows that one is kept as
  // typed and the other trimmed.
  PackageOpenModal d{"/p.qop", {}, SecretString(" pw "), "  /tmp/out  ", true};
  PackageOpenRequest plain = build_package_request(d);
  EXPECT_EQ(plain.package, "/p.qop");
  EXPECT_EQ(plain.password.view(), " pw ");
  EXPECT_EQ(d.password.view(), " pw ");  // the field keeps its own
  EXPECT_EQ(plain.destination, "/tmp/out");
  EXPECT_FALSE(plain.approved_eula);
  // Set afterwards on the same dialog, so the licence is the one difference between the two
  // requests.
  d.info.eula = "Be kind.";
  EXPECT_EQ(build_package_request(d).approved_eula, std::optional<std::string>("Be kind."));
}

TEST_F(PackageDialog, TheLicenceBlockShowsOnlyForAPackageWithALicence) {
  const char* block[] = {"EULA", "This package comes with a EULA. Read it, then click I approve to extract it.",
                         "I approve"};
  PackageOpenModal with = dialog_for(make_package("pw", "Use it kindly."));
  frame(with);
  // All three texts must be painted here and none of them for the second package, so a block shown
  // in part fails too.
  for (const char* text : block) EXPECT_NE(painted(text), nullptr) << text;
  EXPECT_FALSE(with.terms_approved);
  PackageOpenModal without = dialog_for(make_package("pw"));
  frame(without);
  for (const char* text : block) EXPECT_EQ(painted(text), nullptr) << text;
  for (const char* text : {"Tones", "by Ann", "PASSWORD", "DESTINATION FOLDER"}) EXPECT_NE(painted(text), nullptr) << text;
}

TEST_F(PackageDialog, ABlankDescriptionShowsNothingNotEvenItsSpace) {
  // Lays out the body in a form of its own, 400 wide, and compares heights, so leftover space is
  // noticed even where no text is painted.
  auto height_with = [&](std::string description) {
    PackageInfo info;
    info.description = std::move(description);
    SecretString password;
    std::string destination;
    bool approved = true;
    DialogForm form(ctx(), 400);
    show_package_body(form, {}, {info, password, destination, approved}, {});
    return form.height();
  };
  EXPECT_FLOAT_EQ(height_with(" \n\t \r\n "), height_with(""));
  // The counter-check: a real description does raise the height, so the equality above is not met
  // by a body that ignores descriptions.
  EXPECT_GT(height_with("  Warm pads  "), height_with(""));
}

// While the cover decodes its tile keeps its room, so the name and the
// fields below do not jump when the picture arrives; a header without a
// picture holds none.
TEST_F(PackageDialog, ACoverStillDecodingKeepsItsRoom) {
  const toolkit::TextureHandle picture =
      ctx().upload_rgba_texture("cover", toolkit::RgbaImage{1, 1, std::vector<std::uint8_t>(4, 0xFF)});
  // The three flags are independent: whether the header carries a picture, whether a texture is
  // there to paint, and whether decoding is still going on.
  auto height_with = [&](bool carries_cover, bool decoded, bool coming) {
    PackageInfo info;
    info.name = "Tones";
    if (carries_cover) info.cover = std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF};
    SecretString password;
    std::string destination;
    bool approved = true;
    DialogForm form(ctx(), 400);
    show_package_body(form, decoded ? picture : nullptr, {info, password, destination, approved, coming}, {});
    return form.height();
  };
  const float shown = height_with(true, true, false);
  EXPECT_FLOAT_EQ(height_with(true, false, true), shown);
  // With no picture in the header the coming flag changes nothing, so no room is held for a cover
  // that will never arrive.
  EXPECT_FLOAT_EQ(height_with(false, false, true), height_with(false, false, false));
  // Shows that a cover does take room, without which the equalities above would prove nothing.
  EXPECT_LT(height_with(false, false, false), shown);
}

TEST_F(PackageDialog, IApproveTogglesWithAClickSoundEachTime) {
  PackageOpenModal d = dialog_for(make_package("pw", "Use it kindly."));
  frame(d);
  const PaintCall* label = painted("I approve");
  ASSERT_NE(label, nullptr);
  // Copied out now, because the next frame clears the recorded calls and label would then point at
  // nothing valid.
  const toolkit::Vec2 button = label->rect.centre();
  auto& sounds = testing_support::SoundLog::instance();
  // Sounds from before this mark are left out of the comparison at the end.
  const auto mark = sounds.mark();
  SOUNDS_ENABLED = 1;
  frame(d, button, true);
  EXPECT_TRUE(d.terms_approved);
  // The click was handled in the frame before; this one paints the state it left.
  frame(d);
  EXPECT_NE(painted("✓ Approved"), nullptr);
  // The same point is clicked again, so the button must still be there under its new label.
  frame(d, button, true);
  SOUNDS_ENABLED = 0;
  EXPECT_FALSE(d.terms_approved);
  EXPECT_EQ(sounds.since(mark, 2), (std::vector<std::string>{"click", "click"}));
}

TEST_F(PackageDialog, AWrongPasswordKeepsTheFormWithThePackagesMessageThenTheRightOneUnpacks) {
  const std::string package = make_package("right horse");
  PackageOpenModal d = dialog_for(package, "wrong horse");
  d.destination = "  " + destination().string() + " ";
  // Opening the package directly with the same request yields the expected message, so the
  // dialog's text is compared with the package's own and not with a copy kept here.
  PackageOpenRequest same = build_package_request(d);
  const auto refused = open_package(same);
  ASSERT_FALSE(refused);

  extract_and_wait(d);
  EXPECT_EQ(d.error, refused.error());
  EXPECT_FALSE(d.result);
  // The slot must be gone, or the second attempt below would be refused.
  EXPECT_FALSE(d.job);
  EXPECT_TRUE(folder_names(destination()).empty());
  // The error arrived during the last frame, whose form was laid out without it. This frame is the
  // first to give up room for the line.
  frame(d);
  const PaintCall* error = painted(refused.error());
  ASSERT_NE(error, nullptr);  // shown above the buttons, the form still there
  const PaintCall* form = painted("PASSWORD");
  ASSERT_NE(form, nullptr);
  // The whole line stands clear of the buttons, and the form's area ends above it.
  EXPECT_LE(error->rect.max.y, kCard.max.y - 62 - 6 + 0.5f);
  // In numbers: the buttons begin at 550 - 62 = 488, so the line must end by 482.5 and start below
  // 448.
  EXPECT_GT(error->rect.min.y, kCard.max.y - 62 - 40);
  EXPECT_LE(form->clip.max.y, error->rect.min.y);

  auto& sounds = testing_support::SoundLog::instance();
  // Marked after the refused attempt, so its sounds are not counted with those of the successful
  // one.
  const auto mark = sounds.mark();
  SOUNDS_ENABLED = 1;
  // Only the password changes. The destination keeps its outer spaces, which is what the check of
  // the saved setting relies on.
  d.password = SecretString("right horse");
  extract_and_wait(d);
  SOUNDS_ENABLED = 0;
  ASSERT_TRUE(d.result) << d.error.value_or("");
  EXPECT_FALSE(d.error);
  EXPECT_EQ(d.result->files, 1u);
  EXPECT_EQ(read_file(destination() / "hello.txt"), kContent);
  EXPECT_EQ(settings_get("package_dest"), destination().string());  // trimmed
  frame(d);
  EXPECT_NE(painted(fmt::format("1 file extracted to {}", destination().string())), nullptr);
  EXPECT_EQ(painted("PASSWORD"), nullptr);  // the done view replaces the form
  // Extract's own click, its start and the success.
  EXPECT_EQ(sounds.since(mark, 3), (std::vector<std::string>{"click", "start", "success"}));
}

TEST_F(PackageDialog, ADamagedPackageOrAnUnwritableFolderWritesNothingAndKeepsTheFormWithItsText) {
  struct Case {
    const char* what;
    // Runs before the dialog is made, and damages either the package or the place it should go to.
    std::function<void(const std::string& package)> spoil;
  };
  const Case cases[] = {
      {"a damaged body",
       [](const std::string& package) {
         std::string bytes = read_file(package);
         // Flips bits close to the end of the file. The header must stay readable, since
         // dialog_for reads it afterwards.
         bytes[bytes.size() - 5] ^= 0x5A;
         std::ofstream(package, std::ios::binary | std::ios::trunc) << bytes;
       }},
      {"a destination that is a file",
       [this](const std::string&) { std::ofstream(destination()) << "not a folder"; }},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    // The second case puts a plain file at the destination, so whatever an earlier case left there
    // is removed first.
    fs::remove_all(destination(), ec);
    const std::string package = make_package("pw");
    c.spoil(package);
    PackageOpenModal d = dialog_for(package);
    // This direct attempt supplies the expected text, and it must fail as well before the dialog
    // is tried.
    const auto refused = open_package(build_package_request(d));
    ASSERT_FALSE(refused) << c.what;
    extract_and_wait(d);
    EXPECT_EQ(d.error, refused.error()) << c.what;
    EXPECT_FALSE(d.result) << c.what;
    EXPECT_TRUE(package_extract_ready(d)) << c.what;  // Extract can be pressed again
    // The destination may be missing or be the plain file of the second case, so the listing is
    // checked only when it is a folder.
    if (fs::is_directory(destination())) {
      EXPECT_TRUE(folder_names(destination()).empty()) << c.what;
    }
  }
}

TEST_F(PackageDialog, APanicOfTheExtractionBecomesTheInternalErrorText) {
  // The return type is spelled out because a body that only throws gives the compiler none to
  // deduce.
  extraction_ = [](const PackageOpenRequest&) -> std::expected<PackageOpenResult, std::string> {
    throw std::runtime_error("boom");
  };
  PackageOpenModal d = dialog_for(make_package("pw"));
  extract_and_wait(d);
  // The exception's own words, "boom", do not reach the user; the dialog shows its fixed text
  // instead.
  EXPECT_EQ(d.error, "Internal error while extracting.");
  EXPECT_FALSE(d.result);
  // The form is usable again.
  EXPECT_TRUE(package_extract_ready(d));
}

TEST_F(PackageDialog, CancelWhileTheThreadRunsClosesAndTheExtractionStillCompletes) {
  std::promise<void> go;
  // The extraction is copied into the services of each frame, so it must be copyable; a shared
  // future is, a plain one is not.
  std::shared_future<void> gate = go.get_future().share();
  extraction_ = [gate](const PackageOpenRequest& request) {
    // Holds the thread until the test lets go, which makes the running state below certain instead
    // of a matter of timing.
    gate.wait();
    return open_package(request);
  };
  PackageOpenModal d = dialog_for(make_package("pw"));
  frame(d, extract_button(), true);
  ASSERT_TRUE(d.job);
  EXPECT_FALSE(package_extract_ready(d));  // a second Extract does nothing meanwhile
  // The frame answers that it closes while the thread is still held at the gate, so closing cannot
  // have waited for it.
  EXPECT_TRUE(frame(d, cancel_button(), true));
  // The gate opens only after the dialog has closed, so the file checked below was written
  // afterwards.
  go.set_value();
  workers_.join_all();
  EXPECT_EQ(read_file(destination() / "hello.txt"), kContent);
}

// Closing the window stops the package thread and waits for it: nothing is
// left half-written.
TEST_F(PackageDialog, ClosingTheWindowStopsAndWaitsForThePackageThread) {
  ExtractorApp app;
  PackageDialogServices s = services();
  // The app's own workers replace the fixture's, because leaving the app waits for those.
  s.workers = &app.workers;
  // The body does not go on until its request's cancel flag is set. Closing the window must
  // therefore reach that flag, or this test would never finish.
  s.extraction = [](const PackageOpenRequest& request) {
    while (!request.cancel->load()) std::this_thread::yield();
    return open_package(request);
  };
  const std::string package = make_package("a slow key");  // the key derivation takes a while
  app.modal = dialog_for(package, "a slow key");
  ASSERT_TRUE(press_package_extract(std::get<PackageOpenModal>(app.modal), s));
  EXPECT_EQ(app.workers.size(), 1u);
  // Replacing the modal drops the dialog's hold on the slot, yet the thread stays among the
  // workers and can still be waited for.
  app.modal = NoModal{};  // the dialog goes first, as Cancel does
  exit_extractor_app(app);
  EXPECT_EQ(app.workers.size(), 0u);
  // A folder that was never made and one made but left empty are both accepted, as the stop may
  // fall on either side of its creation.
  EXPECT_TRUE(!fs::exists(destination()) || fs::is_empty(destination())) << "stopped before any file";
}

TEST_F(PackageDialog, TheDoneViewOpensTheFolderAndClosesOnlyThroughClose) {
  PackageOpenModal d = dialog_for(make_package("pw"));
  // The result is set by hand, so the done view is tested without extracting anything and with a
  // count above one.
  d.result = PackageDone{"/tmp/unpacked", 3};
  EXPECT_FALSE(frame(d, std::nullopt, false, {.escape = true}));
  EXPECT_NE(painted("3 files extracted to /tmp/unpacked"), nullptr);
  // The done view's buttons sit higher than the form's, 70 to 26 above the bottom edge, so their
  // centre is at 48 and not at 40.
  EXPECT_FALSE(frame(d, toolkit::Vec2{kCard.max.x - 120, kCard.max.y - 48}, true));
  EXPECT_EQ(opened_, std::vector<std::string>{"/tmp/unpacked"});
  EXPECT_TRUE(frame(d, toolkit::Vec2{kCard.min.x + 120, kCard.max.y - 48}, true));
}

// The window's side: the dialog step hands the dialog the window's workers
// and its folder chooser.
class ChooserHost : public AppHost {
 public:
  // The parts of the host that this test does not depend on do nothing or give back a fixed
  // message.
  void play_sound(UiSound) override {}
  void close_window() override {}
  void update_ui_scale(ExtractorApp&, bool) override {}
  void open_with_desktop(std::string_view path) override { opened.emplace_back(path); }
  std::move_only_function<JobMsg()> listing_body(ListJob) override {
    return [] { return JobMsg{TestedMsg{}}; };
  }
  void start_extraction(ExtractorApp&, ExtractPrefs) override {}
  ChooserAnswer choose_folder(std::string_view title) override {
    // Each call is recorded, so the test can count how often the chooser was opened and with which
    // title.
    titles.emplace_back(title);
    return answer;
  }
  // Left as constructed it holds an empty choice and no error, which stands for a cancelled
  // chooser.
  ChooserAnswer answer;
  std::vector<std::string> titles, opened;
};

TEST_F(PackageDialog, TheWindowsDialogStepGivesBrowseItsChooserAndThePackageThreadItsWorkers) {
  ExtractorApp app;
  ChooserHost host;
  app.modal = dialog_for(make_package("pw"));
  // A card of 470 by 540 centred here starts at (500 - 470) / 2 = 15 and (560 - 540) / 2 = 10, so
  // the fixture's button positions hold.
  const Rect screen{{0, 0}, {500, 560}};  // the card lands on kCard
  auto step = [&](std::optional<toolkit::Vec2> p, bool click) {
    auto draw = [&] {
      painter.clear();
      run_dialog_step(app, host, ctx(), painter, screen, {});
    };
    if (p) hover_then(at(p->x, p->y, click), draw);
    else {
      ctx().begin_frame(away());
      draw();
    }
  };
  step(std::nullopt, false);
  const PaintCall* browse = painted("Browse");
  ASSERT_NE(browse, nullptr);
  const toolkit::Vec2 at_browse = browse->rect.centre();
  // A cancelled chooser leaves the destination; a chosen folder becomes it.
  step(at_browse, true);
  EXPECT_EQ(std::get<PackageOpenModal>(app.modal).destination, destination().string());
  host.answer = (folder_.path() / "chosen").string();
  step(at_browse, true);
  EXPECT_EQ(std::get<PackageOpenModal>(app.modal).destination, *host.answer);
  // Two entries, because the cancelled chooser was asked as well as the one that gave a folder.
  EXPECT_EQ(host.titles, std::vector<std::string>(2, "Where should the files be extracted?"));

  step(extract_button(), true);
  EXPECT_EQ(app.workers.size(), 1u);
  app.workers.join_all();  // waits, without stopping it as a close would
  // The thread has ended, but its outcome reaches the dialog only when another frame polls the
  // slot.
  step(std::nullopt, false);
  ASSERT_TRUE(std::get<PackageOpenModal>(app.modal).result);
  // The file lies in the chosen folder and not in the fixture's destination, so Browse's answer
  // did travel with the request.
  EXPECT_EQ(read_file(folder_.path() / "chosen" / "hello.txt"), kContent);
}

}  // namespace
}  // namespace quobra
