#pragma once
// The private folders that entries opened with the desktop are extracted
// into: one per opening, created exclusively with mode 0700 inside the
// user's "Oxtel" folder, which must be a real folder owned by the user with
// no group or other access. Nobody else can read the copy or swap it for
// something else before the desktop opens it.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quobra {

// "{temporary folder}/Oxtel": TMPDIR when it is an absolute path, else /tmp.
std::string open_copy_root();

// The "Oxtel" folder the copies go into and the window's start-up clean-up
// looks in, so the two always agree: open_copy_root() when it is, or can be
// made, a private folder of this user (created and checked like the shell
// spool root); else, since another user may have taken that name in the
// shared folder, "Oxtel" in XDG_RUNTIME_DIR (when set and absolute) under the
// same check. Nothing when neither can be made private.
std::optional<std::filesystem::path> private_open_copy_root();

// "{root}/{pid}-{milliseconds}".
std::string open_copy_folder_path(std::string_view root, long long process_id, long long milliseconds);

// Checks (and creates) the root as the file-manager spool root is checked,
// then creates `folder` inside it; the folder must not exist yet. The error is
// a finished message.
std::expected<void, std::string> create_open_copy_folder(const std::string& folder);

}  // namespace quobra
