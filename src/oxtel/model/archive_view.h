#pragma once
// The open archive as the browser shows it: the listing turned into a folder
// tree of TreeNodes, and what the browser remembers between frames (folder
// shown, history, search, rows, selection, cursor, opened folders). Entries
// are referred to by node index everywhere; node 0 is the root and every
// node's parent has a smaller index. Owned by the window; main thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foreign/foreign_extract.h"
#include "oxtel/model/listing.h"
#include "util/secret_string.h"

namespace quobra {

using NodeIndex = std::uint64_t;

struct TreeNode {
  std::optional<std::uint64_t> row;  // the listing row; none for the root and implicit folders
  std::string name;                  // last path component as stored
  // Components joined by '/', no leading or trailing '/'. Points into the
  // name of a row of the view's listing, so a deep tree costs no more memory
  // than its names; valid while the view holds that listing.
  std::string_view path;
  std::string lower_name;            // `name` lower-cased once, for order and search
  std::vector<NodeIndex> children;   // sorted: folders first, then by lower-cased name
  NodeIndex parent = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  std::uint32_t files = 0;
  std::uint32_t folders = 0;
  std::uint16_t depth = 0;
  bool is_folder = false;
};

enum class SortColumn : std::uint8_t { Name = 0, Size = 1, Type = 2, Modified = 3 };

using NodeSet = std::unordered_set<NodeIndex>;

struct ArchiveView {
  std::string archive_path;
  std::optional<SecretString> password;
  Listing listing;
  std::vector<TreeNode> nodes;
  NodeIndex current = 0;
  std::vector<NodeIndex> back_stack;
  std::vector<NodeIndex> forward_stack;
  std::string search_text;
  std::vector<NodeIndex> rows;
  bool rows_dirty = true;
  SortColumn sort_column = SortColumn::Name;
  bool sort_ascending = true;
  NodeSet selection;
  std::optional<NodeIndex> anchor;
  std::optional<NodeIndex> cursor;
  std::optional<NodeIndex> last_click;
  bool reveal_cursor = false;
  NodeSet expanded;
  float list_scroll = 0;
  float tree_scroll = 0;
  bool show_details = true;
  std::int64_t time_shift = 0;
};

// (parent folder, component name) -> folder node, used while building.
// Looking folders up a component at a time keeps a name of tens of thousands
// of levels linear in its length.
struct FolderKey {
  NodeIndex parent;
  std::string_view name;
  bool operator==(const FolderKey&) const = default;
};
struct FolderKeyHash {
  std::size_t operator()(const FolderKey& key) const noexcept {
    return std::hash<std::string_view>{}(key.name) ^ (std::hash<NodeIndex>{}(key.parent) * 0x9E3779B97F4A7C15ull);
  }
};
using FolderIndex = std::unordered_map<FolderKey, NodeIndex, FolderKeyHash>;

// The tree of a listing with every viewing state fresh. Never fails: empty
// names are skipped, duplicate files become separate nodes, missing folders
// are created. Reads the setting oxtel_details and QUOBRA_GUI_TZ_MINUTES.
ArchiveView build_archive_view(std::string archive_path, std::optional<SecretString> password, Listing listing);

// After a delete: the view of the new listing, keeping the folder shown (or
// the root when it is gone), the opened folders that still exist, the sort and
// the details switch.
void rebuild_archive_view(ArchiveView& view, Listing listing);

// The folder node of `path`, creating it and every missing ancestor top down,
// without recursion. `path` must outlive the nodes (a listing row's name).
NodeIndex ensure_folder_node(std::vector<TreeNode>& nodes, FolderIndex& index, std::string_view path);

// The minutes of QUOBRA_GUI_TZ_MINUTES as seconds: an optional sign and
// digits only, else 0.
std::int64_t parse_time_shift(std::optional<std::string_view> minutes);

// Navigation; each ends in go_to_folder.
void enter_folder(ArchiveView& view, NodeIndex folder);
void go_up(ArchiveView& view);
void go_back(ArchiveView& view);
void go_forward(ArchiveView& view);
void go_to_folder(ArchiveView& view, NodeIndex folder);

// The nodes an action applies to: the selected rows in row order, else the
// cursor's node when it is one of the rows, else none.
std::vector<NodeIndex> collect_selected_nodes(const ArchiveView& view);

bool list_contains_id(std::optional<NodeIndex> id, const std::vector<NodeIndex>& rows);

// A click on a list row: Shift (range) from the anchor, Ctrl (additive)
// toggles, plain replaces; the cursor lands on the node.
void select_rows(ArchiveView& view, NodeIndex node, bool additive, bool range);

// Moves the cursor by `step` rows (clamped; the first row when there is no
// visible cursor) and selects there, as a range from the anchor when extending.
void move_list_cursor(ArchiveView& view, std::int64_t step, bool extend);

void clear_selection(ArchiveView& view);

// The listed names of the nodes and of everything below them (an implicit
// folder gives only what lies below it). Nodes outside the tree are skipped.
EntrySelection collect_entry_names(const ArchiveView& view, const std::vector<NodeIndex>& nodes);

}  // namespace quobra
