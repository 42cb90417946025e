/*
 * Runs the whole path of a dropped package: the window opens the dialog, Extract starts a job
 * thread, and a later frame collects the outcome and draws the result or the error. Real packages
 * are exported once and shared, while odd headers are written by hand. The harness wraps the real
 * unpacking in a job that can be held or made to throw, which lets a test look at the dialog while
 * it runs. Since only drawing a frame collects a finished job, tests must keep drawing until the
 * job is gone, and must let go of a held job before waiting for it.
 */
#include "archiver/dialogs/open_package_dialog.h"

#include <gtest/gtest.h>

#include "picture/png_bomb_for_tests.h"
#include <zstd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "archiver/dialogs/dialog_test_harness.h"
#include "i18n/language_guard_for_tests.h"
#include "package/package_export.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "skin/png_picture.h"
#include "util/crc32.h"
#include "util/temp_dir_for_tests.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::DialogHarness;
using testing::wait_until;
using toolkit::PaintKind;
using toolkit::Vec2;
using Bytes = std::vector<std::uint8_t>;

// The panel is 470 × 544 on the 500 × 560 window: buttons and the close cross.
constexpr Vec2 kExtract{365, 512};
// The centred panel spans x 15 to 485 and y 8 to 552. Cancel covers x 35 to 235 and y 490 to 534,
// so this point lies inside it without being its centre.
constexpr Vec2 kCancel{115, 512};
constexpr Vec2 kCross{459, 34};
// The result view places its buttons elsewhere: Close covers x 45 to 225 and y 482 to 526, with
// this point at its centre.
constexpr Vec2 kResultClose{135, 504};

std::string read_file(const fs::path& path) {
  return testing::read_text(path.string());
}
void write_file(const fs::path& path, std::string_view text) {
  // The stream is a temporary, so the file is flushed and closed when the statement ends and can
  // be read at once. Binary mode keeps the bytes as given on every platform.
  std::ofstream(path, std::ios::binary) << text;
}
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }


// An unencrypted package written byte by byte, for headers the exporter
// never writes (an empty licence text, a missing name or count): one file
// "a.txt" holding `text`.
std::string plain_package(std::string_view header_members, std::string_view text) {
  Bytes records;
  // Appends the lowest bytes of v, least significant first: le(5, 2) gives 05 00, and le(0644, 4)
  // gives A4 01 00 00, as the literal is octal for 420.
  auto le = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) records.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  records.push_back(1);
  le(5, 2);
  records.insert(records.end(), {'a', '.', 't', 'x', 't'});
  le(0, 8);
  le(0644, 4);
  le(text.size(), 8);
  records.insert(records.end(), text.begin(), text.end());
  // The checksum follows the content and covers the content alone, not the name or the lengths
  // before it.
  le(crc32_of(bytes_of(text)), 4);
  records.push_back(0);
  le(1, 8);
  // The bound is the largest size the compressor can need; the second resize cuts the buffer down
  // to what it really wrote.
  std::string body(ZSTD_compressBound(records.size()), '\0');
  body.resize(ZSTD_compress(body.data(), body.size(), records.data(), records.size(), 1));
  // The extra members are pasted directly after the last fixed one, so a caller's text must begin
  // with a comma. The line break ends the header, and the compressed body follows it directly.
  return "QUOBRAX2" + std::string(R"({"format":"quobra-package","encrypted":false)") +
         std::string(header_members) + "}\n" + body;
}

// Packages made once for the whole suite by the exporter (each costs a key
// derivation), with the files they were made from.
class Packages {
 public:
  // Built on the first call and kept until the process ends, so the paths stay valid for every
  // test. Tests may add files of their own to the folder but must leave the shared packages as
  // they are.
  static Packages& get() {
    static Packages made;
    return made;
  }
  fs::path dir() const { return folder_.path(); }
  fs::path plain, licensed, bomb_cover, small_cover, many, tall;
  std::map<std::string, std::string> many_files;  // name → content

 private:
  Packages() {
    const fs::path src = dir() / "src";
    fs::create_directories(src / "many");
    write_file(src / "notes.txt", "kept as written");
    write_file(src / "b.txt", "second");
    // File i holds 40000 + 1000 × i copies of its own letter and then its number, so f0 has 40001
    // bytes and f23 has 63002. Different lengths and letters make a cut or mixed-up file show in a
    // comparison.
    for (int i = 0; i < 24; ++i) {
      std::string content(40000 + i * 1000, static_cast<char>('a' + i));
      content += std::to_string(i);
      // The key is the path expected below the destination: exporting the folder keeps its own
      // name in front of its files.
      many_files["many/f" + std::to_string(i) + ".bin"] = content;
      write_file(src / "many" / ("f" + std::to_string(i) + ".bin"), content);
    }
    // 4 × 4 pixels of 4 bytes each make the 64 bytes.
    skin::RgbaPicture picture{4, 4, Bytes(64, 180)};
    if (!skin::write_png(dir() / "cover.png", picture)) std::abort();
    const std::string small = read_file(dir() / "cover.png");

    // The spaces around the author and the description are there for the trimming checks. The
    // empty braces at the end mean no cover at all, not a cover of zero bytes.
    plain = make("plain.qob", {src / "notes.txt"}, "Notes", "  Ada  ", "  A file of notes.  ", std::nullopt, {});
    licensed = make("licensed.qob", {src / "notes.txt", src / "b.txt"}, "Licensed", "", "", "Be kind.", {});
    // The picture only declares its size: 60000 × 60000 pixels would need 14.4 GB at 4 bytes each,
    // while the package itself stays small.
    bomb_cover = make("bomb.qob", {src / "notes.txt"}, "Bomb", "", "", std::nullopt, png_declaring(60000, 60000));
    small_cover = make("cover.qob", {src / "notes.txt"}, "Cover", "", "", std::nullopt, bytes_of(small));
    many = make("many.qob", {src / "many"}, "Many", "", "", std::nullopt, {});
    // A description and a licence that push the form past its view.
    std::string long_description;
    for (int i = 0; i < 12; ++i) long_description += "Line " + std::to_string(i) + " of what the package holds.\n";
    tall = make("tall.qob", {src / "notes.txt"}, "Tall", "Ada", long_description, "Be kind.", {});
  }
  fs::path make(const std::string& name, std::vector<fs::path> sources, std::string title, std::string author,
                std::string description, std::optional<std::string> eula, std::optional<Bytes> cover) {
    PackageExportRequest request;
    for (const auto& s : sources) request.sources.push_back(s.string());
    request.name = std::move(title);
    request.author = std::move(author);
    request.description = std::move(description);
    // Every exported package has this password; tests type "wrong" when they want the opening to
    // fail.
    request.password = SecretString(std::string_view("right"));
    request.output = (dir() / name).string();
    request.eula = std::move(eula);
    request.cover = std::move(cover);
    auto made = export_package(request);
    if (!made) {
      // The failure is recorded first so that its reason is printed; going on without a package
      // would only make later tests fail for reasons hard to read.
      ADD_FAILURE() << made.error();
      std::abort();
    }
    return request.output;
  }
  testing_support::TempFolder folder_;
};

// The archiver window with a package dropped on it. Jobs are the real
// unpacking unless `hold` is set: then they wait until released first.
struct OpenPackageHarness {
  DialogHarness h;
  // The two switches are atomic because the window thread sets them while the job thread reads
  // them.
  std::atomic<bool> hold{false};
  std::atomic<bool> throws{false};
  // Written on the job thread without a lock, so a test reads it only after the job has been
  // collected.
  std::optional<PackageOpenRequest> sent;  // a copy of what the last job received
  // Nothing set stands for a chooser that was cancelled.
  std::optional<fs::path> chosen;
  testing_support::TempFolder out;

  explicit OpenPackageHarness(const fs::path& package, std::string settings = "sounds=off\n") {
    // Written before the drop, because the proposed destination is read from the settings when the
    // dialog opens.
    h.world.write_settings(settings);
    h.app->actions.choose_extraction_folder = [this](std::string_view, const std::string&) { return chosen; };
    h.port.drops = {package};
    h.frame();
    h.frame();
    // There is no state when the header could not be read; the tests of such packages still use
    // this harness.
    if (auto* s = state()) {
      // Installed once the dialog is open, as each opening builds a new state. Extract takes its
      // own copy of the function, so the hook keeps working after the dialog has closed and its
      // state is gone.
      s->run_job = [this](const PackageOpenRequest& request) -> PackageOpenOutcome {
        // Copied member by member, the password through its explicit clone. The cancel pointer is
        // left out, since the flag it points to belongs to the running job.
        sent.emplace();
        sent->package = request.package;
        sent->password = request.password.clone();
        sent->destination = request.destination;
        sent->approved_eula = request.approved_eula;
        // Held until the test lets go; a dialog that wrongly waited for its
        // job would wait for ever, so the job lets itself go in the end and
        // that fault fails the test's checks instead of hanging it.
        wait_until([this] { return !hold.load(); }, std::chrono::seconds(30));
        // Thrown only after the hold, and meant to leave the job: the thread then ends without an
        // outcome, which the dialog reports as an internal error.
        if (throws.load()) throw std::runtime_error("broken");
        return open_package(request);
      };
    }
  }
  // The job reads members of this harness through its captured pointer, so it must have ended
  // before they are destroyed. Releasing the hold comes first, or the join would wait for the
  // job's 30 second limit.
  ~OpenPackageHarness() {
    hold.store(false);
    h.app->workers.cancel_and_join_all();
  }
  // Null once the dialog has closed, or when another dialog is open; code that expects the form
  // checks it first.
  OpenPackageDialogState* state() { return dynamic_cast<OpenPackageDialogState*>(h.app->dialog_state.get()); }
  bool open() const { return h.app->dialog.kind == ArchiverDialogKind::OpenPackage; }
  bool shows(std::string_view text) {
    for (const auto& call : h.painted().calls())
      if (call.kind == PaintKind::Text && call.text == text) return true;
    return false;
  }
  // Gives a point to click for controls inside the scrolled form, whose place depends on the
  // package's texts and the scroll offset. It reflects the last frame drawn, so it has to be asked
  // again after the form changes.
  std::optional<Vec2> where(std::string_view text) {
    if (auto rect = box_of(text)) return rect->centre();
    return std::nullopt;
  }
  std::optional<toolkit::Rect> box_of(std::string_view text) {
    for (const auto& call : h.painted().calls())
      if (call.kind == PaintKind::Text && call.text == text) return call.rect;
    return std::nullopt;
  }
  // Sets the fields without typing; the frame afterwards lets the window draw the new values
  // before a click.
  void fill(std::string_view password, std::string destination) {
    state()->password = SecretString(password);
    state()->destination = std::move(destination);
    h.frame();
  }
  void until_finished() {
    // Drawing is what collects the outcome, so merely sleeping would never end the wait. The count
    // bounds the loop, and the yield gives the job's thread a chance to run.
    for (int i = 0; i < 200000 && state() && state()->job; ++i) {
      h.frame();
      std::this_thread::yield();
    }
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(state());
    ASSERT_FALSE(state()->job) << "the job never ended";
    h.frame();
  }
};

TEST(OpenPackageDialog, ADroppedPackageShowsItsSummaryAndAForm) {
  OpenPackageHarness o(Packages::get().plain);
  ASSERT_TRUE(o.open());
  ASSERT_TRUE(o.state());
  EXPECT_TRUE(o.shows("OPEN PACKAGE"));
  EXPECT_TRUE(o.shows("Notes"));
  EXPECT_TRUE(o.shows("by Ada"));
  EXPECT_TRUE(o.shows("1 files")) << "one template for every count";
  EXPECT_TRUE(o.shows("A file of notes.")) << "the description trimmed";
  EXPECT_TRUE(o.shows("PASSWORD")) << "asked even though nothing says whether it is needed";
  EXPECT_TRUE(o.shows("DESTINATION FOLDER"));
  EXPECT_FALSE(o.shows("EULA"));
  EXPECT_TRUE(o.state()->approved) << "no licence text: nothing to approve";
  EXPECT_TRUE(o.shows("Extract"));
  EXPECT_TRUE(o.shows("Cancel"));
}

// The password and destination fields show their hints translated in every
// language, scripts that need shaping too.
TEST(OpenPackageDialog, TheFieldsHintsAreTranslatedInEveryScript) {
  testing_support::LanguageGuard guard;
  for (LanguageIndex language : {0, 2, 4, 1}) {  // en hi ar zh
    CURRENT_LANGUAGE = language;
    OpenPackageHarness o(Packages::get().plain);
    ASSERT_TRUE(o.state());
    // The destination opens with a proposed folder in it, so both fields are emptied to bring
    // their hints out.
    o.fill("", "");
    for (std::string_view key : {"Password", "Where the files are extracted"})
      EXPECT_TRUE(o.h.shows_hint(key)) << language_code(language) << ": " << key;
  }
}

TEST(OpenPackageDialog, TheFieldBeingTypedInComesIntoViewWithItsBrowseButtonAndTheWheelStaysFree) {
  // The form's view on the 500 × 560 window: the panel's top + 74 to its bottom − 74.
  constexpr float kViewTop = 8 + 74, kViewBottom = 552 - 74;
  // True only when the whole box lies between y 82 and y 478, not when it is merely cut by an
  // edge.
  auto in_view = [](const toolkit::Rect& r) { return r.min.y >= kViewTop && r.max.y <= kViewBottom; };
  OpenPackageHarness o(Packages::get().tall);
  ASSERT_TRUE(o.box_of("Browse"));
  ASSERT_FALSE(in_view(*o.box_of("Browse"))) << "the form must run past its view for this test";
  o.h.ctx().request_focus("extract-destination");
  toolkit::FrameInput typing;
  typing.typed_text = "x";
  // Focus alone is not the trigger under test: this frame types a letter into the field, and the
  // one after it paints the form where that left it.
  o.h.frame(typing);
  o.h.frame();
  ASSERT_TRUE(o.box_of("Browse"));
  EXPECT_TRUE(in_view(*o.box_of("Browse"))) << "Browse at " << o.box_of("Browse")->min.y;
  // Only the end is compared because the letter is added to the proposed destination already in
  // the field.
  EXPECT_TRUE(o.state()->destination.ends_with("x")) << o.state()->destination;

  // Scrolled away by the wheel, the form stays where the wheel left it
  // while the field keeps its focus, until it is typed in again.
  toolkit::PointerInput wheel;
  // A point inside the form's view, so that the wheel input goes to the form.
  wheel.position = Vec2{250, 200};
  o.h.frame(wheel);
  wheel.wheel.y = 400;
  o.h.frame(wheel);
  // The wheel is let go and several quiet frames follow; a form that chased its focused field on
  // every frame would jump back during them.
  wheel.wheel.y = 0;
  for (int i = 0; i < 3; ++i) o.h.frame(wheel);
  // A form without a stored offset yields -1, so a missing scroll area fails the check instead of
  // passing as the top.
  EXPECT_FLOAT_EQ(o.h.ctx().scroll_offset("pkgopen-form").value_or(-1), 0);
  EXPECT_EQ(o.h.ctx().focused_id(), "extract-destination");
  o.h.frame(typing);
  o.h.frame();
  EXPECT_TRUE(in_view(*o.box_of("Browse")));
}

TEST(OpenPackageDialog, TheDestinationIsTheRememberedOneUnlessItIsBlank) {
  struct Case {
    const char* settings;
    std::optional<std::string> destination;  // none: the window's default
  } cases[] = {
      {"sounds=off\n", std::nullopt},
      {"sounds=off\npackage_dest=   \n", std::nullopt},
      {"sounds=off\npackage_dest=/media/out\ndestination=/elsewhere\n", "/media/out"},
      {"sounds=off\ndestination=/elsewhere\n", "/elsewhere"},
  };
  // The third row holds both settings and shows that the package's own one wins; the fourth shows
  // the general destination stepping in when it is missing.
  for (const auto& c : cases) {
    OpenPackageHarness o(Packages::get().plain, c.settings);
    ASSERT_TRUE(o.state()) << c.settings;
    // The default is asked for while this row's settings are in force, so the expected value
    // follows the same rules as the dialog.
    EXPECT_EQ(o.state()->destination, c.destination.value_or(settings_destination())) << c.settings;
  }
}

TEST(OpenPackageDialog, ExtractActsOnlyWhenApprovedWithAPasswordAndADestination) {
  struct Case {
    const char* what;
    bool approved;
    std::string_view password;
    std::string destination;  // "OUT": a folder of the test's own
    bool starts;
  } cases[] = {
      {"everything there", true, "right", "OUT", true},
      {"no password", true, "", "OUT", false},
      {"a password of spaces counts", true, "   ", "OUT", true},
      {"a blank destination", true, "right", " \t ", false},
      {"an empty destination", true, "right", "", false},
      {"not approved", false, "right", "OUT", false},
  };
  for (const auto& c : cases) {
    OpenPackageHarness o(Packages::get().licensed);
    // Keeps a started job running, so its presence can be checked and the second click meets a
    // busy dialog.
    o.hold.store(true);
    // The licensed package opens unapproved, so each row sets the approval itself.
    o.state()->approved = c.approved;
    o.fill(c.password, c.destination == "OUT" ? (o.out.path() / "x").string() : c.destination);
    o.h.click(kExtract);
    EXPECT_EQ(o.state()->job.has_value(), c.starts) << c.what;
    EXPECT_FALSE(o.state()->message) << c.what << ": an inert Extract says nothing";
    EXPECT_EQ(settings_get("package_dest").has_value(), c.starts) << c.what << ": saved only when it acts";
    if (c.starts) {
      // The click changes nothing because a running job makes Extract not ready; a second start
      // would raise the count to 2.
      o.h.click(kExtract);
      EXPECT_EQ(o.h.app->workers.size(), 1u) << "one job at a time";
    }
  }
}

TEST(OpenPackageDialog, ApprovalTogglesAndGoesWithTheRequest) {
  OpenPackageHarness o(Packages::get().licensed);
  EXPECT_FALSE(o.state()->approved);
  EXPECT_TRUE(o.shows("EULA"));
  EXPECT_TRUE(o.shows("Be kind."));
  EXPECT_TRUE(o.shows("2 files"));
  EXPECT_TRUE(o.shows("This package comes with a EULA. Read it, then click I approve to extract it."));
  auto approve = o.where("I approve");
  ASSERT_TRUE(approve);
  o.h.click(*approve);
  EXPECT_TRUE(o.state()->approved);
  // The label is painted from the state, so a frame is drawn after the click before looking for
  // the new wording.
  o.h.frame();
  auto withdraw = o.where("✓ Approved");
  ASSERT_TRUE(withdraw);
  o.h.click(*withdraw);
  EXPECT_FALSE(o.state()->approved) << "a second click withdraws it";
  o.h.frame();
  o.h.click(*o.where("I approve"));
  // A folder that does not exist yet; the unpacking has to create it.
  const fs::path d = o.out.path() / "out";
  o.fill("right", d.string());
  o.h.click(kExtract);
  o.until_finished();
  ASSERT_TRUE(o.sent);
  EXPECT_EQ(o.sent->approved_eula, std::optional<std::string>("Be kind."));
  EXPECT_EQ(o.state()->result_count, 2u);
  EXPECT_TRUE(o.shows(package_result_text(2, d.string())));
  EXPECT_EQ(read_file(d / "b.txt"), "second");
}

// The frame that collects the job's outcome draws the result view, and the
// job asked the window for the frames of its start and its end.
TEST(OpenPackageDialog, TheFrameThatCollectsTheOutcomeDrawsTheResultView) {
  OpenPackageHarness o(Packages::get().plain);
  o.hold.store(true);
  const fs::path d = o.out.path() / "out";
  o.fill("right", d.string());
  // Taken before the click, because the job's thread may ask for its first frame as soon as it
  // starts.
  const int wakes = o.h.ctx().handle_repaints();
  o.h.click(kExtract);
  ASSERT_TRUE(o.state()->job);
  o.hold.store(false);
  while (!o.state()->job->thread->finished()) std::this_thread::yield();
  // Read between the end of the thread and the frame that collects it, so the rise checked below
  // can come only from that frame.
  const int asked = o.h.ctx().immediate_repaints();
  // Exactly one frame: the outcome is collected before anything is drawn, so the form must not
  // appear once more.
  o.h.frame();
  EXPECT_FALSE(o.state()->job);
  EXPECT_TRUE(o.shows("1 file extracted to " + d.string()));
  EXPECT_FALSE(o.shows("Extract"));
  EXPECT_FALSE(o.shows("PASSWORD"));
  EXPECT_GT(o.h.ctx().immediate_repaints(), asked);
  // The skin's background worker may wake the window as well.
  EXPECT_GE(o.h.ctx().handle_repaints(), wakes + 2) << "once for the start, once for the end";
}

TEST(OpenPackageDialog, TheDestinationIsTrimmedWhenSavedSentAndShown) {
  OpenPackageHarness o(Packages::get().plain);
  const fs::path d = o.out.path() / "out";
  // Spaces in front and a space with a tab behind; the setting, the request and the shown text
  // must all hold the path without them.
  o.fill("right", "  " + d.string() + " \t");
  o.h.click(kExtract);
  o.until_finished();
  EXPECT_EQ(settings_get("package_dest"), d.string());
  ASSERT_TRUE(o.sent);
  EXPECT_EQ(o.sent->destination, d.string());
  EXPECT_EQ(o.sent->password.view(), "right") << "the password as typed";
  EXPECT_EQ(o.state()->result_folder, d.string());
  EXPECT_TRUE(o.shows("1 file extracted to " + d.string())) << "the singular for one file";
  EXPECT_TRUE(o.shows("Open folder"));
  EXPECT_EQ(read_file(d / "notes.txt"), "kept as written");
  EXPECT_TRUE(o.state()->password.empty()) << "the password goes once it has served";
  EXPECT_EQ(o.h.app->workers.size(), 0u) << "a collected job leaves the registry";
}

TEST(OpenPackageDialog, BrowseReplacesTheDestinationUnlessTheChooserIsCancelled) {
  OpenPackageHarness o(Packages::get().plain);
  o.state()->destination = "typed by hand";
  o.h.frame();
  auto browse = o.where("Browse");
  ASSERT_TRUE(browse);
  o.h.click(*browse);
  // The chooser returned nothing, so the typed text stays.
  EXPECT_EQ(o.state()->destination, "typed by hand");
  o.chosen = fs::path("/media/disk/out");
  // The same point still hits the button, since changing the destination does not move it.
  o.h.click(*browse);
  EXPECT_EQ(o.state()->destination, "/media/disk/out");
}

TEST(OpenPackageDialog, EscapeTheCrossAndCancelCloseInEveryState) {
  enum class Way { Escape, Cross, Button };
  enum class Stage { Form, Running, Failed, Result };
  // Twelve combinations, each in a new window. A label such as "1/2" in a failure means the
  // running stage closed with the button.
  for (Stage stage : {Stage::Form, Stage::Running, Stage::Failed, Stage::Result}) {
    for (Way way : {Way::Escape, Way::Cross, Way::Button}) {
      OpenPackageHarness o(Packages::get().plain);
      const std::string where = std::to_string(static_cast<int>(stage)) + "/" + std::to_string(static_cast<int>(way));
      if (stage != Stage::Form) {
        // Only the running stage is held; the other two need their job to end so that its outcome
        // can be collected.
        o.hold.store(stage == Stage::Running);
        // The wrong password is what brings about the failed stage: the job ends with an error and
        // the form stays.
        o.fill(stage == Stage::Failed ? "wrong" : "right", (o.out.path() / "out").string());
        o.h.click(kExtract);
        ASSERT_TRUE(o.state()->job) << where;
        if (stage != Stage::Running) o.until_finished();
        ASSERT_EQ(o.state()->result_folder.has_value(), stage == Stage::Result) << where;
      }
      switch (way) {
        case Way::Escape: o.h.press(toolkit::Key::Escape); break;
        case Way::Cross: o.h.click(kCross); break;
        case Way::Button: o.h.click(stage == Stage::Result ? kResultClose : kCancel); break;
      }
      EXPECT_FALSE(o.open()) << where;
      EXPECT_FALSE(o.state()) << where << ": the state goes with the dialog";
      // Closing drops the dialog's state but not its job, which stays registered with the window.
      // Finished jobs were already removed when their outcome was collected.
      EXPECT_EQ(o.h.app->workers.size(), stage == Stage::Running ? 1u : 0u) << where;
    }
  }
}

TEST(OpenPackageDialog, AFailureKeepsTheFormAndItsMessageUntilTheNextExtract) {
  OpenPackageHarness o(Packages::get().plain);
  const fs::path d = o.out.path() / "out";
  o.fill("wrong", d.string());
  o.h.click(kExtract);
  o.until_finished();
  ASSERT_TRUE(o.state()->message);
  // Copied, because the next Extract clears the message in the state.
  const std::string message = *o.state()->message;
  EXPECT_TRUE(o.shows(message)) << "the core's own text";
  EXPECT_FALSE(o.state()->result_folder);
  EXPECT_FALSE(fs::exists(d)) << "a wrong password writes nothing";
  EXPECT_TRUE(o.shows("PASSWORD")) << "the form stays";
  o.h.frame();
  EXPECT_TRUE(o.shows(message)) << "and so does the message";
  // Held so that the message is seen to go when the job starts, not when it later succeeds.
  o.hold.store(true);
  o.fill("right", d.string());
  o.h.click(kExtract);
  EXPECT_FALSE(o.state()->message) << "the next Extract clears it";
  o.hold.store(false);
  o.until_finished();
  EXPECT_EQ(read_file(d / "notes.txt"), "kept as written");
}

TEST(OpenPackageDialog, AThrowingJobOrOneThatCannotStartReportsIt) {
  {
    // In a scope of its own, so this window is gone before the next one is made.
    OpenPackageHarness o(Packages::get().plain);
    o.throws.store(true);
    o.fill("right", (o.out.path() / "out").string());
    o.h.click(kExtract);
    o.until_finished();
    EXPECT_EQ(o.state()->message, "Internal error while extracting.");
    EXPECT_TRUE(o.shows("Internal error while extracting."));
    EXPECT_EQ(o.h.app->workers.size(), 0u);
  }
  OpenPackageHarness o(Packages::get().plain);
  // Fails the way std::thread does when the system has no thread to give. No job is set and no
  // worker registered, so there is nothing to collect and the message appears right after the
  // click.
  o.h.app->launch_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  o.fill("right", (o.out.path() / "out").string());
  o.h.click(kExtract);
  EXPECT_FALSE(o.state()->job);
  EXPECT_EQ(o.state()->message, "Extraction failed");
  EXPECT_EQ(o.h.app->workers.size(), 0u);
}

TEST(OpenPackageDialog, ADamagedBodyGivesTheCoresMessageAndKeepsNothing) {
  const fs::path damaged = Packages::get().dir() / "damaged.qob";
  std::string bytes = read_file(Packages::get().plain);
  // A byte near the end lies in the body, so the header still reads and the dialog opens. An
  // exclusive or with a value other than zero is certain to change it.
  bytes[bytes.size() - 40] = static_cast<char>(bytes[bytes.size() - 40] ^ 0x55);
  write_file(damaged, bytes);
  OpenPackageHarness o(damaged);
  ASSERT_TRUE(o.state());
  const fs::path d = o.out.path() / "out";
  o.fill("right", d.string());
  o.h.click(kExtract);
  o.until_finished();
  ASSERT_TRUE(o.state()->message);
  // The damage must come back as an ordinary error from the reader, not as an exception that ended
  // the job.
  EXPECT_NE(*o.state()->message, "Internal error while extracting.");
  EXPECT_TRUE(!fs::exists(d) || fs::is_empty(d)) << "nothing written";
}

TEST(OpenPackageDialog, AnEmptyLicenceTextStillNeedsItsApproval) {
  const fs::path package = Packages::get().dir() / "empty-eula.qob";
  // The licence member is present but empty. Approval depends on its presence, not its length, so
  // this package opens unapproved.
  write_file(package, plain_package(R"(,"count":1,"name":"Quiet","eula":"")", "hello"));
  OpenPackageHarness o(package);
  ASSERT_TRUE(o.state());
  EXPECT_FALSE(o.state()->approved) << "the reader needs the empty text approved";
  EXPECT_TRUE(o.shows("I approve")) << "so it can be approved";
  const fs::path d = o.out.path() / "out";
  // The package is not encrypted, yet Extract acts only with some password in the field, so any
  // text will do.
  o.fill("any", d.string());
  o.h.click(kExtract);
  EXPECT_FALSE(o.state()->job);
  o.h.click(*o.where("I approve"));
  o.h.frame();
  o.h.click(kExtract);
  o.until_finished();
  ASSERT_TRUE(o.sent);
  EXPECT_EQ(o.sent->approved_eula, std::optional<std::string>(""));
  EXPECT_EQ(o.state()->message, std::nullopt);
  EXPECT_EQ(read_file(d / "a.txt"), "hello");
}

TEST(OpenPackageDialog, TheSummaryShowsTheHeaderAsTheReaderGivesIt) {
  struct Case {
    const char* members;
    std::vector<std::string> shown, hidden;
  } cases[] = {
      {R"(,"author":"   ")", {"Package", "0 items"}, {"by ", "by    "}},  // no name, no count
      {R"(,"name":"  Spaced  ","author":" Bo ","count":"x")", {"  Spaced  ", "by Bo", "0 items"}, {}},
      {R"(,"name":"Doc","count":7,"description":"   ")", {"Doc", "7 items"}, {"   ", "7 files"}},  // a blank description has no label
      // Files told apart from folders: the summary says what the opening will write.
      {R"(,"name":"Doc","count":6,"fileCount":4)", {"Doc", "4 files"}, {"6 files", "6 items"}},
  };
  testing_support::TempFolder tmp;
  // Labels are compared whole. A missing count, or one that is not a number, reads as "0 items";
  // with a file count the word changes to files, so 6 entries of which 4 are files show "4 files".
  for (const auto& c : cases) {
    // Each round overwrites the same file; the window of the round before is already gone by then.
    write_file(tmp.path() / "p.qob", plain_package(c.members, "x"));
    OpenPackageHarness o(tmp.path() / "p.qob");
    ASSERT_TRUE(o.state()) << c.members;
    for (const auto& text : c.shown) EXPECT_TRUE(o.shows(text)) << c.members << ": " << text;
    for (const auto& text : c.hidden) EXPECT_FALSE(o.shows(text)) << c.members << ": " << text;
  }
}

// Closing the window stops an abandoned job and waits for it: every file it
// left is whole, the one it was writing is removed.
TEST(OpenPackageDialog, ClosingTheWindowStopsAnAbandonedJobAndLeavesOnlyWholeFiles) {
  OpenPackageHarness o(Packages::get().many);
  const fs::path d = o.out.path() / "out";
  // Keeps the unpacking from starting until the dialog has closed, so the job is surely abandoned
  // while it still has work to do.
  o.hold.store(true);
  o.fill("right", d.string());
  o.h.click(kExtract);
  ASSERT_TRUE(o.state()->job);
  o.h.press(toolkit::Key::Escape);
  ASSERT_FALSE(o.open()) << "the dialog closes at once";
  EXPECT_EQ(o.h.app->workers.size(), 1u) << "the job goes on in the window's registry";
  // Let go before the exit: the hold does not look at the stop flag, so the exit would otherwise
  // wait until the hold ran out.
  o.hold.store(false);
  exit_archiver_app(*o.h.app);  // returns once the job has ended
  EXPECT_EQ(o.h.app->workers.size(), 0u);
  // How many files were finished depends on timing, from none to all 24, so only those that exist
  // are compared.
  for (const auto& [name, content] : Packages::get().many_files)
    if (fs::exists(d / name)) EXPECT_EQ(read_file(d / name), content) << name << " whole";
  // A job stopped early enough may not have created the folder, and iterating over a missing one
  // would throw.
  if (fs::exists(d))
    for (const auto& entry : fs::recursive_directory_iterator(d))
      EXPECT_EQ(entry.path().filename().string().find(".quobra-"), std::string::npos) << entry.path();
}

TEST(OpenPackageDialog, TheCoverIsShownOnceAndAPictureBombIsLeftOut) {
  {
    OpenPackageHarness o(Packages::get().small_cover);
    o.h.frame();
    // Waits for the decoding, so that the next frame finds the picture ready instead of depending
    // on timing.
    o.state()->cover.join();  // decoded on a worker
    o.h.frame();
    // One frame more than the upload needs; a cover sent again on every frame would be counted
    // twice.
    o.h.frame();
    std::size_t uploads = 0;
    for (const auto& upload : o.h.ctx().uploads()) uploads += upload.name == "pkg-open-cover";
    EXPECT_EQ(uploads, 1u) << "uploaded once, not every frame";
    bool tile = false;
    // Looks for an image painted with the cover's own texture at a width of 106, which is the
    // tile's 108 less 1 on each side.
    for (const auto& call : o.h.painted().calls())
      tile |= call.kind == PaintKind::Image && call.texture == o.state()->cover.texture() &&
              std::abs(call.rect.width() - 106) < 0.01f;
    EXPECT_TRUE(tile) << "the 108-point tile, the picture inset by 1";
  }
  OpenPackageHarness o(Packages::get().bomb_cover);
  ASSERT_TRUE(o.state()) << "the dialog still opens";
  o.h.frame();
  o.state()->cover.join();
  o.h.frame();
  EXPECT_FALSE(o.state()->cover.texture());
  EXPECT_FALSE(o.state()->cover.loading());
  // Having been asked for is what stops the next frame from loading it again, even though no
  // texture came of it.
  EXPECT_TRUE(o.state()->cover.asked()) << "tried once, not every frame";
  for (const auto& upload : o.h.ctx().uploads()) EXPECT_NE(upload.name, "pkg-open-cover");
  EXPECT_TRUE(o.shows("Bomb")) << "the summary without a picture";
}

TEST(OpenPackageDialog, AnUnreadableHeaderOpensNoDialogAndTheMainWindowSaysWhy) {
  // The first header contains the bytes FF and FE, which never occur in UTF-8; the second has no
  // line break to end it.
  struct Case {
    std::string bytes;
    const char* message;
  } cases[] = {
      {"QUOBRAX2{\"name\":\"x\xff\xfe\"}\n", "The package header is not text."},
      {"QUOBRAX2 no line end", "The package has no readable header."},
  };
  testing_support::TempFolder tmp;
  for (const auto& c : cases) {
    write_file(tmp.path() / "bad.qob", c.bytes);
    OpenPackageHarness o(tmp.path() / "bad.qob");
    EXPECT_FALSE(o.open()) << c.message;
    // With no dialog to show it, the reason appears in the main window through its own job, set to
    // failed although no compression ran.
    EXPECT_EQ(o.h.app->job.state, CompressJob::State::Failed) << c.message;
    EXPECT_EQ(o.h.app->job.message, c.message);
  }
}

}  // namespace
}  // namespace quobra
