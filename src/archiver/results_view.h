#pragma once
// The centre of the main screen once a compression has finished: the full
// ring at 100 %, DONE (or the longer title when files were skipped), the
// archive's name, its sizes, ratio and time, and three actions: show it in
// its folder, open it in the extractor, compress more. A click on the ring
// starts over with the choosers' menu open.
//
// Window thread.

#include <array>
#include <cstdint>
#include <string_view>
#include <filesystem>
#include <string>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct ArchiverApp;

// "12.3 MB → 4.56 MB  (37 %)  ·  2.5 s"; a ratio of 100 for no input.
std::string results_detail_line(std::uint64_t input_bytes, std::uint64_t archive_bytes, double seconds);

// The archive's name as shown: its last component when that is an ordinary
// name, else empty.
std::string results_file_name(const std::filesystem::path& output);

// The actions from left to right: show, oxtel, more; reversed in Arabic.
std::array<std::string_view, 3> results_action_order(bool arabic);

// Starts the desktop's opener on the archive's folder ("." without one);
// never waited for, failures ignored.
void open_containing_folder(const std::filesystem::path& output);

void draw_results_view(ArchiverApp& app, toolkit::ToolkitContext& ctx, toolkit::Painter& painter, float cx, float cy,
                       bool files_hovering);

}  // namespace quobra
