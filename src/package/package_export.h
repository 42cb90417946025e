#pragma once
// Writing a package file from files and folders chosen in the archiver's
// create-package form. Runs on the caller's (job) thread and streams: the
// files are read, compressed, encrypted and written piece by piece, so its
// memory does not grow with the package. Publishes BYTES_DONE of BYTES_TOTAL
// (the files' bytes read) and stops with "Cancelled." soon after the
// request's cancel flag is set.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/package_format.h"
#include "util/secret_string.h"

namespace quobra {

// Asks the window that started a job to draw again; empty outside a window.
using RepaintRequest = std::function<void()>;

struct PackageExportRequest {
  std::vector<std::string> sources;  // files or folders, in the user's order
  std::string name;
  std::string author;
  std::string description;
  SecretString password;  // used exactly as typed; wiped when dropped
  std::string output;    // its folder must exist
  std::optional<std::string> eula;
  std::optional<std::vector<std::uint8_t>> cover;  // JPEG or PNG
  RepaintRequest window;
  // When given and set, the export stops with "Cancelled." within a piece;
  // it must outlive the export. None: it runs to its end.
  const std::atomic<bool>* cancel = nullptr;
};

struct PackageEntry {
  std::string name;    // relative to the parent of its source, "/"-separated
  std::string source;  // empty for folders
  std::uint64_t mtime = 0;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // the low 12 bits of the file mode
  bool is_folder = false;
};

struct PackageExportResult {
  std::string output;
  std::uint64_t total = 0;  // data bytes of all files
  // Named temporaries of killed exports of the same name found beside it
  // (where the folder holds no nameless files), each named in a warning;
  // none is removed.
  std::vector<std::string> warnings;
};

// Limits that tests can lower; opening refuses larger record streams, so
// export refuses them as well. Both sides stream, so by default there is none.
struct PackageLimits {
  std::uint64_t max_record_stream = kNoPackageRecordStreamLimit;
};

// Nothing reaches `output` unless the whole package was built: it is written
// into a file without a name beside it (a temporary name where the file
// system holds no such files) that takes the name only when complete, and
// never while another file has it; a failed or cancelled export leaves
// nothing, a killed one nothing or the named temporary.
std::expected<PackageExportResult, std::string> export_package(const PackageExportRequest& request,
                                                               const PackageLimits& limits = {});

// Appends the entries of path (recursively, each folder before its contents,
// siblings in byte order of their names). Symbolic links, special files,
// names that are not UTF-8 and whatever cannot be read are left out.
void walk_package_source(const std::string& path, const std::string& name, std::vector<PackageEntry>& entries);

}  // namespace quobra
