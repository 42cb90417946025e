#pragma once
// The archive browser's rules that need no painting: the screen rectangle,
// the panes and list columns for a width, which breadcrumb crumbs and action
// buttons fit, which controls a running job disables, the header's summary,
// the status line, the SPACE SAVED gauge, the folder tree's visible rows and
// where the context menu opens. Plain functions of the view, main thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "toolkit/geometry.h"

namespace quobra {

// The screen the browser draws in: the central panel less 1 point on every
// side, unless the window is maximised. The browser's width W is therefore
// the window's width less 2 points in a normal window.
toolkit::Rect browser_screen_rect(const toolkit::Rect& panel, bool maximised);

// The header: the top 58 points of the screen, which move the window (a
// double click maximises it) under the header buttons at its right.
toolkit::Rect browser_header_band(const toolkit::Rect& screen);

// The three panes below the action bar, from top + 156 to bottom − 50.
struct BrowserPanes {
  toolkit::Rect folders;                // 220 wide up to W 1000, else 250
  toolkit::Rect list;
  std::optional<toolkit::Rect> details;  // only when W > 900 and switched on
};
BrowserPanes browser_panes(const toolkit::Rect& screen, bool show_details);

// The file list's columns for the list pane [x0, x1]. TYPE only when the
// pane is at least 620 wide; the name column takes its place otherwise.
struct ListColumns {
  bool wide = false;
  float name_left = 0, name_right = 0;
  float size_left = 0, size_right = 0;  // right-aligned at size_right (S)
  float type_left = 0, type_right = 0;  // T to T + 110, when wide
  float modified_left = 0, modified_right = 0;
};
ListColumns list_columns(float x0, float x1);

// Crumbs: the folder chain from the root to the current folder.
std::vector<NodeIndex> breadcrumb_nodes(const ArchiveView& view);
// The first of `count` crumbs shown in a bar `bar_width` wide: crumbs s to
// the last, each its label width (at most 220) plus 16 and 18, fit the bar
// less 40; the last crumb is always shown. Widths are asked for from the
// innermost crumb outwards and only until the bar is full, so a chain of
// thirty thousand folders lays out a handful of labels.
std::size_t first_shown_crumb(std::size_t count, const std::function<float(std::size_t)>& label_width,
                              float bar_width);

// How many action-bar buttons of these widths fit from `left`, 8 apart,
// without passing `limit` (right − 190); the rest are not drawn.
std::size_t action_buttons_fitting(float left, std::span<const float> widths, float limit);

// Which of the browser's controls are enabled, and the selection button's label.
struct BrowserControls {
  bool back = false, forward = false, up = false;
  bool extract_all = false, extract_selection = false, view = false, open = false, remove = false, test = false;
  bool open_archive = false, close_archive = false;
  bool details = true, destination = true;  // viewing controls: never disabled
  bool crumbs = false, tree = false;        // clicks act
  bool switch_program = false;
  std::string selection_label;  // "Extract…" or "Extract {}"
  std::vector<NodeIndex> targets;  // collect_selected_nodes
  std::optional<NodeIndex> single_file;
};
BrowserControls browser_controls(const ArchiveView& view, bool busy);

// The last component of the archive's path, invalid UTF-8 replaced; empty
// when the path does not end in a name.
std::string archive_title(std::string_view archive_path);

// "{} files  ·  {} folders  ·  {} → {}", " ({} %)" when the unpacked total is
// not 0, then "  ·  " and the method.
std::string archive_summary(const ArchiveView& view);

// "{} items" (or "1 item"), then "  ·  {} selected  ·  {size}" with a selection.
std::string status_text(const ArchiveView& view);

// The SPACE SAVED gauge: the archive's size as a share of the unpacked data.
struct SpaceSavedGauge {
  float ring_fraction = 0;  // min(ratio, 1)
  std::string percent;      // "{:.0}%" of min(ratio × 100, 999)
  std::string saved;        // unpacked − archive, 0 B when the archive is larger
  std::string sizes;        // "{} → {}"
  std::string method;       // with "  ·  XChaCha20" when encrypted
};
SpaceSavedGauge space_saved_gauge(const ArchiveView& view);

// One visible row of the folder tree.
struct TreeRow {
  NodeIndex node = 0;
  bool expander = false;  // a folder other than the root with a subfolder
  bool expanded = false;
};
// Depth first from the root through the opened folders, folders only, with
// an explicit stack (a chain of any depth never recurses).
std::vector<TreeRow> visible_tree_rows(const ArchiveView& view);
bool has_expander(const ArchiveView& view, NodeIndex node);

// The list's scroll offset that keeps the cursor row (32 points a row) in an
// area `area_height` high.
float scroll_revealing(std::size_t row, float list_scroll, float area_height);

// The first row and the number of rows to lay out for a scrolled area.
struct VisibleRange {
  std::size_t first = 0, count = 0;
};
VisibleRange visible_range(float scroll, float pitch, float area_height, std::size_t rows);

// The context menu's panel: 230 × (32 n + 12) with its corner at the click,
// flipped to the other side of the click on each axis where it would pass
// the screen's far edge less 8.
toolkit::Rect context_menu_rect(toolkit::Vec2 click, std::size_t items, const toolkit::Rect& screen);

// The folder "a-dest" opens: the remembered destination when it is a folder,
// else the archive's folder when it exists; none otherwise.
std::optional<std::string> destination_to_open(std::string_view archive_path,
                                               const std::optional<std::string>& remembered);

// Where an entry lies, for search results and the details: its path before
// the last '/', or "(top level)".
std::string entry_location(const TreeNode& node);

}  // namespace quobra
