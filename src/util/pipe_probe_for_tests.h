#pragma once
// Runs a look at a named pipe that nothing writes to, the way a window looks
// at a path it was handed, and tells whether the look came back by itself.
// One that waits for a writer is released (the pipe is opened for writing
// and closed again, so the waiting open returns and reads find the end), so
// a test sees the fault as a failure instead of hanging.

#include <functional>
#include <string>

namespace quobra::testing {

// Makes a named pipe at `path`; false when it cannot.
bool make_named_pipe(const std::string& path);

// True when `look` ended by itself within a deadline only a hang misses.
bool returns_without_a_writer(const std::string& pipe_path, const std::function<void()>& look);

}  // namespace quobra::testing
