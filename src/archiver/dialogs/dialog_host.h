#pragma once
// The host of the archiver window's modal dialogs. Once a frame, after the
// main window has drawn, it darkens the window body, takes every pointer
// click and drag away from the main window (its blocking area is registered
// after the main window's, and the last area registered takes the pointer),
// runs the body of the open dialog, and then applies what the body decided:
// closing itself, or handing a finished output to the main window's job slot.
// The host keeps nothing between frames. Window thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "archiver/archiver_app.h"
#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

// What a dialog body receives for one frame. `app` is the window's state; a
// body changes only its own payload and the option fields it owns.
struct DialogFrame {
  toolkit::ToolkitContext& ctx;
  toolkit::Painter& painter;
  ArchiverApp& app;
  toolkit::Rect card;
  float centre_x = 0;
  bool escape_pressed = false;  // an Escape key press in this frame
  std::optional<ArchiverDialog> next_dialog;
  std::optional<FinishedOutput> finished_output;

  void close() { next_dialog.emplace(); }
  // A panel of this size centred on the card.
  toolkit::Rect panel(float width, float height) const;
};

// The backdrop's corner: round(22 × radius scale), halves away from zero,
// held to 0..255.
std::uint8_t backdrop_radius(float radius_scale);

// Runs the open dialog over the card; does nothing while none is open.
void show_archiver_dialogs(const toolkit::Rect& card, ArchiverApp& app, toolkit::ToolkitContext& ctx,
                           toolkit::Painter& painter, bool escape_pressed);

// Files dropped on the window while a dialog is open: the COVER dialog takes
// a picture from them; every other dialog ignores them.
void hand_drops_to_dialog(ArchiverApp& app, const std::vector<std::filesystem::path>& dropped);

// Puts a finished output into the main window's job slot: Done with the
// output's size on disk now (0 when it cannot be read). A compression that is
// still running keeps the slot; the output waits and is shown once the slot
// is free.
void hand_finished_output(ArchiverApp& app, FinishedOutput output);
// Shows a waiting output once the compression has left the slot.
void show_waiting_output(ArchiverApp& app);

}  // namespace quobra
