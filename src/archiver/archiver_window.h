#pragma once
// Opens the archiver window and runs it until it closes: the plain start, or
// the file-manager launcher's start with paths to compress at once.

#include <optional>
#include <string>
#include <string_view>

#include "launch/initial_compress_request.h"

namespace quobra {

// Nothing after a normal close; the window system's error text when no
// window could open (no display, no GL 3.3). The version is the one the
// update check compares and names in its user agent.
std::optional<std::string> open_archiver_window(const std::optional<InitialCompressRequest>& request,
                                               std::string_view program_version);

// Makes the plain start and the launcher's --add and --add-here open this window.
void install_archiver_window_hook(std::string_view program_version);

}  // namespace quobra
