/*
 * Orders the rows of an archive view and rebuilds them when they are marked dirty. change_sort
 * merely records the column and direction and sets the mark; the next refresh_search_results
 * gathers the rows, sorts them and trims the selection to match. The list sort and the single-pair
 * compare_entries share one column comparison but repeat the folder and direction rules, so a
 * change to those rules has to be made in each place.
 */
#include "oxtel/entry_order.h"

#include <algorithm>

#include "oxtel/name_case.h"
#include "util/unicode_trim.h"

namespace quobra {

namespace {

// Compared with the column's keys only; folders-first and the direction are
// the caller's.
int compare_by_column(const TreeNode& x, const TreeNode& y, SortColumn column, std::string_view x_ext,
                      std::string_view y_ext) {
  // Equal sizes or times give 0 with no look at the name, while equal extensions fall through to
  // the name comparison.
  switch (column) {
    case SortColumn::Size:
      return x.size < y.size ? -1 : (x.size > y.size ? 1 : 0);
    case SortColumn::Modified:
      return x.modified < y.modified ? -1 : (x.modified > y.modified ? 1 : 0);
    case SortColumn::Type:
      if (int c = x_ext.compare(y_ext); c != 0) return c;
      [[fallthrough]];
    case SortColumn::Name:
      break;
  }
  return x.lower_name.compare(y.lower_name);
}

// Extensions are worked out once per sort, not once per comparison.
void sort_rows(const ArchiveView& view, std::vector<NodeIndex>& rows) {
  const auto& nodes = view.nodes;
  const SortColumn column = view.sort_column;
  const bool ascending = view.sort_ascending;
  if (column != SortColumn::Type) {
    // Folders lead in both directions, because that test ignores the direction. Descending asks
    // for c > 0 rather than negating the ascending answer: negation would put two equal rows each
    // before the other, which std::stable_sort does not allow. Rows that tie keep their incoming
    // order.
    std::stable_sort(rows.begin(), rows.end(), [&](NodeIndex a, NodeIndex b) {
      const TreeNode& x = nodes[a];
      const TreeNode& y = nodes[b];
      if (x.is_folder != y.is_folder) return x.is_folder;
      const int c = compare_by_column(x, y, column, {}, {});
      return ascending ? c < 0 : c > 0;
    });
    return;
  }
  // Pairs a node with its extension so the two move together during the sort; the nodes are copied
  // back into rows afterwards.
  struct Keyed {
    NodeIndex node;
    std::string extension;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (NodeIndex row : rows) keyed.push_back({row, file_extension_lower(nodes[row].name)});
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    const TreeNode& x = nodes[a.node];
    const TreeNode& y = nodes[b.node];
    if (x.is_folder != y.is_folder) return x.is_folder;
    const int c = compare_by_column(x, y, column, a.extension, b.extension);
    return ascending ? c < 0 : c > 0;
  });
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = keyed[i].node;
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
  // The query is lowered to match lower_name. One made of spaces alone becomes empty and shows the
  // current folder's children.
  const std::string query = unicode_lower(trim_unicode_space(view.search_text));
  std::vector<NodeIndex> rows;
  if (!query.empty()) {
    // A search covers the whole archive, not just the current folder. Counting from 1 keeps node 0
    // out of the results.
    for (NodeIndex i = 1; i < view.nodes.size(); ++i)
      if (view.nodes[i].lower_name.find(query) != std::string::npos) rows.push_back(i);
  } else {
    rows = view.nodes[view.current].children;
  }
  sort_rows(view, rows);
  view.rows = std::move(rows);
  if (view.selection.empty()) return;
  // Rows that dropped out of the list lose their selection, so nothing stays selected out of
  // sight.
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
    // A newly chosen name or type column starts ascending; size and modified start with the
    // largest value first.
    view.sort_ascending = column == SortColumn::Name || column == SortColumn::Type;
  }
  view.rows_dirty = true;
}

std::string file_extension_lower(std::string_view name) {
  const auto slash = name.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const auto dot = last.rfind('.');
  // "README", ".bashrc" and "name." have no extension, while "a/b.tar.GZ" gives "gz". Cutting at
  // the slash first keeps the dot in "v1.2/readme" from counting.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return {};
  std::string extension(last.substr(dot + 1));
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return extension;
}

}  // namespace quobra
