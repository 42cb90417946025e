#pragma once
// Everything the user asks of the archive browser, written down while the
// frame is drawn and carried out after it, in order: navigation, view, open,
// extract, delete, test, copy the path, close, switch to the archiver. Only
// these actions start the test, preview, open-copy and delete jobs. Window
// thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "oxtel/kit/icon_kind.h"
#include "oxtel/model/archive_view.h"
#include "oxtel/model/browser_host.h"
#include "oxtel/state/extractor_app.h"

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

struct ContextMenuItem {
  std::string label;  // translated
  IconKind icon;
  BrowserAction action;
};

inline void push_action(std::vector<BrowserAction>& actions, BrowserAction action) {
  actions.push_back(std::move(action));
}

// Runs the frame's actions in order and empties the list; once a job runs
// (also one an earlier action started) the rest is dropped.
void execute_actions(ExtractorApp& app, BrowserHost& host, std::vector<BrowserAction>& actions);

// The items of the open context menu (none without a menu or a view).
std::vector<ContextMenuItem> build_context_menu_items(const ExtractorApp& app);

// The job starts; each resets the shared progress and replaces a stored job
// without waiting for it (replace_running_job).
void start_test_job(ExtractorApp& app, BrowserHost& host);
void start_preview_job(ExtractorApp& app, NodeIndex node);
void start_open_copy_job(ExtractorApp& app, NodeIndex node, bool as_text);
void start_delete_job(ExtractorApp& app, BrowserHost& host, const std::vector<NodeIndex>& nodes);

}  // namespace quobra
