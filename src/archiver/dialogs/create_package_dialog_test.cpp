/*
 * Tests the form's rules directly on a bare form, then the whole dialog by clicks, keys, drops and
 * painted text. PackageHarness opens the dialog against a scripted chooser and temporary folders,
 * and tests fill its form in place instead of typing. Exports and cover imports run on real
 * workers of the window's registry, so a test must draw further frames before a result reaches the
 * form or the main window. Tests that need a worker caught midway replace the form's exporter or
 * importer with one that waits on a flag. What came of an export is judged by the destination's
 * exact listing, which would also reveal a leftover temporary file.
 */
#include "archiver/dialogs/create_package_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "archiver/dialogs/dialog_test_harness.h"
#include "archiver/dialogs/package_stem.h"
#include "desktop/scripted_file_chooser.h"
#include "launch/archive_naming.h"
#include "package/package_info.h"
#include "package/package_open.h"
#include "picture/cover_import.h"
#include "picture/jpeg_codec.h"
#include "settings/settings_file.h"
#include "settings/test_environment.h"
#include "util/file_io.h"
#include "util/crc32.h"
#include "util/temp_dir_for_tests.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::DialogHarness;
using testing_support::TempFolder;
using testing::wait_until;
using toolkit::PaintKind;
using toolkit::Vec2;

// Places to click, tied to the dialog's present layout. If the layout moves, these must move too:
// a click that misses Create Package would let the checks that expect no export pass for the wrong
// reason.
constexpr Vec2 kCreate{365, 512};
constexpr Vec2 kCancel{135, 512};
constexpr Vec2 kClose{459, 34};

void write_text(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }
std::string read_text(const fs::path& path) {
  return testing::read_text(path.string());
}
// Sorted because directory_iterator promises no order, and the callers compare with a fixed list.
// Nothing is filtered out, so an unexpected file makes the comparison fail.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A PNG of a header and an empty stream: any size it likes to declare.
std::vector<std::uint8_t> png_declaring(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // Writes one chunk: length, type, data, checksum. The length counts the data alone, while the
  // CRC covers type and data together, so an empty IEND has length 0 and still a checksum over its
  // four letters.
  auto chunk = [&](std::string_view type, std::vector<std::uint8_t> data) {
    auto be32 = [&](std::uint32_t v) {
      // Most significant byte first, as PNG stores numbers: 60000 is 0xEA60 and goes out as 00 00
      // EA 60. The shift is signed so that it can drop below zero and end the loop.
      for (int shift = 24; shift >= 0; shift -= 8) png.push_back(static_cast<std::uint8_t>(v >> shift));
    };
    be32(static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Crc32 crc;
    crc.update(body);
    be32(crc.value());
  };
  std::vector<std::uint8_t> ihdr;
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) ihdr.push_back(static_cast<std::uint8_t>(v >> shift));
  // Two sizes of four bytes and these five make the 13 bytes that the PNG format fixes for IHDR.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk("IEND", {});
  return png;
}

// Returns void because ASSERT_TRUE needs it. A failed encode leaves only this helper, so the
// calling test goes on without the file.
void write_picture(const fs::path& path, std::uint32_t side) {
  // The product starts as size_t, so a large side does not overflow 32 bits before the buffer is
  // sized. A side of 64 gives 64 * 64 * 3 = 12288 bytes.
  RgbPicture picture{side, side, std::vector<std::uint8_t>(std::size_t{side} * side * 3, 0x80)};
  auto jpeg = encode_baseline_jpeg(picture, 80);
  ASSERT_TRUE(jpeg);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()),
                                              static_cast<std::streamsize>(jpeg->size()));
}

// The dialog opened at start-up, on a scripted chooser, with a folder of
// files to package and a destination of its own.
struct PackageHarness {
  // Declared before the harness because the app's actions hold its address: members are destroyed
  // in reverse order, so the chooser outlives the app that points to it.
  ScriptedFileChooser chooser;
  std::vector<std::string> browse_titles;
  std::optional<fs::path> browsed;
  std::unique_ptr<DialogHarness> harness;
  TempFolder files;
  TempFolder out;

  explicit PackageHarness(const std::string& settings = "sounds=off\n") {
    ArchiverActions actions;
    actions.skin_chooser = &chooser;
    // Answers the Browse button, which does not go through the scripted chooser. It records each
    // title and returns `browsed`, where nullopt means cancelled. The lambda holds `this`, so a
    // PackageHarness must stay where it was built.
    actions.choose_extraction_folder = [this](std::string_view title, const std::string&) {
      browse_titles.emplace_back(title);
      return browsed;
    };
    harness = std::make_unique<DialogHarness>(testing_support::Switches{{"QUOBRA_GUI_MODAL", "create-package"}},
                                              std::move(actions));
    // Settings and sample files are written before the first frame, so whatever that frame reads
    // is already in place.
    harness->world.write_settings(settings);
    write_text(files.path() / "a.txt", "alpha");
    fs::create_directories(files.path() / "sub");
    write_text(files.path() / "sub" / "b.txt", "beta beta");
    harness->frame();
  }
  // Joins the workers while the folders still exist. `files` and `out` are declared after the
  // harness and so are destroyed before it; without this line a running export could still be
  // using them as they are removed.
  ~PackageHarness() { harness->app->workers.cancel_and_join_all(); }
  bool open() const { return harness->app->dialog.kind == ArchiverDialogKind::CreatePackage; }
  // Needs an open dialog: it dereferences the state, and the cast throws if the state belongs to
  // another dialog. Reopening makes a new form, so a reference must not be kept across a close.
  CreatePackageForm& form() { return dynamic_cast<CreatePackageForm&>(*harness->app->dialog_state); }
  bool shows(std::string_view text) { return where(text).has_value(); }
  // Compares the whole text of a paint call, case included, and returns the centre of the first
  // match. "Cover" is therefore not found inside a longer caption such as a message.
  std::optional<Vec2> where(std::string_view text) {
    for (const auto& call : harness->painted().calls())
      if (call.kind == PaintKind::Text && call.text == text) return call.rect.centre();
    return std::nullopt;
  }
  // Scrolls the form until the text is in view, then clicks it.
  void click_text(std::string_view text) {
    auto at = where(text);
    ASSERT_TRUE(at) << text << " is not shown";
    // Outside this band the text may be painted but lie beyond the visible part of the form, where
    // a click would miss it. The new offset aims for y = 300: with offset 50 and the text at 600,
    // scrolling to 350 moves it up by 300. Near an end of the form it may stop elsewhere, so the
    // position is looked up and checked again after a frame.
    if (at->y < 110 || at->y > 470) {
      const float offset = harness->ctx().scroll_offset("pkg-form").value_or(0);
      harness->ctx().scroll_to("pkg-form", offset + at->y - 300);
      harness->frame();
      at = where(text);
      ASSERT_TRUE(at && at->y >= 110 && at->y <= 470) << text << " cannot be scrolled into view";
    }
    harness->click(*at);
  }
  // Waits for the cover's import and draws the frame that takes it.
  void imported() {
    form().cover_import.wait();
    harness->frame();
  }
  // A form that passes the readiness rules.
  void fill(std::string_view password = "pw") {
    // Sets the fields that readiness depends on and switches the terms off, so it can be called
    // again to undo a test's changes. Author, description, cover, terms text and exporter stay as
    // they were.
    form().name = "Tones";
    form().files = {(files.path() / "a.txt").string(), (files.path() / "sub").string()};
    form().password = SecretString(password);
    form().password_confirm = SecretString(password);
    form().destination = out.path().string();
    form().eula_on = false;
  }
  // Frames until the export has been collected or the dialog has gone.
  void until_finished() {
    // The frames are what collect the export: success closes the dialog, failure clears `job` and
    // leaves it open. The state is tested before form() because form() dereferences it. The count
    // turns a hung export into a failed assertion instead of an endless test.
    for (int i = 0; i < 200000 && open() && harness->app->dialog_state && form().job; ++i) {
      harness->frame();
      std::this_thread::yield();
    }
    ASSERT_TRUE(!open() || !form().job) << "the export never ended";
  }
};

// Dots and spaces are trimmed from the ends, and each unsuitable character inside becomes one
// underscore: in "a/b: c?" the slash, colon and question mark are replaced and the space stays,
// giving "a_b_ c_". A name with nothing left becomes "package". Bytes that are not UTF-8 give an
// underscore each, and combining marks stay with their letters.
TEST(PackageStem, KeepsLettersDigitsAndFewMarks) {
  struct Case {
    const char* name;
    const char* stem;
  } cases[] = {
      {"....", "package"},          {".hidden.", "hidden"},       {"a/b: c?", "a_b_ c_"},
      {"  Tones  ", "Tones"},       {"", "package"},              {" . ", "package"},
      {"Ünïcode 日本 ٣", "Ünïcode 日本 ٣"}, {"tab\there", "tab_here"}, {"x*y|z", "x_y_z"},
      {"v1.2-final_cut", "v1.2-final_cut"}, {". name .", "name"},  {". .notes", "notes"}, {"a. .", "a"},  {"\xff\xfe", "__"},
      {"..\\..", "_"},           {"हिन्दी", "हिन्दी"} /* the virama stays with its letters */,
      {"\u09A1\u09BC\u09CD\u09AF", "\u09A1\u09BC\u09CD\u09AF"} /* nukta and virama */,  {"كِتَابٌ", "كِتَابٌ"} /* harakat */, {"e\u0301t\u20DD", "e\u0301t\u20DD"},
  };
  for (const auto& c : cases) EXPECT_EQ(package_file_stem(c.name), c.stem) << c.name;
}

// Each case alters one aspect of a complete form, so a failure points at one rule. Blank means
// only white space for the name, terms and destination, but passwords are compared as typed: three
// spaces count as a password, and "pw " does not confirm "pw".
TEST(PackageFormRules, ReadinessNeedsEveryRequiredField) {
  struct Case {
    const char* what;
    std::function<void(CreatePackageForm&)> change;
    bool ready;
  } cases[] = {
      {"complete", [](auto&) {}, true},
      {"a password of spaces", [](auto& f) { f.password = SecretString("   "); f.password_confirm = SecretString("   "); }, true},
      {"no author, no description", [](auto& f) { f.author.clear(); f.description.clear(); }, true},
      {"blank name", [](auto& f) { f.name = " \t "; }, false},
      {"no files", [](auto& f) { f.files.clear(); }, false},
      {"no password", [](auto& f) { f.password = SecretString(); f.password_confirm = SecretString(); }, false},
      {"confirmation with a trailing space", [](auto& f) { f.password_confirm = SecretString("pw "); }, false},
      {"confirmation differs", [](auto& f) { f.password_confirm = SecretString("pW"); }, false},
      {"terms attached but blank", [](auto& f) { f.eula_on = true; f.eula_text = " \n"; }, false},
      {"terms attached", [](auto& f) { f.eula_on = true; f.eula_text = "Be kind."; }, true},
      {"blank terms switched off", [](auto& f) { f.eula_on = false; f.eula_text = ""; }, true},
      {"blank destination", [](auto& f) { f.destination = "  "; }, false},
  };
  for (const auto& c : cases) {
    CreatePackageForm form;
    form.name = "Tones";
    form.files = {"/x"};
    form.password = SecretString("pw");
    form.password_confirm = SecretString("pw");
    form.destination = "/out";
    c.change(form);
    EXPECT_EQ(package_form_ready(form), c.ready) << c.what;
  }
}

TEST(PackageFormRules, PathsNamingTheSamePlaceAreAddedOnce) {
  std::vector<std::string> files;
  // Returns how many paths were added. Doubled slashes and "." steps do not make a path different,
  // so four spellings add one.
  EXPECT_EQ(add_package_paths(files, {"/home/u/a.txt", "/home/u/a.txt", "/home/u//a.txt", "/home/u/./a.txt"}), 1u);
  // Two are new: the folder and the relative "docs", which is not taken for the absolute one. The
  // stored spelling is the first one given, so the trailing slash stays in the list.
  EXPECT_EQ(add_package_paths(files, {"/home/u/docs/", "/home/u/docs", "docs", "/home/u/a.txt/"}), 2u);
  EXPECT_EQ(files, (std::vector<std::string>{"/home/u/a.txt", "/home/u/docs/", "docs"}));
}

TEST(PackageFormRules, CountLine) {
  EXPECT_EQ(package_files_line(0), "No files yet — drop some here, or choose them.");
  EXPECT_EQ(package_files_line(1), "1 files");
  EXPECT_EQ(package_files_line(3), "3 files");
}

TEST(PackageFormRules, OutputNameIsFreeAndTermsGoOnlyWhenAttached) {
  TempFolder out;
  CreatePackageForm form;
  // Name, destination and terms are padded to show that the request trims them, while the password
  // keeps its spaces. The request's name keeps the characters that the file name has to replace.
  form.name = "  a/b: c?  ";
  form.destination = "  " + out.path().string() + " ";
  form.password = SecretString(" pw ");
  form.eula_text = "  Terms.  ";
  auto request = build_package_request(form);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->output, (out.path() / "a_b_ c_.qob").string());
  EXPECT_EQ(request->name, "a/b: c?");
  EXPECT_EQ(request->password.view(), " pw ") << "the password goes as typed";
  EXPECT_FALSE(request->eula) << "switched off";
  form.eula_on = true;
  // An existing file takes the name whatever it contains, and numbering starts at 2, so the next
  // request gets "a_b_ c_ (2).qob".
  write_text(out.path() / "a_b_ c_.qob", "taken");
  request = build_package_request(form);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->output, (out.path() / "a_b_ c_ (2).qob").string());
  EXPECT_EQ(request->eula, "Terms.");
  form.name = "हिन्दी";
  request = build_package_request(form);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->output, (out.path() / "हिन्दी.qob").string());
}

TEST(PackageFormRules, EveryNameTakenGivesAMessageAndNoRequest) {
  TempFolder out;
  write_text(out.path() / "x.qob", "");
  // With the plain name taken above, the numbers from 2 up to and including kLastArchiveNumber
  // leave no candidate. One number fewer and the request would succeed.
  for (int n = 2; n <= kLastArchiveNumber; ++n) write_text(out.path() / ("x (" + std::to_string(n) + ").qob"), "");
  CreatePackageForm form;
  form.name = "x";
  form.destination = out.path().string();
  auto request = build_package_request(form);
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error(), archive_names_taken_message(out.path(), "x"));
}

TEST(CreatePackageDialog, OpensWithWhatWasRememberedLastTime) {
  PackageHarness first;
  EXPECT_TRUE(first.shows("CREATE PACKAGE"));
  EXPECT_TRUE(first.shows("No files yet — drop some here, or choose them."));
  EXPECT_FALSE(first.shows("Remove")) << "no cover yet";
  EXPECT_FALSE(first.form().eula_on);
  EXPECT_EQ(first.form().destination, settings_destination());
  first.fill();
  first.form().author = "  Ann  ";
  first.form().eula_on = false;
  // The final newline shows that the terms are stored exactly as typed, unlike the padded author
  // and destination, and the switch being off does not stop them from being stored.
  first.form().eula_text = "Kept while off\n";
  first.form().destination = " " + first.out.path().string() + " ";
  first.harness->click(kCreate);
  first.until_finished();
  EXPECT_FALSE(first.open());
  EXPECT_EQ(settings_get("package_author"), "Ann");
  EXPECT_EQ(settings_get("package_eula_on"), "0");
  EXPECT_EQ(settings_get("package_dest"), first.out.path().string());
  EXPECT_EQ(read_text(first.harness->world.folder.path() / "package-eula.txt"), "Kept while off\n");
  auto info = read_package_info((first.out.path() / "Tones.qob").string());
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->eula) << "terms switched off stay out of the package";

  // Reopened: a fresh form with the remembered values.
  first.harness->app->dialog.kind = ArchiverDialogKind::CreatePackage;
  // Setting the kind only asks for the dialog. This frame makes the state behind it, so form()
  // must not be called earlier.
  first.harness->frame();
  ASSERT_TRUE(first.open());
  EXPECT_EQ(first.form().author, "Ann");
  EXPECT_EQ(first.form().eula_text, "Kept while off\n");
  EXPECT_FALSE(first.form().eula_on);
  EXPECT_EQ(first.form().destination, first.out.path().string());
  EXPECT_TRUE(first.form().files.empty());
  EXPECT_TRUE(first.form().name.empty());
  EXPECT_TRUE(first.form().password.empty());
}

TEST(CreatePackageDialog, SuccessShowsThePackageInTheMainWindow) {
  PackageHarness h;
  h.fill("correct horse");
  h.harness->click(kCreate);
  EXPECT_TRUE(h.form().job) << "the export runs";
  EXPECT_EQ(h.harness->app->workers.size(), 1u) << "on the window's registry";
  h.until_finished();
  ASSERT_FALSE(h.open());
  h.harness->frame();
  const fs::path package = h.out.path() / "Tones.qob";
  const CompressJob& job = h.harness->app->job;
  ASSERT_EQ(job.state, CompressJob::State::Done);
  EXPECT_EQ(job.output, package);
  // "alpha" is 5 bytes and "beta beta" is 9: the file inside the listed folder is counted too.
  EXPECT_EQ(job.input_bytes, 14u);
  EXPECT_EQ(job.archive_bytes, fs::file_size(package));
  EXPECT_EQ(h.harness->app->workers.size(), 0u);
  // The files come back out with the password.
  TempFolder back;
  PackageOpenRequest open;
  open.package = package.string();
  open.password = SecretString("correct horse");
  open.destination = back.path().string();
  auto opened = open_package(open);
  ASSERT_TRUE(opened) << opened.error();
  // The form listed the folder itself, so its name is kept in the package and the file comes back
  // under "sub".
  EXPECT_EQ(read_text(back.path() / "sub" / "b.txt"), "beta beta");
  EXPECT_EQ(names_in(h.out.path()), std::vector<std::string>{"Tones.qob"});
}

TEST(CreatePackageDialog, IncompleteFormsDoNothingAndFailuresKeepTheForm) {
  PackageHarness h;
  h.fill();
  h.form().password_confirm = SecretString("pw ");
  h.harness->click(kCreate);
  EXPECT_FALSE(h.form().job) << "a confirmation with a trailing space keeps the button inert";
  EXPECT_FALSE(h.form().message);
  EXPECT_FALSE(fs::exists(h.harness->world.folder.path() / "package-eula.txt")) << "nothing remembered either";

  // Each case passes the form's readiness rules and fails only once the export runs. The form does
  // not check that listed paths exist, and an exception on the worker arrives as an ordinary
  // message.
  struct Case {
    const char* what;
    std::function<void(PackageHarness&)> change;
    std::string message;
  } cases[] = {
      {"a password of spaces",
       [](PackageHarness& p) {
         p.form().password = SecretString("   ");
         p.form().password_confirm = SecretString("   ");
       },
       "A package cannot be exported without a password."},
      {"paths gone by export time",
       [](PackageHarness& p) { p.form().files = {(p.files.path() / "gone").string()}; },
       "There are no files to package."},
      {"a worker that throws",
       [](PackageHarness& p) {
         p.form().exporter = [](const PackageExportRequest&) -> PackageExportOutcome {
           throw std::runtime_error("boom");
         };
       },
       "Internal error while packaging."},
  };
  for (const auto& c : cases) {
    h.fill();
    // fill() does not touch the exporter, so the one that throws has to be cleared here. A null
    // exporter means the real export.
    h.form().exporter = nullptr;
    c.change(h);
    h.harness->click(kCreate);
    h.until_finished();
    ASSERT_TRUE(h.open()) << c.what;
    EXPECT_EQ(h.form().message, c.message) << c.what;
    h.harness->frame();
    EXPECT_TRUE(h.shows(c.message)) << c.what;
    EXPECT_EQ(h.form().name, "Tones") << "fields kept: " << c.what;
    EXPECT_EQ(names_in(h.out.path()), std::vector<std::string>{}) << c.what;
    EXPECT_EQ(h.harness->app->workers.size(), 0u) << c.what;
  }
}

TEST(CreatePackageDialog, ChoosersAddFilesAndCancelledOnesChangeNothing) {
  PackageHarness h;
  const std::string a = (h.files.path() / "a.txt").string();
  const std::string sub = (h.files.path() / "sub").string();
  // The same path twice in one answer: duplicates are dropped within a choice as well as against
  // the list.
  h.chooser.answer(ChosenPaths{{fs::path(a), fs::path(a + "")}});
  h.click_text("Choose files");
  EXPECT_EQ(h.form().files, std::vector<std::string>{a});
  h.harness->frame();
  EXPECT_TRUE(h.shows("1 files"));
  h.chooser.answer(ChosenPaths{{fs::path(sub + "/")}});
  h.click_text("Choose a folder");
  h.chooser.answer(ChosenPaths{{fs::path(sub)}});
  h.click_text("Choose a folder");
  EXPECT_EQ(h.form().files, (std::vector<std::string>{a, sub + "/"}));
  ASSERT_EQ(h.chooser.asked().size(), 3u);
  EXPECT_EQ(h.chooser.asked()[0].title, "Choose files to package");
  EXPECT_TRUE(h.chooser.asked()[0].multiple);
  EXPECT_EQ(h.chooser.asked()[1].title, "Choose a folder to package");
  EXPECT_EQ(h.chooser.asked()[1].kind, ScriptedFileChooser::Kind::OpenFolder);

  // Cancelled or failed choosers: the form as it was.
  h.form().destination = "/typed/here";
  // An empty ChosenPaths is a cancelled chooser, and std::unexpected is one that failed. Neither
  // changes the form, and even the failure puts no message in it.
  h.chooser.answer(ChosenPaths{});
  h.click_text("Choose files");
  h.chooser.answer(std::unexpected(std::string("no portal")));
  h.click_text("Choose a folder");
  h.chooser.answer(ChosenPaths{});
  h.click_text("Cover");
  h.browsed.reset();
  h.click_text("Browse");
  EXPECT_EQ(h.form().files.size(), 2u);
  EXPECT_EQ(h.form().destination, "/typed/here");
  EXPECT_FALSE(h.form().cover);
  EXPECT_FALSE(h.form().message);
  EXPECT_EQ(h.browse_titles, std::vector<std::string>{"Where should the package be saved?"});
  h.browsed = fs::path("/chosen/folder");
  h.click_text("Browse");
  EXPECT_EQ(h.form().destination, "/chosen/folder");
}

TEST(CreatePackageDialog, CoverIsImportedShownAndRemoved) {
  PackageHarness h;
  const fs::path picture = h.files.path() / "photo.jpg";
  write_picture(picture, 64);
  h.chooser.answer(ChosenPaths{{picture}});
  h.click_text("Cover");
  h.imported();
  ASSERT_EQ(h.chooser.asked().size(), 1u);
  EXPECT_EQ(h.chooser.asked()[0].title, "Choose a cover picture");
  ASSERT_TRUE(h.chooser.asked()[0].filter);
  EXPECT_EQ(h.chooser.asked()[0].filter->name, "Pictures");
  ASSERT_TRUE(h.form().cover);
  // A JPEG stream starts with 0xFF, whereas the picture's samples are 0x80, so the cover holds
  // encoded bytes and not pixels.
  EXPECT_EQ((*h.form().cover)[0], 0xFF);
  // The preview takes two frames: one has to ask for the decoding before join() has anything to
  // wait for, and a later one turns the decoded picture into a texture.
  h.harness->frame();
  h.form().cover_preview.join();  // decoded on a worker
  h.harness->frame();
  EXPECT_TRUE(h.form().cover_preview.texture()) << "uploaded as pkg-cover";
  EXPECT_FALSE(h.shows("Cover")) << "the picture in place of the placeholder";

  // A picture bomb: a message, the old cover kept, nothing large allocated.
  const fs::path bomb = h.files.path() / "bomb.png";
  // The file is 65 bytes long but declares 3.6 billion pixels, about 10.8 GB at three bytes each.
  // The import has to refuse it by the declared size, before making room for the pixels.
  auto png = png_declaring(60000, 60000);
  std::ofstream(bomb, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  const std::vector<std::uint8_t> kept = *h.form().cover;
  h.chooser.answer(ChosenPaths{{bomb}});
  h.harness->click({80, 150});  // the tile, now a picture
  h.imported();
  ASSERT_EQ(h.chooser.asked().size(), 2u);
  ASSERT_TRUE(h.form().message);
  EXPECT_EQ(*h.form().message,
            "This picture cannot be read: 60000 × 60000 pixels is more than this program reads (at most 64 megapixels)");
  EXPECT_EQ(h.form().cover, kept);

  h.click_text("Remove");
  EXPECT_FALSE(h.form().cover);
  EXPECT_FALSE(h.form().cover_preview.asked());
  h.harness->frame();
  EXPECT_TRUE(h.shows("Cover"));
  EXPECT_FALSE(h.shows("Remove"));
}

TEST(CreatePackageDialog, DropsGiveTheCoverOrAddFiles) {
  PackageHarness h;
  const fs::path picture = h.files.path() / "X.JPG";
  write_picture(picture, 32);
  const std::string a = (h.files.path() / "a.txt").string();
  // The picture comes second and has a capital extension: it is found anywhere among the drops and
  // whatever the case of its ending. Once it is taken as the cover, the text file beside it is not
  // added.
  h.harness->port.drops = {fs::path(a), picture};
  h.harness->frame();
  h.imported();
  EXPECT_TRUE(h.form().cover) << "the picture among them is the cover";
  EXPECT_TRUE(h.form().files.empty()) << "and nothing else is taken";
  h.harness->port.drops = {fs::path(a), h.files.path() / "sub", fs::path(a)};
  h.harness->frame();
  EXPECT_EQ(h.form().files, (std::vector<std::string>{a, (h.files.path() / "sub").string()}));
}

// The cover is imported on a worker: the form keeps drawing with a plain tile
// and will not export the old cover meanwhile, and a closed form drops the
// late result; the window's close joins the worker.
TEST(CreatePackageDialog, ACoverImportDoesNotHoldTheWindow) {
  PackageHarness h;
  h.fill();
  const fs::path picture = h.files.path() / "photo.jpg";
  write_picture(picture, 64);
  // Shared because the importer runs on a worker that outlives the form here. The lambda's own
  // copy keeps the flag alive after the dialog has closed.
  auto gate = std::make_shared<std::atomic<bool>>(false);
  h.form().cover_importer = [gate](const std::string& path, const std::atomic<bool>&) {
    wait_until([&gate] { return gate->load(); });
    return import_cover_picture(path);
  };
  h.harness->port.drops = {picture};
  h.harness->frame();  // returns while the import is held
  ASSERT_TRUE(h.form().cover_import.running());
  h.harness->frame();
  EXPECT_FALSE(h.shows("Cover")) << "a plain tile, not the invitation";
  // fill() has completed every required field, so only the running import can make the form
  // unready.
  EXPECT_FALSE(package_form_ready(h.form()));
  h.harness->click(kCreate);
  EXPECT_FALSE(h.form().job) << "no export without the cover being imported";

  h.harness->click(kClose);
  ASSERT_FALSE(h.open());
  EXPECT_EQ(h.harness->app->workers.size(), 1u) << "the import stays in the registry";
  // Must come before the exit, which joins the worker: this importer ignores its cancel flag and
  // waits for the gate alone.
  gate->store(true);
  exit_archiver_app(*h.harness->app);
  EXPECT_EQ(h.harness->app->workers.size(), 0u);
  EXPECT_EQ(names_in(h.out.path()), std::vector<std::string>{});
}

TEST(CreatePackageDialog, TheWheelOverABoxWithNothingToScrollMovesTheForm) {
  // Both boxes empty: neither has anything to scroll of its own.
  struct Case {
    const char* caption;  // the box lies just below it
    float form_start;
    float notches;  // positive: towards the form's end
  } cases[] = {
      {"DESCRIPTION", 0, 1},
      {"Attach a EULA (the buyer must approve it to open the package)", 120, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    PackageHarness p;
    p.form().eula_on = true;
    p.form().eula_text.clear();
    p.harness->ctx().scroll_to("pkg-form", c.form_start);
    p.harness->frame();
    const float before = p.harness->ctx().scroll_offset("pkg-form").value_or(-1);
    // Scrolling towards the end may start at 0, while scrolling back needs an offset above 0. A
    // missing offset reads as -1 and fails both ways, since -1 + 1 is not above 0.
    ASSERT_GT(before + (c.notches > 0 ? 1 : 0), 0) << "the form must have room to move";
    const std::optional<Vec2> caption = p.where(c.caption);
    ASSERT_TRUE(caption);
    const Vec2 over_box{250, caption->y + 30};
    p.harness->hover(over_box);
    toolkit::PointerInput wheel;
    wheel.position = over_box;
    // The wheel's sign is opposite to the offset's: one notch towards the end is a negative y and
    // raises the offset by one step. The check below wants exactly that step, so the box may
    // neither swallow it nor the form take it twice.
    wheel.wheel.y = -toolkit::kWheelStepPoints * c.notches;
    p.harness->frame(wheel);
    const float after = p.harness->ctx().scroll_offset("pkg-form").value_or(-1);
    EXPECT_FLOAT_EQ(after, before + toolkit::kWheelStepPoints * c.notches);
  }
}

TEST(CreatePackageDialog, CloseCancelAndEscapeCloseAtAnyTime) {
  for (int way = 0; way < 3; ++way) {
    PackageHarness h;
    if (way == 0) h.harness->click(kClose);
    if (way == 1) h.harness->click(kCancel);
    if (way == 2) h.harness->press(toolkit::Key::Escape);
    EXPECT_FALSE(h.open()) << way;
    EXPECT_FALSE(h.harness->app->dialog_state) << way;
  }
}

// Closing the dialog during an export drops the form only; closing the window
// stops the export and waits for it, which leaves no package and no
// temporary file.
TEST(CreatePackageDialog, ClosingTheWindowDuringAnExportStopsAndJoinsIt) {
  PackageHarness h;
  h.fill("pw");
  // Holds the export until its cancel flag is set, so it is certainly still running when the
  // dialog closes. The real export then starts with the flag already set and has to leave the
  // destination empty.
  h.form().exporter = [](const PackageExportRequest& request) {
    while (!request.cancel->load()) std::this_thread::yield();
    return export_package(request);
  };
  h.harness->click(kCreate);
  ASSERT_TRUE(h.form().job);
  h.harness->press(toolkit::Key::Escape);
  EXPECT_FALSE(h.open()) << "the dialog closes while the export runs";
  EXPECT_EQ(h.harness->app->workers.size(), 1u) << "the export stays in the registry";
  exit_archiver_app(*h.harness->app);
  EXPECT_EQ(h.harness->app->workers.size(), 0u);
  EXPECT_EQ(names_in(h.out.path()), std::vector<std::string>{}) << "no package and no temporary left";
  EXPECT_EQ(h.harness->app->job.state, CompressJob::State::Idle) << "a discarded outcome shows nothing";
}

// Two exports of one name (the dialog closed and reopened meanwhile): the
// second one's file name was free when it was chosen, and it never replaces
// the first package.
TEST(CreatePackageDialog, ASecondExportOfTheSameNameNeverReplacesTheFirst) {
  PackageHarness h;
  h.fill();
  auto gate = std::make_shared<std::atomic<bool>>(false);
  h.form().exporter = [gate](const PackageExportRequest& request) {
    while (!gate->load()) std::this_thread::yield();
    return export_package(request);
  };
  // This export chooses Tones.qob and is held before it writes anything. The name is therefore
  // still free when the reopened form asks, and both exports aim at the same path.
  h.harness->click(kCreate);
  h.harness->click(kClose);
  h.harness->app->dialog.kind = ArchiverDialogKind::CreatePackage;
  h.harness->frame();
  // Another password and a shorter file list make the second package differ from the first, so
  // comparing bytes can tell them apart. The reopened form has no held exporter, so its export
  // runs straight through.
  h.fill("other");
  h.form().files = {(h.files.path() / "a.txt").string()};
  h.harness->click(kCreate);
  h.until_finished();
  ASSERT_FALSE(h.open());
  const std::string second = read_text(h.out.path() / "Tones.qob");
  gate->store(true);
  h.harness->app->workers.cancel_and_join_all();
  EXPECT_EQ(names_in(h.out.path()), std::vector<std::string>{"Tones.qob"});
  EXPECT_EQ(read_text(h.out.path() / "Tones.qob"), second) << "the first export did not replace it";
}

TEST(CreatePackageDialog, PasswordsAreSecretAndGoWithTheForm) {
  PackageHarness h;
  h.fill("hunter2");
  h.harness->frame();
  for (const auto& call : h.harness->painted().calls()) EXPECT_EQ(call.text.find("hunter2"), std::string::npos);
  // Shows that the form really held the password while the frame was painted, so its absence from
  // the painted text means something.
  auto request = build_package_request(h.form());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->password.view(), "hunter2");
}

TEST(CreatePackageDialog, AFailedTermsWriteIsIgnoredAndTheOldFileStaysWhole) {
  PackageHarness h;
  const fs::path terms = h.harness->world.folder.path() / "package-eula.txt";
  write_text(terms, "old terms");
  h.fill();
  h.form().eula_on = true;
  h.form().eula_text = "new terms";
  // The terms' bytes meet a full disk; the settings' writes go through.
  set_file_write_hook([](int fd, const void* data, std::size_t size) -> ssize_t {
    // Picks out the terms by the content of a whole write, so it relies on them arriving in one
    // piece. Other writes reach the real call, and -1 with errno set is how write() itself reports
    // a full disk.
    if (std::string_view(static_cast<const char*>(data), size) == "new terms") {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size);
  });
  remember_package_choices(h.form());
  // The hook is not tied to this test's objects and would go on catching writes in later tests if
  // it were left in place.
  set_file_write_hook(nullptr);
  EXPECT_EQ(settings_get("package_eula_on"), "1") << "the other choices are still stored";
  EXPECT_EQ(read_text(terms), "old terms");
  // The exact listing shows that the temporary file of the failed write has been removed as well.
  EXPECT_EQ(names_in(h.harness->world.folder.path()), (std::vector<std::string>{"package-eula.txt", "settings.txt"}));
}

}  // namespace
}  // namespace quobra
