#pragma once
// What the DETAILS pane says and offers: a summary of several selected
// entries, one entry with its size, time, place, checksum, method and
// attributes, a folder with its content, or the archive itself when nothing
// is selected at the top level; then the buttons that fit. Built each frame
// from the view; the pane paints it. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "oxtel/kit/icon_kind.h"
#include "oxtel/model/archive_view.h"
#include "oxtel/state/browser_actions.h"

namespace quobra {

enum class DetailsSubject : std::uint8_t { Several, Archive, Folder, File };

// A caption (already translated, except CRC32 and FOLDER()) and its value.
struct DetailRow {
  std::string caption;
  std::string value;
  bool operator==(const DetailRow&) const = default;
};

// Where a button sits: the whole first row, its left or right half, or the
// second row's halves; Several's buttons are full width.
enum class DetailCell : std::uint8_t { FirstRow, FirstLeft, FirstRight, SecondLeft, SecondRight, FullUpper, FullLower };

struct DetailButton {
  std::string id;
  std::string label;
  IconKind icon{};
  bool primary = false;
  bool enabled = false;
  DetailCell cell{};
  BrowserAction action;
};

struct DetailsContent {
  DetailsSubject subject = DetailsSubject::Archive;
  NodeIndex node = 0;              // the entry described (Several: none)
  std::vector<NodeIndex> nodes;    // Several: the entries
  std::string title;               // the name, the archive's name, or "{} items selected"
  std::string kind_line;           // TYPE text or "Quobra archive"; empty for Several
  std::vector<DetailRow> rows;
  std::vector<DetailButton> buttons;
};

// The archive's entries can be deleted: a native archive (no foreign format).
bool archive_allows_deleting(const ArchiveView& view);

DetailsContent details_content(const ArchiveView& view, bool busy);

// How many detail rows are drawn from `first_top` when each takes 16 + its
// value's height + 10: a row starting below `limit` (the pane's bottom − 130)
// and every row after it are left out.
std::size_t detail_rows_drawn(float first_top, const std::vector<float>& value_heights, float limit);

// The lowest top a detail row may start at in a pane ending at pane_bottom:
// 130 points above it while buttons sit there, else what one row of a
// 16-point value needs above a 16-point margin (the archive has no buttons,
// so its last rows, ENCRYPTION among them, are kept at the default size).
float detail_rows_limit(float pane_bottom, bool has_buttons);

}  // namespace quobra
