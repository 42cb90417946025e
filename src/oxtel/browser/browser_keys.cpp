#include "oxtel/browser/browser_keys.h"

#include <algorithm>
#include <optional>

namespace quobra {

bool KeyFrame::pressed_key(toolkit::Key key) const {
  return std::find(pressed.begin(), pressed.end(), key) != pressed.end();
}

KeyFrame key_frame_of(const std::vector<toolkit::KeyPress>& presses) {
  KeyFrame frame;
  for (const toolkit::KeyPress& press : presses) {
    frame.pressed.push_back(press.key);
    frame.with_command |= press.modifiers.command();
    frame.with_shift |= press.modifiers.shift;
    frame.with_alt |= press.modifiers.alt;
  }
  return frame;
}

namespace {

// How far a key moves the list's cursor; none for other keys and Alt+Up,
// which goes up a folder instead.
std::optional<int> cursor_step(toolkit::Key key, bool with_alt) {
  using K = toolkit::Key;
  switch (key) {
    case K::Down: return 1;
    case K::Up: return with_alt ? std::nullopt : std::optional<int>(-1);
    case K::PageDown: return 12;
    case K::PageUp: return -12;
    case K::Home: return -1000000;
    case K::End: return 1000000;
    default: return std::nullopt;
  }
}

}  // namespace

KeyboardStep keyboard_step(const KeyboardConditions& c) {
  if (c.job_running) return KeyboardStep::None;
  if (c.viewer_open) return KeyboardStep::Viewer;
  if (!c.dialog_open && !c.context_menu_open && !c.language_menu_open && !c.skin_menu_open && c.archive_open)
    return KeyboardStep::Browser;
  return KeyboardStep::None;
}

void handle_browser_keys(ArchiveView& view, const KeyFrame& keys, bool widget_focused,
                         std::vector<BrowserAction>& actions, KeyRequests& requests) {
  using K = toolkit::Key;
  // Every press acts, in the order pressed: quick typing or key repeat can
  // put several presses in one frame. A press that opens another folder or a
  // dialog ends the frame's keys, since those after it were meant for what
  // it opens.
  bool in_search_field = widget_focused;
  for (K key : keys.pressed) {
    if (keys.with_command && key == K::F) requests.focus_search = true;
    if (in_search_field) {
      // Only Escape and Down leave the search field for the list. After
      // Down the rows stay, and the presses after it in this frame are the
      // list's (Down then F3 views the first result however quickly they
      // came); after Escape the rows change, as a new folder's would.
      if (key == K::Escape) {
        view.search_text.clear();
        view.rows_dirty = true;
        requests.focus_file_list = true;
      } else if (key == K::Down) {
        requests.focus_file_list = true;
        move_list_cursor(view, 1, false);
        in_search_field = false;
      }
      continue;
    }
    if (const std::optional<int> step = cursor_step(key, keys.with_alt)) {
      move_list_cursor(view, *step, keys.with_shift);
      continue;
    }
    const std::size_t actions_before = actions.size();
    switch (key) {
      case K::A:
        if (keys.with_command) push_action(actions, SelectAllAction{});
        continue;
      case K::Enter:
        if (list_contains_id(view.cursor, view.rows)) push_action(actions, ActivateAction{*view.cursor});
        break;
      case K::Backspace: push_action(actions, GoUpAction{}); break;
      case K::Up: push_action(actions, GoUpAction{}); break;  // with Alt: not a cursor step
      case K::Left:
        if (keys.with_alt) push_action(actions, GoBackAction{});
        break;
      case K::Right:
        if (keys.with_alt) push_action(actions, GoForwardAction{});
        break;
      case K::Delete: push_action(actions, DeleteConfirmAction{collect_selected_nodes(view)}); break;
      case K::F3: {
        const std::vector<NodeIndex> targets = collect_selected_nodes(view);
        if (!targets.empty() && !view.nodes[targets.front()].is_folder) push_action(actions, ViewAction{targets.front()});
        break;
      }
      case K::E:
        if (keys.with_command) {
          std::vector<NodeIndex> targets = collect_selected_nodes(view);
          push_action(actions, ExtractDialogAction{targets.empty() ? std::nullopt
                                                                   : std::optional<std::vector<NodeIndex>>(std::move(targets))});
        }
        break;
      case K::Escape:
        if (!view.search_text.empty()) {
          view.search_text.clear();
          view.rows_dirty = true;
        } else {
          clear_selection(view);
        }
        break;
      default: break;
    }
    if (actions.size() != actions_before) return;
  }
}

void handle_viewer_keys(const KeyFrame& keys, bool command_held, KeyRequests& requests) {
  if (keys.pressed_key(toolkit::Key::Escape)) requests.close_viewer = true;
  // Ctrl counts when held now or when it came with the press: a quick chord
  // can be released before the frame that reads it starts.
  if ((command_held || keys.with_command) && keys.pressed_key(toolkit::Key::F)) requests.find_request = true;
}

}  // namespace quobra
