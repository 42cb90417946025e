#pragma once
// A private folder in which tests run the built quobra program through
// /bin/sh: HOME, XDG_* and SHELL point into it, TZ is UTC, the file-creation
// mask is 022, and every script runs under `timeout` so no test can hang.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/temp_dir_for_tests.h"

namespace quobra::testing {

struct ProgramRun {
  int status = -1;  // exit status, or -1 when the script was killed
  std::string out;
  std::string err;
};

class ProgramSandbox {
 public:
  ProgramSandbox();
  const std::string& root() const { return dir_.path(); }
  std::string path(const std::string& name) const { return dir_ / name; }

  // Runs a /bin/sh script in the sandbox; $Q names the quobra program.
  ProgramRun sh(const std::string& script, int timeout_seconds = 120) const;

 private:
  TempDir dir_;
  std::string env_;
};

// Quotes a text for /bin/sh.
std::string sh_quoted(const std::string& text);

// Sets a path's modification and access times without following links.
void set_mtime(const std::string& path, std::int64_t seconds);

// The status of a path, not following links; st_mode 0 when it is missing.
struct stat status_of(const std::string& path);

}  // namespace quobra::testing
