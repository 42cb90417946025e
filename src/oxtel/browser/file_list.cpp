/*
 * Turns pointer input into edits made on the view at once and requests queued in the caller's
 * action list. The row handlers share anchor, cursor and last_click in the view, so one click sets
 * up what the next one means. Opening a folder is queued and view.current is not touched here, so
 * a handler can still compare it with the clicked node.
 */
#include "oxtel/browser/file_list.h"

#include "i18n/translate.h"
#include "util/unicode_trim.h"
#include "window_kit/label_painting.h"

namespace quobra {

bool click_list_row(ArchiveView& view, NodeIndex node, const RowClick& click, std::vector<BrowserAction>& actions) {
  // If the first click was on row A and the second lands on B, last_click is still A, so B is
  // merely selected below.
  if (click.double_click && view.last_click == node) {
    push_action(actions, ActivateAction{node});
    return false;
  }
  if (click.primary) {
    view.last_click = node;
    select_rows(view, node, click.ctrl, click.shift);
    return true;
  }
  if (click.secondary) {
    // A row already in the selection leaves it intact, so the menu can apply to several entries.
    if (!view.selection.contains(node)) {
      view.selection = {node};
      view.anchor = node;
      view.cursor = node;
    }
    if (click.pointer) push_action(actions, ContextMenuAction{click.pointer->x, click.pointer->y, node});
  }
  return false;
}

void click_row_check(ArchiveView& view, NodeIndex node) {
  // erase returns the number removed; zero means the row was not selected and gets inserted.
  if (!view.selection.erase(node)) view.selection.insert(node);
  view.anchor = node;
  view.cursor = node;
}

bool select_all_ticked(const ArchiveView& view) {
  // Compares counts, not members, so it relies on the selection holding shown rows alone. An empty
  // list is never ticked.
  return !view.rows.empty() && view.selection.size() == view.rows.size();
}

void click_select_all(ArchiveView& view, std::vector<BrowserAction>& actions) {
  if (select_all_ticked(view))
    view.selection.clear();
  else
    push_action(actions, SelectAllAction{});
}

std::string active_search(const ArchiveView& view) { return std::string(trim_unicode_space(view.search_text)); }

std::string empty_list_text(const ArchiveView& view, float max_width,
                            const std::function<float(std::string_view)>& measure) {
  const std::string search = active_search(view);
  if (search.empty()) return tr("This folder is empty.");
  auto sentence = [](std::string_view shown) { return tr("Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D.", shown); };
  // The search is cut as a name is, measured inside the sentence as drawn.
  const std::string fitted =
      fit_text_with_ellipsis(search, max_width, [&](std::string_view t) { return measure(sentence(t)); });
  return sentence(fitted);
}

namespace {

// Rows were built for the old search, so they are marked for rebuilding.
void end_search(ArchiveView& view) {
  view.search_text.clear();
  view.rows_dirty = true;
}

}  // namespace

void click_tree_row(ArchiveView& view, NodeIndex node, bool clicked, bool double_click, bool busy,
                    BrowserHost& host, std::vector<BrowserAction>& actions) {
  if (clicked && !busy) {
    host.play_sound(BrowserSound::Click);
    push_action(actions, OpenFolderAction{node});
    view.expanded.insert(node);
    if (node == view.current) end_search(view);
  }
  // Runs after the insertion above: an idle double click reported with its click unfolds, then
  // folds again. While busy, it simply flips the state.
  if (double_click && node != 0 && !view.expanded.erase(node)) view.expanded.insert(node);
}

void click_tree_expander(ArchiveView& view, NodeIndex node) {
  if (!view.expanded.erase(node)) view.expanded.insert(node);
}

void click_crumb(ArchiveView& view, NodeIndex node, bool busy, BrowserHost& host,
                 std::vector<BrowserAction>& actions) {
  if (busy) return;
  host.play_sound(BrowserSound::Click);
  push_action(actions, OpenFolderAction{node});
  // Tests the untrimmed text, so a search of spaces is cleared too, while an empty one causes no
  // rebuild.
  if (node == view.current && !view.search_text.empty()) end_search(view);
}

}  // namespace quobra
