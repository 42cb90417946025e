#pragma once
// Everything the user asks of the archive browser, written down while the
// frame is drawn and carried out after it, in order: navigation, view, open,
// extract, delete, test, copy the path, close, switch to the archiver. Only
// these actions start the test, preview, open-copy and delete jobs. Window
// thread only.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "oxtel/kit/icon_kind.h"
#include "oxtel/model/archive_view.h"
#include "oxtel/model/browser_host.h"
#include "oxtel/model/modal.h"
#include "oxtel/model/running_job.h"

namespace quobra {

struct ActivateAction { NodeIndex node; };
struct ViewAction { NodeIndex node; };
struct OpenAction { NodeIndex node; };
struct OpenInNotepadAction { NodeIndex node; };
struct ExtractDialogAction { std::optional<std::vector<NodeIndex>> nodes; };
struct DeleteConfirmAction { std::vector<NodeIndex> nodes; };
struct TestAction {};
struct ChooseArchiveAction {};
struct OpenFolderAction { NodeIndex node; };
struct GoUpAction {};
struct GoBackAction {};
struct GoForwardAction {};
struct ContextMenuAction { float x; float y; NodeIndex node; };
struct CopyPathAction { NodeIndex node; };
struct SelectAllAction {};
struct CloseArchiveAction {};
struct SwitchToArchiverAction {};

// The variant index is the action's tag, 0 to 16.
using BrowserAction =
    std::variant<ActivateAction, ViewAction, OpenAction, OpenInNotepadAction, ExtractDialogAction,
                 DeleteConfirmAction, TestAction, ChooseArchiveAction, OpenFolderAction, GoUpAction, GoBackAction,
                 GoForwardAction, ContextMenuAction, CopyPathAction, SelectAllAction, CloseArchiveAction,
                 SwitchToArchiverAction>;

struct ContextMenu {
  float x = 0, y = 0;  // where the secondary click happened, points
  NodeIndex node = 0;
};

struct ContextMenuItem {
  std::string label;  // translated
  IconKind icon;
  BrowserAction action;
};

// The part of the window's state the actions read and change.
struct BrowserState {
  std::optional<ArchiveView> view;
  Modal modal;
  std::optional<RunningJob> job;
  std::optional<NodeIndex> preview_node;
  std::optional<ContextMenu> context_menu;
  float shown_progress = 0;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // The millisecond stamp of the latest open-copy folder: two openings within
  // one millisecond still get folders of their own.
  std::optional<long long> last_copy_stamp;
};

inline void push_action(std::vector<BrowserAction>& actions, BrowserAction action) {
  actions.push_back(std::move(action));
}

// Runs the frame's actions in order and empties the list; once a job runs
// (also one an earlier action started) the rest is dropped.
void execute_actions(BrowserState& state, BrowserHost& host, std::vector<BrowserAction>& actions);

// The items of the open context menu (none without a menu or a view).
std::vector<ContextMenuItem> build_context_menu_items(const BrowserState& state);

// Opens the Extract-to dialog for the nodes, or the whole archive.
void show_extract_dialog(BrowserState& state, BrowserHost& host, std::optional<std::vector<NodeIndex>> nodes);

// The job starts; each resets the shared progress and replaces a stored job
// without waiting for it.
void start_test_job(BrowserState& state, BrowserHost& host);
void start_preview_job(BrowserState& state, NodeIndex node);
void start_open_copy_job(BrowserState& state, NodeIndex node, bool as_text);
void start_delete_job(BrowserState& state, BrowserHost& host, const std::vector<NodeIndex>& nodes);

}  // namespace quobra
