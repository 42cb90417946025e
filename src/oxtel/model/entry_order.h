#pragma once
// The rows of the browser's file list: the current folder's content or,
// while a search is active, every entry of the archive whose name contains
// the query, in the order of the chosen column. Main thread, at most once a
// frame, and only when the rows are marked dirty.

#include <string>
#include <string_view>

#include "oxtel/model/archive_view.h"

namespace quobra {

// Whether node a sorts before node b: folders first whatever the direction,
// then by the column (reversed when descending). Used with a stable sort.
bool compare_entries(const std::vector<TreeNode>& nodes, SortColumn column, bool ascending, NodeIndex a,
                     NodeIndex b);

// Rebuilds `rows` when `rows_dirty` is set and drops from the selection every
// node that is no longer a row.
void refresh_search_results(ArchiveView& view);

// A header click: the same column flips the direction; another one becomes
// the sort column, ascending for Name and Type, descending (largest, newest
// first) for Size and Modified.
void change_sort(ArchiveView& view, SortColumn column);

// The extension after the last '.' of the last component, ASCII lower-cased;
// empty when there is no dot or it is the component's first or last byte.
std::string file_extension_lower(std::string_view name);

}  // namespace quobra
