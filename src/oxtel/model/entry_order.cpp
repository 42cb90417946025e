/*
 * Turns the view's state (current folder, search text, sort column and direction) into an ordered
 * list of node indices. change_sort only alters that state and marks the rows dirty; the next
 * refresh_search_results gathers the nodes, sorts them and trims the selection to match. Size,
 * Modified and Name are compared straight from the nodes, while Type gets keys prepared up front.
 * compare_entries answers for a single pair in the same order, so a change to the Type order has
 * to be made both there and in sort_rows.
 */
#include "oxtel/model/entry_order.h"

#include <algorithm>

#include "oxtel/model/name_case.h"
#include "util/path_parts.h"
#include "util/unicode_trim.h"

namespace quobra {

namespace {

// Compared with the column's keys only; folders-first and the direction are
// the caller's.
int compare_by_column(const TreeNode& x, const TreeNode& y, SortColumn column, std::string_view x_ext,
                      std::string_view y_ext) {
  switch (column) {
    // Equal sizes or times give 0 without looking at the names, so the stable sort leaves such
    // rows in the order they came in.
    case SortColumn::Size:
      return x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
    case SortColumn::Modified:
      return x.modified < y.modified ? -1 : (x.modified > y.modified ? 1 : 0);
    case SortColumn::Type:
      // Files with the same extension are ordered by name.
      if (int c = x_ext.compare(y_ext); c != 0) return c;
      [[fallthrough]];
    case SortColumn::Name:
      break;
  }
  return x.lower_name.compare(y.lower_name);
}

// The first 16 bytes of a text as two big-endian words: comparing them as
// numbers orders like comparing the bytes, and only equal prefixes need the
// texts themselves.
std::pair<std::uint64_t, std::uint64_t> prefix_words(std::string_view text) {
  std::uint64_t words[2] = {0, 0};
  // Byte 0 lands in the top 8 bits of the first word and byte 8 in the top of the second: "ab"
  // gives 0x6162000000000000 and 0. The cast to unsigned char keeps bytes from 0x80 up from being
  // sign-extended over their neighbours.
  for (std::size_t i = 0; i < 16 && i < text.size(); ++i)
    words[i / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[i])) << (8 * (7 - i % 8));
  return {words[0], words[1]};
}

// One row with its Type keys side by side, worked out once per sort: the
// extension texts would otherwise be rebuilt in every comparison.
struct SortKey {
  std::uint64_t name0, name1;  // lower-cased name prefix
  std::uint64_t number;        // extension prefix
  // An index rather than a view, because the vector of texts is still growing while the keys are
  // built.
  std::uint32_t extension;     // Type: index into the extension texts
  bool folder;
  NodeIndex node;
};

void sort_rows(const ArchiveView& view, std::vector<NodeIndex>& rows) {
  const auto& nodes = view.nodes;
  const SortColumn column = view.sort_column;
  const bool ascending = view.sort_ascending;
  if (column != SortColumn::Type) {
    // The node's own fields are the keys; nothing to prepare.
    std::stable_sort(rows.begin(), rows.end(), [&](NodeIndex a, NodeIndex b) {
      const TreeNode& x = nodes[a];
      const TreeNode& y = nodes[b];
      if (x.is_folder != y.is_folder) return x.is_folder;
      const int c = compare_by_column(x, y, column, {}, {});
      // Descending tests c > 0 instead of negating the ascending answer: equal rows must compare
      // false both ways, or the sort would lose its strict ordering.
      return ascending ? c < 0 : c > 0;
    });
    return;
  }
  std::vector<std::string> extensions;
  std::vector<SortKey> keys;
  keys.reserve(rows.size());
  for (NodeIndex row : rows) {
    const TreeNode& node = nodes[row];
    const auto [name0, name1] = prefix_words(node.lower_name);
    SortKey key{name0, name1, 0, 0, node.is_folder, row};
    key.extension = static_cast<std::uint32_t>(extensions.size());
    extensions.push_back(file_extension_lower(node.name));
    key.number = prefix_words(extensions.back()).first;
    keys.push_back(key);
  }
  // Goes from cheap to costly: 8 bytes of extension, the whole extension, 16 bytes of name, the
  // whole name. "jpeg" and "jpg" already differ in the first number, at the third byte.
  auto by_column = [&](const SortKey& x, const SortKey& y) -> int {
    if (x.number != y.number) return x.number < y.number ? -1 : 1;
    if (int c = extensions[x.extension].compare(extensions[y.extension]); c != 0) return c;
    if (x.name0 != y.name0) return x.name0 < y.name0 ? -1 : 1;
    if (x.name1 != y.name1) return x.name1 < y.name1 ? -1 : 1;
    return nodes[x.node].lower_name.compare(nodes[y.node].lower_name);
  };
  std::stable_sort(keys.begin(), keys.end(), [&](const SortKey& x, const SortKey& y) {
    if (x.folder != y.folder) return x.folder;
    const int c = by_column(x, y);
    return ascending ? c < 0 : c > 0;
  });
  // There is one key per row, so writing the nodes back by position replaces the whole list.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keys[i].node;
}

}  // namespace

bool compare_entries(const std::vector<TreeNode>& nodes, SortColumn column, bool ascending, NodeIndex a,
                     NodeIndex b) {
  const TreeNode& x = nodes[a];
  const TreeNode& y = nodes[b];
  if (x.is_folder != y.is_folder) return x.is_folder;
  std::string x_ext, y_ext;
  if (column == SortColumn::Type) {
    x_ext = file_extension_lower(x.name);
    y_ext = file_extension_lower(y.name);
  }
  const int c = compare_by_column(x, y, column, x_ext, y_ext);
  return ascending ? c < 0 : c > 0;
}

void refresh_search_results(ArchiveView& view) {
  if (!view.rows_dirty) return;
  view.rows_dirty = false;
  const std::string query = unicode_lower(trim_unicode_space(view.search_text));
  std::vector<NodeIndex> rows;
  if (!query.empty()) {
    // Node 0 is never a match. A search runs over the whole archive, whatever the current folder
    // is.
    for (NodeIndex i = 1; i < view.nodes.size(); ++i)
      if (view.nodes[i].lower_name.find(query) != std::string::npos) rows.push_back(i);
  } else {
    // A copy, so that sorting the rows leaves the tree's own child order alone.
    rows = view.nodes[view.current].children;
  }
  sort_rows(view, rows);
  view.rows = std::move(rows);
  if (view.selection.empty()) return;
  NodeSet kept;
  for (NodeIndex row : view.rows)
    if (view.selection.contains(row)) kept.insert(row);
  view.selection = std::move(kept);
}

void change_sort(ArchiveView& view, SortColumn column) {
  if (view.sort_column == column) {
    view.sort_ascending = !view.sort_ascending;
  } else {
    view.sort_column = column;
    // A first click on Size sorts descending, and a second one, now on the same column, ascending.
    view.sort_ascending = column == SortColumn::Name || column == SortColumn::Type;
  }
  view.rows_dirty = true;
}

std::string file_extension_lower(std::string_view name) {
  const std::string_view last = path_last_component(name);
  const auto dot = last.rfind('.');
  // "x.tar.gz" gives "gz", while ".profile" and "name." give an empty text.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return {};
  std::string extension(last.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return extension;
}

}  // namespace quobra
