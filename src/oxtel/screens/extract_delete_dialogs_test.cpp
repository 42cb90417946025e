// The Extract-to and delete dialogs on the recording toolkit: what they show
// for a selection, when their confirming buttons act, and the colours of
// the delete button.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "i18n/language_guard_for_tests.h"
#include "i18n/translate.h"
#include "oxtel/screens/delete_dialog.h"
#include "oxtel/screens/dialog_frame.h"
#include "oxtel/screens/extract_to_dialog.h"
#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "textshape/text_shaper.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "window_kit/window_utilities.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using toolkit::PaintCall;
using toolkit::PaintKind;
using toolkit::Rect;
using toolkit::Vec2;

// Rows keep the order they are given in; fields not named here stay at their defaults.
Listing listing_of(std::initializer_list<std::tuple<const char*, bool, std::uint64_t>> rows) {
  Listing listing;
  for (auto [name, folder, size] : rows) {
    ListingRow row;
    row.name = name;
    row.is_folder = folder;
    row.size = size;
    listing.rows.push_back(row);
  }
  return listing;
}

// A missing path marks the test as failed but does not stop it: the caller goes on with node 0, so
// look at this failure before any later ones.
NodeIndex node_named(const ArchiveView& view, std::string_view path) {
  for (NodeIndex i = 0; i < view.nodes.size(); ++i)
    if (view.nodes[i].path == path) return i;
  ADD_FAILURE() << "no node " << path;
  return 0;
}

// Holds one archive of eleven files and drives a dialog frame by frame. A test sets with_view_,
// job_running_ and chosen_ before a frame, then reads the returned requests, the painter's calls
// and chooser_calls_. The folder is declared before the environment, so it is destroyed after it.
class ExtractDeleteDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Points the settings at the temporary folder and clears the skin variable, so the settings
    // and skin of the machine running the tests do not leak in.
    env_.set("QUOBRA_GUI_SETTINGS", (folder_.path() / "settings.txt").string());
    env_.unset("QUOBRA_GUI_SKIN");
    SOUNDS_ENABLED = 0;
    // A fatal failure here keeps the test body from running at all, so no test measures text
    // without fonts.
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx_.font_set()));
    Listing listing = listing_of({{"a.txt", false, 1500}, {"docs", true, 0}, {"photos", true, 0}});
    auto add_file = [&](std::string name, std::uint64_t size) {
      ListingRow row;
      row.name = std::move(name);
      row.size = size;
      listing.rows.push_back(std::move(row));
    };
    // Four files of 10 bytes and six of 20 make 40 and 120 bytes; with the 1500 of a.txt the
    // archive holds 1660. The expected summaries below rest on these numbers.
    for (int i = 0; i < 4; ++i) add_file(fmt::format("docs/{}.txt", i), 10);
    for (int i = 0; i < 6; ++i) add_file(fmt::format("photos/{}.jpg", i), 20);
    view_ = build_archive_view((folder_.path() / "a.qob").string(), std::nullopt, std::move(listing));
  }
  void TearDown() override { SOUNDS_ENABLED = 1; }

  // One frame of the dialog, the pointer at p; a click is a hover frame
  // followed by the clicking one, as a person moves there first.
  DialogRequests frame(Modal& modal, DialogKeys keys = {}, std::optional<Vec2> p = std::nullopt, bool click = false) {
    // The hover frame gets no keys and its requests are dropped, so a caller sees only what the
    // clicking frame asked for.
    if (click) frame(modal, {}, p, false);
    toolkit::PointerInput input;
    input.position = p;
    input.primary_click = click;
    ctx_.begin_frame(input);
    // Leaves only the latest frame's calls to search; after a click, the hover frame's texts are
    // gone.
    painter_.clear();
    DialogInputs in;
    in.screen = screen_;
    in.view = with_view_ ? &view_ : nullptr;
    in.keys = keys;
    in.job_running = job_running_;
    // Stands in for the system's folder chooser: it notes the title and starting folder, then
    // answers at once with chosen_. Left at its default, that answer counts as a cancelled choice.
    in.choose_folder = [this](std::string_view title, const std::string& start) {
      chooser_calls_.emplace_back(std::string(title), start);
      return chosen_;
    };
    // Fresh for each frame, so a request from an earlier frame cannot satisfy a later check. The
    // requests are only handed back, never carried out: a modal that asked to close can be used
    // again in the same test.
    DialogRequests requests;
    show_modal(ctx_, painter_, modal, in, requests);
    return requests;
  }
  DialogRequests click(Modal& modal, Vec2 p) { return frame(modal, {}, p, true); }
  // Needs the whole text of one paint call to match; painted_text_starting serves long texts of
  // which only the beginning is checked.
  bool painted_text(std::string_view text) const {
    return std::ranges::any_of(painter_.calls(),
                               [&](const PaintCall& c) { return c.kind == PaintKind::Text && c.text == text; });
  }
  bool painted_text_starting(std::string_view head) const {
    return std::ranges::any_of(painter_.calls(),
                               [&](const PaintCall& c) { return c.kind == PaintKind::Text && c.text.starts_with(head); });
  }
  // An empty next_modal means the dialog stays open, so closing has to be an explicit NoModal.
  static bool closed(const DialogRequests& r) { return r.next_modal && std::holds_alternative<NoModal>(*r.next_modal); }

  // The cards are centred on the 500 × 560 screen: Extract-to is 470 × 470
  // from (15, 45), the delete card 410 × 330 from (45, 115).
  static constexpr float kXLeft = 15, kXTop = 45, kXBottom = 515;
  // Works out to (355, 467) on the screen. These points are tied to screen_ and the card sizes; if
  // the layout moves, the clicks miss their buttons.
  static constexpr Vec2 kExtract{kXLeft + 340, kXBottom - 48};
  static constexpr Vec2 kBrowse{kXLeft + 396, kXTop + 162};
  // Three chips share 394 points with gaps of 8, so each starts about 139.3 after the one before.
  // The points fall at x = 105, 244.3 and 383.7, 60 points into each chip.
  static constexpr Vec2 kChip(int i) { return {kXLeft + 30 + i * (394.0f / 3 + 8) + 60, kXTop + 291}; }
  static constexpr Vec2 kDelete{45 + 300, 445 - 48};
  static constexpr Vec2 kDeleteCancel{45 + 110, 445 - 48};

  testing_support::TempFolder folder_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx_;
  toolkit::RecordingPainter painter_;
  Rect screen_{{0, 0}, {500, 560}};
  ArchiveView view_;
  bool with_view_ = true;
  bool job_running_ = false;
  ChooserAnswer chosen_;
  std::vector<std::pair<std::string, std::string>> chooser_calls_;
};

// The headline counts selected entries while the summary counts the files inside them: two folders
// read as "2 items" but as 4 + 6 = 10 files and 40 + 120 = 160 bytes. No selection stands for the
// whole archive.
TEST_F(ExtractDeleteDialogs, ExtractShowsWhatWillBeExtracted) {
  const NodeIndex a = node_named(view_, "a.txt"), docs = node_named(view_, "docs"),
                  photos = node_named(view_, "photos");
  struct Case {
    std::optional<std::vector<NodeIndex>> selection;
    std::string headline;
    std::string summary;
  };
  const Case cases[] = {
      {std::nullopt, "Extract the whole archive", "11 files  ·  " + format_size_short(1500 + 40 + 120)},
      {std::vector<NodeIndex>{a}, "Extract “a.txt”", "1 file  ·  " + format_size_short(1500)},
      {std::vector<NodeIndex>{docs, photos}, "Extract 2 items", "10 files  ·  " + format_size_short(160)},
  };
  for (const Case& c : cases) {
    Modal modal = ExtractToModal{"/out", c.selection, true, true, ExistsChoice::KeepBoth};
    frame(modal);
    EXPECT_TRUE(painted_text(c.headline)) << c.headline;
    EXPECT_TRUE(painted_text(c.summary)) << c.summary;
  }
}

// A name holding Cyrillic, Han and Arabic keeps its own order inside the
// headlines, which keep the interface's direction; the Arabic summary keeps
// "12 B" whole.
TEST_F(ExtractDeleteDialogs, HeadlinesAndSummaryKeepNamesAndValuesInTheirOwnOrder) {
  testing_support::LanguageGuard guard;
  ListingRow row;
  row.name = "Пакет 包 حزمة";
  row.size = 12;
  Listing listing;
  listing.rows.push_back(row);
  const ArchiveView view = build_archive_view((folder_.path() / "n.qob").string(), std::nullopt, std::move(listing));
  const std::vector<NodeIndex> one{node_named(view, row.name)};
  // Written in display order from left to right: the Cyrillic and Han parts as they are typed, the
  // four Arabic letters reversed.
  const std::u32string name = U"Пакет 包 ةمزح";
  // In these three languages the line itself must run left to right, even though the name ends in
  // Arabic.
  for (const LanguageIndex language : {LanguageIndex{0}, LanguageIndex{1}, LanguageIndex{2}}) {
    CURRENT_LANGUAGE = language;
    SCOPED_TRACE(language_code(language));
    for (const std::string& line : {extract_headline(view, one), delete_headline(view, one)}) {
      EXPECT_FALSE(is_right_to_left_line(line)) << line;
      EXPECT_NE(visual_order(line).find(name), std::u32string::npos) << line;
    }
  }
  CURRENT_LANGUAGE = 0;
  EXPECT_EQ(visual_order(extract_headline(view, one)), U"Extract “" + name + U"”");
  EXPECT_EQ(visual_order(delete_headline(view, one)), U"Delete “" + name + U"”?");
  CURRENT_LANGUAGE = 4;
  const std::string summary = extract_summary(extract_totals(view, one));
  EXPECT_TRUE(is_right_to_left_line(summary));
  // Searching the display order catches a number and unit that were swapped or pulled apart, which
  // the stored text would not show.
  EXPECT_NE(visual_order(summary).find(U"12 B"), std::u32string::npos) << summary;
}

// A blocked click must leave the dialog open as well as ask for nothing. Blanks include tabs and
// the no-break space, and they count only in deciding whether there is a destination: "  /tmp/out
// " is passed on with its spaces.
TEST_F(ExtractDeleteDialogs, ExtractActsOnlyWithADestinationAndNoJob) {
  struct Case {
    const char* name;
    const char* destination;
    bool job_running;
    bool extracts;
  };
  const Case cases[] = {
      {"a destination", "  /tmp/out ", false, true},
      {"blanks only", " \t\u00a0", false, false},
      {"nothing", "", false, false},
      {"a job runs", "/tmp/out", true, false},
  };
  for (const Case& c : cases) {
    job_running_ = c.job_running;
    Modal modal = ExtractToModal{c.destination, std::vector<NodeIndex>{1}, false, true, ExistsChoice::Skip};
    const DialogRequests r = click(modal, kExtract);
    EXPECT_EQ(r.extract_request.has_value(), c.extracts) << c.name;
    EXPECT_EQ(closed(r), c.extracts) << c.name;
    // The blocked cases have no request to look into; reading one would be undefined.
    if (!r.extract_request) continue;
    // The request is the dialog's five values, the destination as typed.
    EXPECT_EQ(r.extract_request->destination, c.destination);
    EXPECT_EQ(r.extract_request->selection, std::vector<NodeIndex>{1});
    EXPECT_FALSE(r.extract_request->keep_folders);
    EXPECT_TRUE(r.extract_request->show_files);
    EXPECT_EQ(r.extract_request->exists_choice, ExistsChoice::Skip);
  }
}

TEST_F(ExtractDeleteDialogs, ExtractClosesWithoutAskingOnCancelAndEscape) {
  Modal modal = ExtractToModal{"/out", std::nullopt, true, true, ExistsChoice::KeepBoth};
  // The Cancel button, at (145, 467), level with Extract.
  const DialogRequests cancel = click(modal, {kXLeft + 130, kXBottom - 48});
  EXPECT_TRUE(closed(cancel));
  EXPECT_FALSE(cancel.extract_request);
  const DialogRequests escape = frame(modal, {.escape = true});
  EXPECT_TRUE(closed(escape));
  EXPECT_FALSE(escape.extract_request);
  // Without an open archive nothing is drawn or asked, yet it still closes.
  with_view_ = false;
  // Clicks where the Extract button would be, to show that it is not merely unpainted but does
  // nothing either.
  EXPECT_FALSE(click(modal, kExtract).extract_request);
  EXPECT_FALSE(painted_text("EXTRACT"));
  EXPECT_TRUE(closed(frame(modal, {.escape = true})));
}

TEST_F(ExtractDeleteDialogs, ChipsAndLinkChangeTheChoices) {
  Modal modal = ExtractToModal{"/out", std::nullopt, true, true, ExistsChoice::KeepBoth};
  // Refers into the variant, so it sees what the clicks change; it holds as long as modal keeps
  // this alternative.
  auto& dialog = std::get<ExtractToModal>(modal);
  frame(modal);
  for (const char* label : {"Replace it", "Keep both", "Skip it"}) EXPECT_TRUE(painted_text(label)) << label;
  // Out of order on purpose of coverage: each click moves to a different chip from the one before,
  // so a click that did nothing would show.
  for (std::uint8_t i : {2, 0, 1}) {
    click(modal, kChip(i));
    EXPECT_EQ(dialog.exists_choice, kExistsChoiceChips[i]);
  }
  // The link puts the archive's own folder in the field.
  bool linked = false;
  for (const PaintCall& c : painter_.calls())
    if (c.kind == PaintKind::Text && c.text == "Next to the archive, without a new folder") {
      click(modal, c.rect.centre());
      linked = true;
    }
  ASSERT_TRUE(linked);
  // The archive's path is a.qob directly inside the temporary folder, so that folder is the
  // expected destination.
  EXPECT_EQ(dialog.destination, folder_.path().string());
}

TEST_F(ExtractDeleteDialogs, BrowseOpensInTheNearestFolderAndKeepsTheFieldOnCancel) {
  // Only "out" exists; "new/deeper" does not, so the chooser has to open two levels above the
  // typed path.
  fs::create_directories(folder_.path() / "out");
  Modal modal =
      ExtractToModal{(folder_.path() / "out/new/deeper").string(), std::nullopt, true, true, ExistsChoice::KeepBoth};
  auto& dialog = std::get<ExtractToModal>(modal);
  click(modal, kBrowse);
  ASSERT_EQ(chooser_calls_.size(), 1u);
  EXPECT_EQ(chooser_calls_[0].first, "Where should the files be extracted?");
  EXPECT_EQ(chooser_calls_[0].second, (folder_.path() / "out").string());
  EXPECT_EQ(dialog.destination, (folder_.path() / "out/new/deeper").string());  // cancelled
  chosen_ = "/media/disk";
  // A chosen folder replaces the field and reports no failure.
  EXPECT_FALSE(click(modal, kBrowse).chooser_failure);
  EXPECT_EQ(dialog.destination, "/media/disk");
  // No chooser at all: the reason goes to the toast and the dialog stays.
  chosen_ = std::unexpected(std::string("the desktop portal is not available: no bus"));
  // A failure differs from a cancelled choice only in carrying its reason; in both cases the field
  // keeps its last value, here the folder chosen just before.
  const DialogRequests failed = click(modal, kBrowse);
  EXPECT_EQ(failed.chooser_failure, "the desktop portal is not available: no bus");
  EXPECT_FALSE(failed.next_modal);
  EXPECT_EQ(dialog.destination, "/media/disk");

  struct Case {
    std::string destination;
    std::string start;
  };
  const std::string file = (folder_.path() / "a-file").string();
  // The temporary stream closes at the end of this statement, so the file exists before the
  // checks. A path to a file gives the folder holding it, an existing folder gives itself, and
  // blanks or a relative path with no existing part give an empty start.
  std::ofstream(file) << "x";
  for (const Case& c : {Case{folder_.path().string(), folder_.path().string()}, Case{file, folder_.path().string()},
                        Case{"   ", ""}, Case{"relative/nowhere", ""}})
    EXPECT_EQ(nearest_existing_folder(c.destination), c.start) << c.destination;
}

TEST_F(ExtractDeleteDialogs, DeleteNamesWhatGoes) {
  const NodeIndex a = node_named(view_, "a.txt"), docs = node_named(view_, "docs"),
                  photos = node_named(view_, "photos");
  Modal one = DeleteConfirmModal{{a}};
  frame(one);
  EXPECT_TRUE(painted_text("DELETE"));
  EXPECT_TRUE(painted_text("Delete “a.txt”?"));
  // The wording is checked on delete_paragraph itself; the last check of this test then makes sure
  // that the dialog paints it.
  EXPECT_TRUE(delete_paragraph(view_, {a}).starts_with("1 file (" + format_size_short(1500) + ") will be removed"));
  Modal two = DeleteConfirmModal{{docs, photos}};
  frame(two);
  EXPECT_TRUE(painted_text("Delete 2 items?"));
  EXPECT_TRUE(delete_paragraph(view_, {docs, photos}).starts_with("10 files ("));
  EXPECT_TRUE(painted_text_starting("10 files (")) << "the paragraph is painted";
}

// The same modal goes through all four steps. While a job runs, a click on Delete neither deletes
// nor closes; once the job is over, the same click does both. Escape and Cancel close without
// naming any nodes.
TEST_F(ExtractDeleteDialogs, OnlyTheDeleteButtonDeletesAndNotWhileAJobRuns) {
  Modal modal = DeleteConfirmModal{{1, 2}};
  job_running_ = true;
  DialogRequests r = click(modal, kDelete);
  EXPECT_FALSE(r.delete_nodes);
  EXPECT_FALSE(r.next_modal);
  job_running_ = false;
  r = click(modal, kDelete);
  // Stops the test here if there is no request, as the next line reads its value.
  ASSERT_TRUE(r.delete_nodes);
  EXPECT_EQ(*r.delete_nodes, (std::vector<NodeIndex>{1, 2}));
  EXPECT_TRUE(closed(r));
  const DialogRequests escape = frame(modal, {.escape = true});
  EXPECT_TRUE(closed(escape));
  EXPECT_FALSE(escape.delete_nodes);
  const DialogRequests cancel = click(modal, kDeleteCancel);
  EXPECT_TRUE(closed(cancel));
  EXPECT_FALSE(cancel.delete_nodes);
}

// Works on delete_colours directly, with a palette built by hand, so no dialog is painted and the
// current skin plays no part.
TEST_F(ExtractDeleteDialogs, DeleteLabelIsDarkOnALightButton) {
  skin::Palette p;
  // Makes the colours follow the palette's danger colour; the default skin ignores it, as the end
  // of this test shows.
  p.is_default = false;
  struct Case {
    const char* name;
    skin::Rgba8 danger;
    bool dark;
    toolkit::Rgba8 label;
  };
  const Case cases[] = {
      {"light danger on a light skin", {250, 200, 120, 255}, false, {8, 16, 32, 255}},
      {"deep danger on a dark skin", {200, 40, 60, 255}, true, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    p.danger = c.danger;
    p.dark = c.dark;
    const DeleteColours colours = delete_colours(p);
    EXPECT_EQ(colours.label, c.label) << c.name;
    EXPECT_EQ(colours.idle, (toolkit::Rgba8{c.danger.r, c.danger.g, c.danger.b, 255})) << c.name;
    EXPECT_EQ(colours.hovered, mixed_toward_white(colours.idle, 0.2f)) << c.name;
    // Only a dark skin lightens the title, by 30 percent toward white; on a light skin it is the
    // plain danger colour.
    EXPECT_EQ(colours.title, c.dark ? mixed_toward_white(colours.idle, 0.3f) : colours.idle) << c.name;
  }
  // Each channel moves a fifth of its way to 255: 100 + 0.2 × 155 = 131 and 0 + 0.2 × 255 = 51,
  // while 255 stays.
  EXPECT_EQ(mixed_toward_white({100, 0, 255, 255}, 0.2f), (toolkit::Rgba8{131, 51, 255, 255}));
  // The default skin keeps its own reds whatever its palette says.
  p.is_default = true;
  // The palette still holds the deep danger colour of the last case, (200, 40, 60), yet none of
  // the four results follows it.
  const DeleteColours fixed = delete_colours(p);
  EXPECT_EQ(fixed.idle, (toolkit::Rgba8{229, 75, 94, 255}));
  EXPECT_EQ(fixed.hovered, (toolkit::Rgba8{255, 128, 142, 255}));
  EXPECT_EQ(fixed.title, (toolkit::Rgba8{255, 154, 164, 255}));
  EXPECT_EQ(fixed.label, (toolkit::Rgba8{255, 255, 255, 255}));
}

}  // namespace
}  // namespace quobra
