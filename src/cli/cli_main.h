#pragma once
// quobra's entry point: decides from the arguments whether to open the window,
// serve a file-manager entry point or run one archive command, and turns the
// outcome into the exit status.

#include <cstdint>
#include <string>
#include <vector>

namespace quobra {

// Arguments without the program name; returns the exit status.
std::uint8_t cli_main(const std::vector<std::string>& args);

}  // namespace quobra
