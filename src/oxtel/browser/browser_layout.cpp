/*
 * Works out where the archive browser's parts go and what they say, without drawing anything or
 * changing the view. Rectangles, column edges and scroll offsets come from plain arithmetic on the
 * sizes passed in; button states, tree rows and texts are read from a const ArchiveView. Nothing
 * is kept between calls, so a result depends on its arguments, on the translation in use and, for
 * destination_to_open, on the file system. Node 0 is the root of the archive's tree throughout:
 * the breadcrumb walk ends there, the tree rows start there and the totals are read from it.
 */
#include "oxtel/browser/browser_layout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "oxtel/model/entry_texts.h"
#include "oxtel/state/extractor_app.h"
#include "util/display_text.h"
#include "util/path_parts.h"
#include "window_kit/window_utilities.h"

namespace quobra {

toolkit::Rect browser_screen_rect(const toolkit::Rect& panel, bool maximised) {
  if (maximised) return panel;
  return {{panel.min.x + 1, panel.min.y + 1}, {panel.max.x - 1, panel.max.y - 1}};
}

toolkit::Rect browser_header_band(const toolkit::Rect& screen) {
  return {screen.min, {screen.max.x, screen.min.y + 58}};
}

// Both width limits are strict: at exactly 1000 points the folder pane is still 220 wide, and at
// exactly 900 there is no details pane. The list takes what is left, with gaps of 12. On a 1118 by
// 718 screen at the origin with details, folders span x 16 to 266, the list 278 to 810 and details
// 822 to 1102, all from y 156 to 668.
BrowserPanes browser_panes(const toolkit::Rect& screen, bool show_details) {
  const float w = screen.width();
  const float top = screen.min.y + 156, bottom = screen.max.y - 50;
  BrowserPanes panes;
  const float folders_width = w > 1000 ? 250 : 220;
  panes.folders = {{screen.min.x + 16, top}, {screen.min.x + 16 + folders_width, bottom}};
  if (w > 900 && show_details) panes.details = toolkit::Rect{{screen.max.x - 296, top}, {screen.max.x - 16, bottom}};
  const float list_right = panes.details ? screen.max.x - 308 : screen.max.x - 16;
  panes.list = {{panes.folders.max.x + 12, top}, {list_right, bottom}};
  return panes;
}

// Columns are placed from the right edge inwards, so the name column absorbs changes in width. A
// list from 0 to 620 is just wide enough for the type column: modified starts at 466, type at 346,
// size ends at 328 and names run from 42 to 204. Below 620 the type edges keep their defaults, so
// check `wide` before using them.
ListColumns list_columns(float x0, float x1) {
  ListColumns c;
  const float m = x1 - 154;
  c.wide = x1 - x0 >= 620;
  float s;
  if (c.wide) {
    const float t = m - 120;
    s = t - 18;
    c.type_left = t;
    c.type_right = t + 110;
  } else {
    s = m - 18;
  }
  c.name_left = x0 + 42;
  c.name_right = s - 124;
  c.size_left = s - 96;
  c.size_right = s;
  c.modified_left = m;
  c.modified_right = m + 140;
  return c;
}

std::vector<NodeIndex> breadcrumb_nodes(const ArchiveView& view) {
  std::vector<NodeIndex> chain;
  NodeIndex node = view.current;
  chain.push_back(node);
  // Relies on each parent chain reaching node 0; at the root the chain is that one node.
  while (node != 0) {
    node = view.nodes[node].parent;
    chain.push_back(node);
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

std::size_t first_shown_crumb(std::size_t count, const std::function<float(std::size_t)>& label_width,
                              float bar_width) {
  if (count == 0) return 0;
  const float available = bar_width - 40;
  float total = 0;
  std::size_t first = count - 1;  // the innermost is always shown
  for (std::size_t i = count; i-- > 0;) {
    // Each crumb costs its label, capped at 220, plus 34 points. With three labels of 100 and a
    // bar of 300, 260 points are available: the last crumb takes 134, a second would make 268, so
    // only the last is shown.
    total += std::min(label_width(i), 220.0f) + 16 + 18;
    if (total > available) break;
    first = i;
  }
  return first;
}

std::size_t action_buttons_fitting(float left, std::span<const float> widths, float limit) {
  float x = left;
  std::size_t count = 0;
  for (float w : widths) {
    // The gap of 8 is added only after a button has fitted, so the last one needs no room behind
    // it: two widths of 100 from 0 fit a limit of 208 but not 207. Counting stops at the first
    // misfit, even if a later button is narrower.
    if (x + w > limit) break;
    x += w + 8;
    ++count;
  }
  return count;
}

BrowserControls browser_controls(const ArchiveView& view, bool busy) {
  BrowserControls c;
  const bool idle = !busy;
  c.targets = collect_selected_nodes(view);
  if (c.targets.size() == 1 && !view.nodes[c.targets.front()].is_folder) c.single_file = c.targets.front();
  c.back = idle && !view.back_stack.empty();
  c.forward = idle && !view.forward_stack.empty();
  // Up stays enabled at the root while a search text is set.
  c.up = idle && (view.current != 0 || !view.search_text.empty());
  c.extract_all = idle;
  c.extract_selection = idle && !c.targets.empty();
  c.view = idle && c.single_file.has_value();
  c.open = c.view;
  c.remove = c.extract_selection;
  c.test = idle;
  c.open_archive = idle;
  c.close_archive = idle;
  c.crumbs = idle;
  c.tree = idle;
  c.switch_program = idle;
  c.selection_label = c.targets.empty() ? tr("Extract\xE2\x80\xA6") : tr("Extract {}", c.targets.size());
  return c;
}

std::string archive_title(std::string_view archive_path) {
  const std::filesystem::path path{std::string(archive_path)};
  if (!path.has_filename()) return {};
  const std::string name = path.filename().string();
  if (name == "." || name == "..") return {};
  return terminal_safe_text(name);
}

namespace {

// A value set beside translated words: in a right-to-left language it is
// isolated, so that it keeps its own order ("7 KB → 3 KB (43 %)", "LZMA2")
// while the pieces follow each other from the right.
std::string beside_words(std::string_view words, std::string value) {
  return is_right_to_left_text(words) ? isolated_value(value) : value;
}

}  // namespace

std::string archive_summary(const ArchiveView& view) {
  const TreeNode& root = view.nodes[0];
  const std::uint64_t unpacked = root.size, packed = view.listing.archive_size;
  const std::string files = format_file_count(root.files);
  std::string sizes = fmt::format("{} \xE2\x86\x92 {}", format_size_short(unpacked), format_size_short(packed));
  // An archive whose entries total zero bytes gets no percentage, which avoids dividing by zero.
  if (unpacked != 0)
    sizes += fmt::format(" ({:.0f} %)", static_cast<double>(packed) * 100.0 / static_cast<double>(unpacked));
  return fmt::format("{}  \xC2\xB7  {}  \xC2\xB7  {}  \xC2\xB7  {}", files, format_folder_count(root.folders),
                     beside_words(files, std::move(sizes)), beside_words(files, describe_method(view.listing)));
}

std::string status_text(const ArchiveView& view) {
  std::string text = view.rows.size() == 1 ? tr("1 item") : tr("{} items", view.rows.size());
  if (!view.selection.empty()) {
    std::uint64_t bytes = 0;
    for (NodeIndex node : collect_selected_nodes(view)) bytes += view.nodes[node].size;
    text += fmt::format("  \xC2\xB7  {}  \xC2\xB7  {}", tr("{} selected", view.selection.size()),
                        beside_words(text, format_size_short(bytes)));
  }
  return text;
}

SpaceSavedGauge space_saved_gauge(const ArchiveView& view) {
  const std::uint64_t unpacked = view.nodes[0].size, packed = view.listing.archive_size;
  // An empty total counts as ratio 1: full ring, 100%. If 200 bytes became 300, the ring stays
  // full, the percentage reads 150% and the saving is 0, since the unsigned subtraction would
  // wrap.
  const double ratio = unpacked == 0 ? 1.0 : static_cast<double>(packed) / static_cast<double>(unpacked);
  SpaceSavedGauge g;
  g.ring_fraction = static_cast<float>(std::min(ratio, 1.0));
  g.percent = fmt::format("{:.0f}%", std::min(ratio * 100.0, 999.0));
  g.saved = format_size_short(unpacked > packed ? unpacked - packed : 0);
  g.sizes = fmt::format("{} \xE2\x86\x92 {}", format_size_short(unpacked), format_size_short(packed));
  g.method = describe_method(view.listing);
  if (view.listing.encrypted) g.method = fmt::format("{}  \xC2\xB7  XChaCha20", g.method);
  return g;
}

bool has_expander(const ArchiveView& view, NodeIndex node) {
  if (node == 0) return false;
  for (NodeIndex child : view.nodes[node].children)
    if (view.nodes[child].is_folder) return true;
  return false;
}

std::vector<TreeRow> visible_tree_rows(const ArchiveView& view) {
  std::vector<TreeRow> rows;
  std::vector<NodeIndex> stack{0};
  while (!stack.empty()) {
    const NodeIndex node = stack.back();
    stack.pop_back();
    const bool open = view.expanded.contains(node);
    rows.push_back({node, has_expander(view, node), open});
    if (!open) continue;
    const auto& children = view.nodes[node].children;
    // Children are pushed in reverse so that the first is popped first, and its open subtree is
    // listed before its next sibling.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (view.nodes[*it].is_folder) stack.push_back(*it);
  }
  return rows;
}

// Scrolls by the least amount that shows the whole 32-point row. Row 20 in an area of 320 at
// scroll 0 ends at 672, giving 352; a row already in full view leaves the scroll unchanged.
float scroll_revealing(std::size_t row, float list_scroll, float area_height) {
  const float top = 32.0f * static_cast<float>(row);
  if (top < list_scroll) return top;
  if (top + 32 > list_scroll + area_height) return top + 32 - area_height;
  return list_scroll;
}

VisibleRange visible_range(float scroll, float pitch, float area_height, std::size_t rows) {
  VisibleRange r;
  const float first = std::floor(std::max(scroll, 0.0f) / pitch);
  r.first = std::min(static_cast<std::size_t>(first), rows);
  // The two extra rows cover those cut off at the top and bottom edges. At scroll 100, pitch 32
  // and height 320, drawing starts at row 3 with up to 12 rows. Clamping `first` to `rows` keeps
  // the subtraction below from wrapping.
  const auto most = static_cast<std::size_t>(std::max(area_height, 0.0f) / pitch) + 2;
  r.count = std::min(most, rows - r.first);
  return r;
}

toolkit::Rect context_menu_rect(toolkit::Vec2 click, std::size_t items, const toolkit::Rect& screen) {
  const float w = 230, h = 32.0f * static_cast<float>(items) + 12;
  // Each axis flips on its own, keeping 8 points from the edge. Six items make a height of 204, so
  // a click at (1098, 698) on a 1118 by 718 screen puts the corner at (868, 494).
  const float x = click.x + w > screen.max.x - 8 ? click.x - w : click.x;
  const float y = click.y + h > screen.max.y - 8 ? click.y - h : click.y;
  return {{x, y}, {x + w, y + h}};
}

std::optional<std::string> destination_to_open(std::string_view archive_path,
                                               const std::optional<std::string>& remembered) {
  std::error_code error;
  // The error_code overload makes an unreadable or vanished folder count as no directory instead
  // of throwing, so the archive's own folder is tried next.
  if (remembered && !remembered->empty() && std::filesystem::is_directory(*remembered, error)) return *remembered;
  const std::filesystem::path folder = std::filesystem::path(std::string(archive_path)).parent_path();
  // A bare file name has an empty parent path, which means the current directory.
  const std::filesystem::path shown = folder.empty() ? std::filesystem::path(".") : folder;
  if (std::filesystem::is_directory(shown, error)) return shown.string();
  return std::nullopt;
}

std::string entry_location(const TreeNode& node) {
  // An entry listed at the top under its whole stored name (one extraction
  // refuses) lies there, whatever its name holds.
  const auto folder = path_before_last_slash(node.path);
  if (!folder || node.parent == 0) return fmt::format("({})", tr("top level"));
  return std::string(*folder);
}

}  // namespace quobra
