/*
 * Carries out what the user asked of the archive browser during a frame. execute_actions takes the
 * list in order, and execute_one turns an action into a change of the app state, a call on the
 * host or a new job. The job starters copy what a job needs out of the view into a body that owns
 * it, so the view may change or close while the job runs. The context menu is built from the same
 * actions, ready to be put on the list.
 */
#include "oxtel/state/browser_actions.h"

#include <unistd.h>

#include "commands/delete_command.h"
#include "i18n/translate.h"
#include "launch/read_job_options.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/model/entry_preview.h"
#include "oxtel/model/file_kind.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/model/open_copy_folder.h"
#include "util/display_text.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

// A SecretString is copied only by an explicit clone, so an optional one needs this small detour.
// The job gets its own copy and does not depend on the view's password staying there.
std::optional<SecretString> clone_password(const std::optional<SecretString>& password) {
  if (!password) return std::nullopt;
  return password->clone();
}

bool valid_node(const ArchiveView& view, NodeIndex node) { return node < view.nodes.size(); }

// The listing row of a node that stands for a file, or none.
const ListingRow* file_row(const ArchiveView& view, NodeIndex node) {
  if (!valid_node(view, node)) return nullptr;
  const TreeNode& tree_node = view.nodes[node];
  // A node can exist without a listing row, and the row number is checked as well, so the pointer
  // returned is either null or a real file row. It points into the view and is good only as long
  // as the listing is unchanged.
  if (!tree_node.row || *tree_node.row >= view.listing.rows.size()) return nullptr;
  const ListingRow& row = view.listing.rows[*tree_node.row];
  return row.is_folder ? nullptr : &row;
}

// The test and delete jobs come through here; preview and open-copy call replace_running_job
// directly and so start without a sound.
void store_job(ExtractorApp& app, BrowserHost& host, JobStart job) {
  if (plays_start_sound(job.kind)) host.play_sound(BrowserSound::Start);
  replace_running_job(app, std::move(job));
}

std::string archive_file_name(const ArchiveView& view) { return display_text(path_last_component(view.archive_path)); }

// A start time that lies ahead of the clock counts as 0, so the stamp made from this is not
// negative. Parts of a millisecond are dropped: 1.9 ms gives 1.
long long milliseconds_since(std::chrono::steady_clock::time_point started) {
  const auto elapsed = std::chrono::steady_clock::now() - started;
  return elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

// An empty format name marks the program's own format; a foreign archive carries a name such as
// "TAR" and cannot be changed.
bool allows_deleting(const ArchiveView& view) { return view.listing.format_name.empty(); }

void switch_to_archiver(ExtractorApp& app, BrowserHost& host) {
  if (!host.find_archiver_program()) {
    app.modal = ArchiverMissingModal{};
    return;
  }
  std::string error;
  if (auto program = host.find_archiver_program(); !program) {
    error = tr("Cannot find {} next to this program.", "quobra");
  } else {
    // The program starts in its own folder: /opt/quobra/bin/quobra runs in /opt/quobra/bin. The
    // extra variable tells it that it was started by this switch.
    ProgramStart start{*program, std::string(path_parent_folder_or_dot(*program)),
                       {{"QUOBRA_SFX_SWITCHED", "1"}}};
    // The window closes only once the other program has started; after a failure it stays open to
    // show the message.
    if (auto started = host.start_program(start); started) {
      host.close_window();
      return;
    } else {
      error = tr("Cannot start {}: {}", display_text(*program), started.error());
    }
  }
  app.modal = MessageModal{tr("Cannot start Quobra"), std::move(error), false};
}

// The view is looked up again for each action, because an earlier one in the same list may have
// closed it. The action is taken by reference and not const, so that the node lists can be moved
// into the dialogs.
void execute_one(ExtractorApp& app, BrowserHost& host, BrowserAction& action) {
  ArchiveView* view = app.view ? &*app.view : nullptr;
  std::visit(
      [&](auto& act) {
        using A = std::decay_t<decltype(act)>;
        if constexpr (std::is_same_v<A, ActivateAction>) {
          if (!view || !valid_node(*view, act.node)) return;
          const TreeNode& node = view->nodes[act.node];
          if (node.is_folder) {
            host.play_sound(BrowserSound::Click);
            enter_folder(*view, act.node);
            return;
          }
          // The extension decides between the two ways to show a file: notes.txt becomes a
          // ViewAction, photo.jpg an OpenAction.
          const std::string extension = file_extension_lower(node.name);
          BrowserAction next = ViewAction{act.node};
          // Text and code both read in the viewer, and so does a file without
          // an extension (README, LICENSE).
          if (!extension.empty() && !is_viewer_kind(classify_extension(extension))) next = OpenAction{act.node};
          // This goes one level deep at most, since neither a view nor an open action leads to
          // another action.
          execute_one(app, host, next);
        } else if constexpr (std::is_same_v<A, ViewAction>) {
          // start_preview_job makes the same check, but without this one a folder or a stale node
          // would still close the open dialog and change preview_node.
          if (!view || !file_row(*view, act.node)) return;
          start_preview_job(app, act.node);
          if (auto* viewer = std::get_if<ViewerModal>(&app.modal))
            viewer->node = act.node;
          else
            app.modal = NoModal{};
          // Without an open viewer no dialog holds the node, so it is remembered here for the time
          // the preview loads.
          app.preview_node = act.node;
        } else if constexpr (std::is_same_v<A, OpenAction> || std::is_same_v<A, OpenInNotepadAction>) {
          if (!view || !file_row(*view, act.node)) return;
          start_open_copy_job(app, act.node, std::is_same_v<A, OpenInNotepadAction>);
        } else if constexpr (std::is_same_v<A, ExtractDialogAction>) {
          // The sound follows the dialog, so a request that brings up no dialog stays silent.
          if (show_extract_dialog(app, std::move(act.nodes))) host.play_sound(BrowserSound::Pop);
        } else if constexpr (std::is_same_v<A, DeleteConfirmAction>) {
          if (act.nodes.empty()) return;
          if (view && !allows_deleting(*view)) {
            // Refused before anything is confirmed: a foreign archive is never
            // written, so asking first would only end in this message.
            const CommandError refusal = foreign_delete_refusal(view->listing.foreign_kind);
            app.modal = MessageModal{tr("Nothing was deleted"), std::string(translate(refusal.message)), false};
            host.play_sound(BrowserSound::Error);
            return;
          }
          host.play_sound(BrowserSound::Pop);
          app.modal = DeleteConfirmModal{std::move(act.nodes)};
        } else if constexpr (std::is_same_v<A, TestAction>) {
          if (view) start_test_job(app, host);
        } else if constexpr (std::is_same_v<A, ChooseArchiveAction>) {
          const ChooserAnswer chosen = host.choose_file(tr("Choose a .qob archive"), "Quobra", "qob");
          if (!chosen) {
            // Said where the user looked: the start screen's message line,
            // or the browser's toast.
            if (view)
              toast_no_file_chooser(app, chosen.error(), std::chrono::steady_clock::now());
            else
              app.open_error = no_file_chooser_text(chosen.error());
          } else if (*chosen) {
            // This is reached only with a path in hand. A chooser that was closed without a choice
            // gives an empty optional, and then nothing happens.
            host.open_file_in_window(**chosen);
          }
        } else if constexpr (std::is_same_v<A, OpenFolderAction>) {
          if (view) enter_folder(*view, act.node);
        } else if constexpr (std::is_same_v<A, GoUpAction>) {
          // Up is offered during a search even at the root, where there is
          // no folder above: there it ends the search, as the current crumb does.
          if (view && view->current == 0 && !view->search_text.empty()) {
            view->search_text.clear();
            // Clearing the text alone leaves the found rows in place; the flag asks for the row
            // list to be built again.
            view->rows_dirty = true;
          } else if (view) {
            go_up(*view);
          }
        } else if constexpr (std::is_same_v<A, GoBackAction>) {
          if (view) go_back(*view);
        } else if constexpr (std::is_same_v<A, GoForwardAction>) {
          if (view) go_forward(*view);
        } else if constexpr (std::is_same_v<A, ContextMenuAction>) {
          host.play_sound(BrowserSound::Pop);
          // Only the place and the node are kept. The items are worked out by
          // build_context_menu_items from the state at that time, so they follow a later change of
          // the selection.
          app.context_menu = ContextMenu{act.x, act.y, act.node};
        } else if constexpr (std::is_same_v<A, CopyPathAction>) {
          if (view && valid_node(*view, act.node)) host.copy_text(view->nodes[act.node].path);
        } else if constexpr (std::is_same_v<A, SelectAllAction>) {
          // The rows are those on show, so during a search only the matches are selected and not
          // the whole archive.
          if (view) view->selection = NodeSet(view->rows.begin(), view->rows.end());
        } else if constexpr (std::is_same_v<A, CloseArchiveAction>) {
          app.view.reset();
          app.modal = NoModal{};
          app.context_menu.reset();
          host.update_ui_scale(false);
        } else if constexpr (std::is_same_v<A, SwitchToArchiverAction>) {
          switch_to_archiver(app, host);
        }
      },
      action);
}

}  // namespace

void execute_actions(ExtractorApp& app, BrowserHost& host, std::vector<BrowserAction>& actions) {
  for (BrowserAction& action : actions) {
    // The check comes before an action, so the one that starts a job still finishes its own work.
    // With go up, open folder, view, test, the first three run, the view starts a job and the test
    // is dropped.
    if (app.job) break;
    execute_one(app, host, action);
  }
  actions.clear();
}

std::vector<ContextMenuItem> build_context_menu_items(const ExtractorApp& app) {
  std::vector<ContextMenuItem> items;
  if (!app.context_menu || !app.view) return items;
  const ArchiveView& view = *app.view;
  const NodeIndex node = app.context_menu->node;
  const bool deletable = allows_deleting(view);
  const std::vector<NodeIndex> chosen = collect_selected_nodes(view);
  // With two or more nodes selected the menu is about the selection, and the node it was opened on
  // plays no part. With one or none selected it is about that node.
  if (chosen.size() > 1) {
    items.push_back({tr("Extract {}", chosen.size()), IconKind::Extract, ExtractDialogAction{chosen}});
    if (deletable) items.push_back({tr("Delete"), IconKind::Delete, DeleteConfirmAction{chosen}});
    return items;
  }
  if (!valid_node(view, node)) return items;
  const std::vector<NodeIndex> one{node};
  if (view.nodes[node].is_folder) {
    items.push_back({tr("Open folder"), IconKind::FolderFilled, OpenFolderAction{node}});
  } else {
    items.push_back({tr("View"), IconKind::View, ViewAction{node}});
    items.push_back({tr("Open"), IconKind::OpenExternal, OpenAction{node}});
    items.push_back({tr("Open in Notepad"), IconKind::TextDocument, OpenInNotepadAction{node}});
  }
  items.push_back({tr("Extract\u2026"), IconKind::Extract, ExtractDialogAction{one}});
  if (deletable) items.push_back({tr("Delete"), IconKind::Delete, DeleteConfirmAction{one}});
  items.push_back({tr("Copy the path"), IconKind::Copy, CopyPathAction{node}});
  return items;
}

void start_test_job(ExtractorApp& app, BrowserHost& host) {
  if (!app.view) return;
  reset_shared_progress();
  // The options are built here, on the window thread, and moved into the job body, which therefore
  // does not touch the view. The body is mutable because it moves them on when it runs, so it can
  // run only once.
  JobOptions options = build_read_job_options(app.view->archive_path, app.view->password);
  store_job(app, host,
            JobStart{JobKind::Testing, archive_file_name(*app.view),
                     [options = std::move(options)]() mutable { return run_test_job(std::move(options)); }});
}

void start_preview_job(ExtractorApp& app, NodeIndex node) {
  // The null row covers three cases at once: no open archive, a node out of range, and a node that
  // is no file. The running job and the progress are then left alone.
  const ListingRow* row = app.view ? file_row(*app.view, node) : nullptr;
  if (!row) return;
  reset_shared_progress();
  PreviewJob job{app.view->archive_path, row->name, clone_password(app.view->password), row->size};
  replace_running_job(app, JobStart{JobKind::Reading, display_text(app.view->nodes[node].name),
                                    [job = std::move(job)]() mutable { return read_entry_preview(std::move(job)); }});
}

void start_open_copy_job(ExtractorApp& app, NodeIndex node, bool as_text) {
  const ListingRow* row = app.view ? file_row(*app.view, node) : nullptr;
  if (!row) return;
  reset_shared_progress();
  const ArchiveView& view = *app.view;
  long long stamp = milliseconds_since(app.started);
  // Two openings within the same millisecond would share a folder, so the stamp is pushed past the
  // last one: with 1500 used and the clock still at 1500, the next is 1501. The process id in the
  // folder path keeps two running windows apart.
  if (app.last_copy_stamp && stamp <= *app.last_copy_stamp) stamp = *app.last_copy_stamp + 1;
  app.last_copy_stamp = stamp;
  // With no private folder at all the job's own check refuses the shared one
  // and says so.
  const std::string root = private_open_copy_root().value_or(open_copy_root()).string();
  const std::string folder = open_copy_folder_path(root, static_cast<long long>(::getpid()), stamp);
  OpenCopyJob job;
  // Just this one entry is selected, and its folder part is given as the prefix, so the copy sits
  // directly in the new folder: docs/photo.jpg is expected at folder/photo.jpg, without docs in
  // between.
  job.selection.names.insert(row->name);
  job.selection.prefix = std::string(path_folder_prefix(row->name));
  job.options = build_read_job_options(view.archive_path, view.password);
  job.options.destination_dir = folder;
  job.path = folder + "/" + std::string(path_last_component(row->name));
  job.as_text = as_text;
  replace_running_job(app, JobStart{JobKind::Reading, display_text(view.nodes[node].name),
                                    [job = std::move(job)]() mutable { return run_open_copy_job(std::move(job)); }});
}

void start_delete_job(ExtractorApp& app, BrowserHost& host, const std::vector<NodeIndex>& nodes) {
  if (!app.view) return;
  reset_shared_progress();
  const ArchiveView& view = *app.view;
  // The nodes are turned into entry names before the job starts, because node numbers mean
  // something only in this view. The password goes in twice, once inside the read options and once
  // as a clone for the job itself.
  DeleteJob job{build_read_job_options(view.archive_path, view.password), collect_entry_names(view, nodes),
                view.archive_path, clone_password(view.password)};
  store_job(app, host, JobStart{JobKind::Deleting, archive_file_name(view), [job = std::move(job)]() mutable {
                                  return run_delete_job(std::move(job));
                                }});
}

}  // namespace quobra
