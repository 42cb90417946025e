#pragma once
// What the browser's pointer does to the view, apart from painting: clicks on
// list rows, their check boxes and the select-all box, on folder-tree rows
// and expanders, and on breadcrumb crumbs. Viewing state changes at once;
// requests are appended as BrowserActions for the end of the frame. Main
// thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/browser_host.h"
#include "oxtel/state/browser_actions.h"
#include "toolkit/geometry.h"

namespace quobra {

// One frame's pointer report for a list row.
struct RowClick {
  bool primary = false;         // a completed primary click
  bool double_click = false;    // the toolkit's primary double click
  bool secondary = false;       // a secondary click or a long touch
  bool ctrl = false, shift = false;
  std::optional<toolkit::Vec2> pointer;
};

// A click on list row `node`: a double click whose first click was on this
// same row asks to activate it; a primary click selects (Ctrl adds, Shift
// ranges from the anchor); a secondary click selects an unselected row alone
// and asks for the context menu at the pointer. Returns true when the click
// should take the keyboard focus from the search field.
bool click_list_row(ArchiveView& view, NodeIndex node, const RowClick& click, std::vector<BrowserAction>& actions);

// The row's check box: toggles the row in the selection; anchor and cursor
// move there.
void click_row_check(ArchiveView& view, NodeIndex node);

// The select-all box is ticked when every shown row is selected.
bool select_all_ticked(const ArchiveView& view);
// Ticking asks to select all rows; unticking empties the selection at once.
void click_select_all(ArchiveView& view, std::vector<BrowserAction>& actions);

// The list area's empty text: "Nothing matches “{}”." with the trimmed search,
// or "This folder is empty.". A search too long for max_width is cut as a
// name is (fit_text_with_ellipsis), inside the quotes, so that the sentence
// keeps both ends; `measure` gives a text's width in points as drawn.
std::string empty_list_text(const ArchiveView& view, float max_width,
                            const std::function<float(std::string_view)>& measure);

// The trimmed search text; empty when no search is active.
std::string active_search(const ArchiveView& view);

// A click on a folder-tree row. While idle: the click sound, a request to
// open the folder, the folder unfolded, and a click on the current folder
// ends the search. A primary double click on any row but the root then
// flips the folder's unfolding (so it shows in the list, folded in the tree).
void click_tree_row(ArchiveView& view, NodeIndex node, bool clicked, bool double_click, bool busy,
                    BrowserHost& host, std::vector<BrowserAction>& actions);
void click_tree_expander(ArchiveView& view, NodeIndex node);

// A click on a crumb while idle: the click sound and a request to open its
// folder; on the current crumb during a search it ends the search at once.
void click_crumb(ArchiveView& view, NodeIndex node, bool busy, BrowserHost& host,
                 std::vector<BrowserAction>& actions);

}  // namespace quobra
