#pragma once
// The extractor's process entry. After the same preparation as the archiver
// (panic report, PATH line) the first argument picks the road: --add and
// --add-here go to the archiver beside this program, --extract,
// --extract-here and --extract-to to the file-manager batches, any other
// argument is a file the window opens, and no argument opens the window on
// its start screen, or on the self-extractor screen when this program file
// carries an archive. Every road that fails ends in one line on standard
// error, "Oxtel needs a graphical display: {}", and exit status 2.

#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "launch/program_location.h"
#include "oxtel/app/extract_batches.h"

namespace quobra {

// The arguments after the batch word made absolute: empty ones and those
// beginning with "--" dropped, "/..." kept, the rest joined to the current
// folder (left relative when that cannot be read). Order and duplicates kept.
std::vector<std::filesystem::path> absolute_batch_paths(std::span<const std::string> args);

// Starts the archiver beside this program with exactly these arguments and
// does not wait. The failure text names what went wrong.
std::expected<void, std::string> forward_to_archiver(std::span<const std::string> args);

struct ExtractorHost {
  BatchHost batch;  // its run_gui serves every road that opens the window
  std::function<std::expected<void, std::string>(std::span<const std::string>)> forward = forward_to_archiver;
  // This program's own file, looked at for an appended archive.
  std::function<std::expected<std::filesystem::path, std::string>()> program_path = running_program_path;
};

// Chooses and runs the road for the process arguments (program name not
// included); prints the failure and returns 2, or returns 0.
int extractor_main(std::span<const std::string> args, const ExtractorHost& host);

}  // namespace quobra
