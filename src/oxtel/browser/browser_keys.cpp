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
  auto pressed = [&](K key) { return keys.pressed_key(key); };
  if (keys.with_command && pressed(K::F)) requests.focus_search = true;

  if (widget_focused) {
    if (pressed(K::Escape)) {
      view.search_text.clear();
      view.rows_dirty = true;
      requests.focus_file_list = true;
    }
    for (K key : keys.pressed) {
      if (key != K::Down) continue;
      requests.focus_file_list = true;
      move_list_cursor(view, 1, false);
    }
    return;
  }

  const bool shift = keys.with_shift;
  if (keys.with_command && pressed(K::A)) push_action(actions, SelectAllAction{});
  // The cursor keys act once per press and in order, Enter on the row they
  // reached: quick typing or key repeat can put several presses in one frame.
  // After Enter the rows are about to change, so later moves wait for them.
  for (K key : keys.pressed) {
    if (key == K::Enter) {
      if (list_contains_id(view.cursor, view.rows)) {
        push_action(actions, ActivateAction{*view.cursor});
        break;
      }
      continue;
    }
    if (const std::optional<int> step = cursor_step(key, keys.with_alt)) move_list_cursor(view, *step, shift);
  }
  if (pressed(K::Backspace) || (pressed(K::Up) && keys.with_alt)) push_action(actions, GoUpAction{});
  if (pressed(K::Left) && keys.with_alt) push_action(actions, GoBackAction{});
  if (pressed(K::Right) && keys.with_alt) push_action(actions, GoForwardAction{});
  if (pressed(K::Delete)) push_action(actions, DeleteConfirmAction{collect_selected_nodes(view)});
  if (pressed(K::F3)) {
    const std::vector<NodeIndex> targets = collect_selected_nodes(view);
    if (!targets.empty() && !view.nodes[targets.front()].is_folder) push_action(actions, ViewAction{targets.front()});
  }
  if (keys.with_command && pressed(K::E)) {
    std::vector<NodeIndex> targets = collect_selected_nodes(view);
    push_action(actions, ExtractDialogAction{targets.empty() ? std::nullopt
                                                             : std::optional<std::vector<NodeIndex>>(std::move(targets))});
  }
  if (pressed(K::Escape)) {
    if (!view.search_text.empty()) {
      view.search_text.clear();
      view.rows_dirty = true;
    } else {
      clear_selection(view);
    }
  }
}

void handle_viewer_keys(const KeyFrame& keys, bool command_held, KeyRequests& requests) {
  if (keys.pressed_key(toolkit::Key::Escape)) requests.close_viewer = true;
  // Ctrl counts when held now or when it came with the press: a quick chord
  // can be released before the frame that reads it starts.
  if ((command_held || keys.with_command) && keys.pressed_key(toolkit::Key::F)) requests.find_request = true;
}

}  // namespace quobra
