#pragma once
// Unpacking a package file into a folder. Nothing is created on disk before
// the file, the EULA approval, the password (the tag over the whole body)
// and the start of the body have been checked. The files and folders are
// then written with safe paths, each file without a name until it is whole
// and its CRC-32 matched, and never over an existing file; a failure or a
// cancel removes everything the opening placed and the folders it created,
// so the destination is as it was. A kill leaves only whole files.
// The package is read in place, never whole, so memory does not grow with
// its size. Runs on the caller's (job) thread; publishes BYTES_DONE of
// BYTES_TOTAL (body bytes read, twice for an encrypted package) and stops
// with "Cancelled." soon after the request's cancel flag is set.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "package/package_export.h"

namespace quobra {

struct PackageOpenRequest {
  std::string package;
  SecretString password;  // as typed, wiped when dropped; ignored for unencrypted packages
  std::string destination;  // created when missing
  std::optional<std::string> approved_eula;  // the text exactly as shown
  RepaintRequest window;
  // When given and set, the opening stops with "Cancelled." within a piece
  // and removes what it wrote; it must outlive the opening. None: it runs to
  // its end.
  const std::atomic<bool>* cancel = nullptr;
};

struct PackageOpenResult {
  std::string destination;
  std::uint64_t files = 0;  // folders are not counted
};

std::expected<PackageOpenResult, std::string> open_package(const PackageOpenRequest& request,
                                                           const PackageLimits& limits = {});

}  // namespace quobra
