/*
 * Builds a folder tree from an archive's flat listing, then tracks the current folder, history and
 * selection in it. Nodes sit in one vector and name each other by index, with the root at 0 and a
 * parent stored before its children. A build turns rows into nodes, adds totals upwards and then
 * sorts the child lists. Moves between folders share one function that resets the selection and
 * marks the rows dirty, while selection works on positions in view.rows. A rebuild carries state
 * over by path, because old indexes mean nothing in a new tree.
 */
#include "oxtel/model/archive_view.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <limits>

#include "job/entry_names.h"
#include "oxtel/model/name_case.h"
#include "settings/settings_file.h"
#include "util/path_parts.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

std::uint16_t child_depth(const TreeNode& parent) {
  // Depth stays at 65535 once reached instead of wrapping to 0.
  return parent.depth == std::numeric_limits<std::uint16_t>::max() ? parent.depth
                                                                   : static_cast<std::uint16_t>(parent.depth + 1);
}

// Splits at the last '/': (parent path, name); no '/' means the root.
std::pair<std::string_view, std::string_view> split_last(std::string_view path) {
  return {path_before_last_slash(path).value_or(std::string_view()), path_last_component(path)};
}

TreeNode make_root() {
  TreeNode root;
  root.is_folder = true;
  return root;
}

// An entry that extraction refuses (a ".." among its components, a NUL in
// a name) is never written anywhere: it stands at the top level under its
// whole stored name, so no folder of its path ("..", or "a" of
// "a/../../x") appears as if the entry lay there.
void add_refused_row(std::vector<TreeNode>& nodes, std::uint64_t i, const ListingRow& row) {
  // The node is not entered in the folder index, so no later row can be placed beneath it.
  TreeNode node;
  node.row = i;
  node.name = row.name;
  node.path = row.name;
  node.size = row.is_folder ? 0 : row.size;
  node.modified = row.modified;
  node.files = row.is_folder ? 0 : 1;
  node.depth = 1;
  node.is_folder = row.is_folder;
  nodes[0].children.push_back(nodes.size());
  nodes.push_back(std::move(node));
}

void add_rows(ArchiveView& view) {
  std::vector<TreeNode>& nodes = view.nodes;
  nodes.clear();
  // Room for the files and a share of implicit folders, so the node list
  // is rarely moved while it grows.
  nodes.reserve(view.listing.rows.size() + view.listing.rows.size() / 8 + 16);
  // The root must come first: index 0 stands for it throughout, and folder lookups start there.
  nodes.push_back(make_root());
  FolderIndex index;
  // Rows of one folder usually follow each other: their parent is found once.
  std::string_view last_parent_path;
  // An empty path paired with node 0 is the root, so leading rows such as "a.txt" need no lookup.
  NodeIndex last_parent = 0;
  for (std::uint64_t i = 0; i < view.listing.rows.size(); ++i) {
    const ListingRow& row = view.listing.rows[i];
    // Outer slashes are dropped so that "/docs/" and "docs" meet in one folder; a name of nothing
    // but slashes gets no node.
    std::string_view name = row.name;
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
    while (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty()) continue;
    if (!sanitize_entry_path(name)) {
      add_refused_row(nodes, i, row);
      continue;
    }
    if (row.is_folder) {
      // The folder may already exist because a file inside it was listed earlier; it then gains
      // its row and time here. If a folder is listed twice, the later row wins.
      const NodeIndex folder = ensure_folder_node(nodes, index, name);
      nodes[folder].row = i;
      nodes[folder].modified = row.modified;
      continue;
    }
    const auto [parent_path, leaf] = split_last(name);
    if (parent_path != last_parent_path) {
      last_parent = ensure_folder_node(nodes, index, parent_path);
      last_parent_path = parent_path;
    }
    const NodeIndex parent = last_parent;
    TreeNode file;
    file.row = i;
    file.name = std::string(leaf);
    file.path = name;
    file.parent = parent;
    file.size = row.size;
    file.modified = row.modified;
    file.files = 1;
    file.depth = child_depth(nodes[parent]);
    // The parent is reached by index, not by a kept reference, since push_back may move the nodes.
    // Files are not looked up first, so two rows of the same name become two nodes.
    const NodeIndex at = nodes.size();
    nodes.push_back(std::move(file));
    nodes[parent].children.push_back(at);
  }
}

void add_totals(std::vector<TreeNode>& nodes) {
  // Going backwards finishes a folder before its totals are passed on, as its children have higher
  // indexes. With docs at 1, docs/a at 2 and a 10-byte file at 3, the 10 moves to 2, then 1, then
  // the root, which has no parent and is left out of the loop.
  for (std::size_t i = nodes.size(); i-- > 1;) {
    const TreeNode& node = nodes[i];
    TreeNode& parent = nodes[node.parent];
    parent.size += node.size;
    parent.files += node.files;
    parent.folders += node.folders + (node.is_folder ? 1 : 0);
    // A folder without a row of its own takes the latest time found beneath it; a listed folder
    // keeps its stored time.
    if (!parent.row && node.modified > parent.modified) parent.modified = node.modified;
  }
}

void sort_children(std::vector<TreeNode>& nodes) {
  for (TreeNode& node : nodes) node.lower_name = unicode_lower(node.name);
  // Folders come before files. Names that differ only in case compare equal, and the stable sort
  // leaves them in listing order.
  auto before = [&nodes](NodeIndex a, NodeIndex b) {
    const TreeNode& x = nodes[a];
    const TreeNode& y = nodes[b];
    if (x.is_folder != y.is_folder) return x.is_folder;
    return x.lower_name < y.lower_name;
  };
  for (TreeNode& node : nodes)
    if (node.children.size() > 1) std::stable_sort(node.children.begin(), node.children.end(), before);
}

bool details_setting() {
  const auto value = settings_get("oxtel_details");
  // Details are on unless the setting is exactly "0", so a missing setting means on.
  return !(value && *value == "0");
}

std::optional<std::string_view> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  // This view points into the environment's own memory, so it must be used before the variable
  // changes; text that is not UTF-8 counts as unset.
  std::string_view text(value);
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

}  // namespace

// Walks the path one component at a time, finding or making each folder: "docs/a" gives docs under
// the root, then a under docs. The key joins parent and name, so folders called a in different
// places stay apart.
NodeIndex ensure_folder_node(std::vector<TreeNode>& nodes, FolderIndex& index, std::string_view path) {
  NodeIndex parent = 0;
  if (path.empty()) return parent;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    const std::string_view name = path.substr(start, end - start);
    // The size offered here is the index a new folder will get, which holds only because the push
    // below comes before any other.
    auto [found, inserted] = index.try_emplace(FolderKey{parent, name}, nodes.size());
    if (inserted) {
      TreeNode folder;
      folder.name = std::string(name);
      folder.path = path.substr(0, end);
      folder.parent = parent;
      folder.depth = child_depth(nodes[parent]);
      folder.is_folder = true;
      nodes.push_back(std::move(folder));
      nodes[parent].children.push_back(found->second);
    }
    parent = found->second;
    if (slash == std::string_view::npos) return parent;
    start = slash + 1;
  }
}

std::int64_t parse_time_shift(std::optional<std::string_view> minutes) {
  if (!minutes || minutes->empty()) return 0;
  std::string_view text = *minutes;
  bool negative = false;
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // After one optional sign only digits may follow: "+90" gives 5400 seconds, while "-" and "1.5"
  // give 0.
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return 0;
  std::uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  if (magnitude > limit) return 0;
  // The negation is done unsigned, where wrapping is defined, because a magnitude of 2^63 has no
  // positive signed form.
  const std::int64_t value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  // A shift too large to hold in seconds cannot be meant; no shift then.
  std::int64_t seconds = 0;
  if (__builtin_mul_overflow(value, std::int64_t{60}, &seconds)) return 0;
  return seconds;
}

ArchiveView build_archive_view(std::string archive_path, std::optional<SecretString> password, Listing listing) {
  ArchiveView view;
  view.archive_path = std::move(archive_path);
  view.password = std::move(password);
  view.listing = std::move(listing);
  // The order matters: totals need the complete node list. Sorting afterwards reorders child lists
  // but never the nodes, so indexes stay valid.
  add_rows(view);
  add_totals(view.nodes);
  sort_children(view.nodes);
  view.expanded.insert(0);
  // A lone top folder starts expanded along with the root, so its subfolders are reachable at
  // once.
  const auto& top = view.nodes[0].children;
  if (top.size() == 1 && view.nodes[top[0]].is_folder) view.expanded.insert(top[0]);
  view.show_details = details_setting();
  view.time_shift = parse_time_shift(environment_text("QUOBRA_GUI_TZ_MINUTES"));
  return view;
}

void rebuild_archive_view(ArchiveView& view, Listing listing) {
  auto first_folder_with_path = [](const ArchiveView& in, std::string_view path) -> std::optional<NodeIndex> {
    for (NodeIndex i = 0; i < in.nodes.size(); ++i)
      if (in.nodes[i].is_folder && in.nodes[i].path == path) return i;
    return std::nullopt;
  };
  // The password is cloned, not moved, so the old view stays whole until the new one replaces it.
  std::optional<SecretString> password;
  if (view.password) password = view.password->clone();
  ArchiveView fresh = build_archive_view(view.archive_path, std::move(password), std::move(listing));
  const std::string_view current_path = view.nodes[view.current].path;
  // If the current folder is gone from the new listing, the view returns to the root.
  fresh.current = first_folder_with_path(fresh, current_path).value_or(0);
  fresh.sort_column = view.sort_column;
  fresh.sort_ascending = view.sort_ascending;
  fresh.show_details = view.show_details;
  // One pass over the new folders answers every old path, so a large tree
  // with many opened folders costs no more than the build.
  std::unordered_map<std::string_view, NodeIndex> folders;
  for (NodeIndex i = 0; i < fresh.nodes.size(); ++i)
    if (fresh.nodes[i].is_folder) folders.emplace(fresh.nodes[i].path, i);
  for (NodeIndex old : view.expanded) {
    if (old >= view.nodes.size()) continue;
    if (auto found = folders.find(view.nodes[old].path); found != folders.end()) fresh.expanded.insert(found->second);
  }
  // This comes last because the lookups above still read paths from the old nodes. Selection,
  // cursor and history are not carried over, as they hold old indexes.
  view = std::move(fresh);
}

// Leaves the history to its callers, which must update the stacks while view.current still names
// the old folder.
void go_to_folder(ArchiveView& view, NodeIndex folder) {
  const NodeIndex previous = view.current;
  view.current = folder;
  view.search_text.clear();
  view.selection.clear();
  view.anchor.reset();
  view.cursor.reset();
  // On a move to the direct parent, the folder just left becomes cursor, selection and anchor.
  if (previous != folder && view.nodes[previous].parent == folder) {
    view.cursor = previous;
    view.selection.insert(previous);
    view.anchor = previous;
    view.reveal_cursor = true;
  }
  view.list_scroll = 0;
  view.rows_dirty = true;
  // Expands the ancestors up to the root but not the folder itself: for docs/a, docs and then 0.
  for (NodeIndex at = folder; at != 0;) {
    at = view.nodes[at].parent;
    view.expanded.insert(at);
  }
}

void enter_folder(ArchiveView& view, NodeIndex folder) {
  if (folder >= view.nodes.size() || folder == view.current || !view.nodes[folder].is_folder) return;
  view.back_stack.push_back(view.current);
  // A fresh move starts a new branch of history, so the forward steps no longer apply.
  view.forward_stack.clear();
  go_to_folder(view, folder);
}

void go_up(ArchiveView& view) {
  if (view.current == 0) return;
  view.back_stack.push_back(view.current);
  view.forward_stack.clear();
  go_to_folder(view, view.nodes[view.current].parent);
}

void go_back(ArchiveView& view) {
  if (view.back_stack.empty()) return;
  const NodeIndex target = view.back_stack.back();
  view.back_stack.pop_back();
  // Back and forward mirror each other: the folder being left goes on the opposite stack, so the
  // other call returns to it.
  view.forward_stack.push_back(view.current);
  go_to_folder(view, target);
}

void go_forward(ArchiveView& view) {
  if (view.forward_stack.empty()) return;
  const NodeIndex target = view.forward_stack.back();
  view.forward_stack.pop_back();
  view.back_stack.push_back(view.current);
  go_to_folder(view, target);
}

std::vector<NodeIndex> collect_selected_nodes(const ArchiveView& view) {
  std::vector<NodeIndex> chosen;
  // Going through the rows gives the result in list order and drops selected nodes that are not
  // listed. The cursor stands in only when nothing else was chosen.
  for (NodeIndex row : view.rows)
    if (view.selection.contains(row)) chosen.push_back(row);
  if (chosen.empty() && list_contains_id(view.cursor, view.rows)) chosen.push_back(*view.cursor);
  return chosen;
}

bool list_contains_id(std::optional<NodeIndex> id, const std::vector<NodeIndex>& rows) {
  return id && std::ranges::find(rows, *id) != rows.end();
}

void select_rows(ArchiveView& view, NodeIndex node, bool additive, bool range) {
  if (range) {
    if (!view.rows.empty()) {
      // An id that is not in the rows counts as position 0, so a range from a missing anchor
      // starts at the top.
      auto position = [&view](NodeIndex id) -> std::size_t {
        auto found = std::ranges::find(view.rows, id);
        return found == view.rows.end() ? 0 : static_cast<std::size_t>(found - view.rows.begin());
      };
      const std::size_t from = position(view.anchor.value_or(node));
      const std::size_t to = position(node);
      if (!additive) view.selection.clear();
      // The anchor is left alone, so the next range pivots on the same row: with rows 5, 7, 9 and
      // anchor 5, a range to 9 takes all three, and a following one to 7 shrinks to 5 and 7.
      for (std::size_t i = std::min(from, to); i <= std::max(from, to); ++i) view.selection.insert(view.rows[i]);
    }
  } else if (additive) {
    // Toggles the node: erase returns 0 when it was not selected, and then it is inserted.
    if (!view.selection.erase(node)) view.selection.insert(node);
    view.anchor = node;
  } else {
    view.selection.clear();
    view.selection.insert(node);
    view.anchor = node;
  }
  view.cursor = node;
}

void move_list_cursor(ArchiveView& view, std::int64_t step, bool extend) {
  if (view.rows.empty()) return;
  const auto last = static_cast<std::int64_t>(view.rows.size() - 1);
  // Without a cursor among the rows, any step lands on the first row. With five rows, the cursor
  // at 1 and a step of 1000000, the step is held to 5, the sum is 6 and the target 4.
  std::int64_t target = 0;
  if (view.cursor) {
    auto found = std::ranges::find(view.rows, *view.cursor);
    if (found != view.rows.end()) {
      const std::int64_t at = found - view.rows.begin();
      // Saturating: Home and End pass steps of a million either way.
      target = std::clamp(at + std::clamp<std::int64_t>(step, -last - 1, last + 1), std::int64_t{0}, last);
    }
  }
  select_rows(view, view.rows[static_cast<std::size_t>(target)], false, extend);
  view.reveal_cursor = true;
}

void clear_selection(ArchiveView& view) { view.selection.clear(); }

EntrySelection collect_entry_names(const ArchiveView& view, const std::vector<NodeIndex>& nodes) {
  EntrySelection selection;
  // An explicit stack walks the subtrees, so deep nesting does not deepen the call stack.
  std::vector<NodeIndex> stack;
  for (NodeIndex node : nodes)
    if (node < view.nodes.size()) stack.push_back(node);
  while (!stack.empty()) {
    const TreeNode& node = view.nodes[stack.back()];
    stack.pop_back();
    // Names come from the listing, not from node paths, which have lost their outer slashes. A
    // folder without a row adds no name itself, but its children are still visited.
    if (node.row && *node.row < view.listing.rows.size()) selection.names.insert(view.listing.rows[*node.row].name);
    stack.insert(stack.end(), node.children.begin(), node.children.end());
  }
  return selection;
}

}  // namespace quobra
