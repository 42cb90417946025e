#pragma once
// Entries opened with the desktop are extracted into per-opening folders in
// the user's "Oxtel" folder; each start of the window removes those older
// than a day. Removal happens only inside a folder that is the user's own
// (0700, owned by the user, not a link): in the shared temporary folder
// another user could otherwise plant "Oxtel" as a link, or fill it with
// links, and have this user's folders deleted.

#include <chrono>
#include <filesystem>
#include <optional>

namespace quobra {

// "Oxtel" in the temporary folder (TMPDIR when set and not empty, else
// /tmp), created and checked like the shell spool root; when that name is
// taken by someone else, "Oxtel" in XDG_RUNTIME_DIR under the same check.
// Nothing when neither can be made private.
std::optional<std::filesystem::path> private_oxtel_folder();

// Removes every entry of folder whose own modification time (a link's, not
// its target's) lies more than 86,400 seconds before now: a folder with its
// contents, a link as the link. Plain files, entries dated after now and
// entries whose time cannot be read stay. Failures are silent.
void remove_stale_copies(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

// Both of the above, at the window's start.
void clear_old_temporary_copies();

}  // namespace quobra
