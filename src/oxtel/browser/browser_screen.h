#pragma once
// The archive browser, the extractor window's screen while an archive is
// open: header, navigation row with breadcrumb and search, action bar,
// FOLDERS tree with the SPACE SAVED gauge, the file list, the DETAILS pane,
// the status strip and the resize grips. It draws from the view each frame
// and appends BrowserActions for the frame update to carry out afterwards;
// only viewing state (selection, sort, search, opened folders, scrolling,
// the details switch) changes while it draws. Window thread only.

#include <optional>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/browser_host.h"
#include "oxtel/state/browser_actions.h"
#include "oxtel/state/cover_texture.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// What the browser reads and changes of the window besides the view.
struct BrowserScreenInput {
  bool busy = false;               // a background job runs
  bool dialog_open = false;        // any dialog, the viewer included
  bool context_menu_open = false;
  bool maximised = false;
  bool language_menu_open = false;
  bool skin_menu_open = false;
  bool focus_search = false;       // one-shot: taken and cleared by the browser
  // The open archive's cover: the header shows its tile while it is loading
  // (the placeholder) or shown, and none when the archive has no cover.
  CoverPicture cover;
};

// What the browser asks of the window that is neither a BrowserAction nor a
// window command it sends itself (moves, resizes, minimise, maximise).
struct BrowserScreenRequests {
  bool open_about = false;
  bool open_cover = false;
  bool close_window = false;  // the window's own close, which joins its jobs
  bool toggle_language_menu = false;
  bool toggle_skin_menu = false;  // the skins button: the window opens or closes its menu
};

// Draws the whole browser on `screen` (the central panel less a point on
// every side unless maximised).
BrowserScreenRequests show_archive_browser(toolkit::ToolkitContext& ctx, toolkit::Painter& painter,
                                           BrowserHost& host, ArchiveView& view, BrowserScreenInput& input,
                                           const toolkit::Rect& screen, std::vector<BrowserAction>& actions);

// Draws the open context menu over the screen and appends the chosen item's
// action; true when the menu is to close at the end of this frame.
bool show_context_menu(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, BrowserHost& host,
                       const ExtractorApp& app, const toolkit::Rect& screen, bool escape_pressed,
                       std::vector<BrowserAction>& actions);

}  // namespace quobra
