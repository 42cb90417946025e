#pragma once
// Report lines, summaries and help for standard output, written through
// stdio, with the first failure to write them kept: stdio drops what it
// could not write and, by the time a program ends, no longer says why. The
// command line asks once at its end whether anything was lost. Any thread.

#include <optional>
#include <string_view>

#include "util/io_error.h"

namespace quobra {

// Writes the text to stdout (buffered as stdio buffers it); false, with
// errno set, when it could not be written or stdio could not pass on what it
// held before.
bool write_stdout_text(std::string_view text);

// Passes on what stdio holds; false, with errno set, on failure.
bool flush_stdout_text();

// After flushing: the first failure to write standard output in this
// process, through these functions or stdio's own error flag (whose cause,
// when nobody noted it, is given as an input/output error); none when all
// of it was written.
std::optional<IoError> stdout_text_failure();

}  // namespace quobra
