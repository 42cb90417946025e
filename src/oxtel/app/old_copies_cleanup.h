#pragma once
// Entries opened with the desktop are extracted into per-opening folders in
// the user's "Oxtel" folder; each start of the window removes those older
// than a day. Removal happens only inside a folder that is the user's own
// (0700, owned by the user, not a link): in the shared temporary folder
// another user could otherwise plant "Oxtel" as a link, or fill it with
// links, and have this user's folders deleted.

#include <chrono>
#include <filesystem>

namespace quobra {

// Removes every entry of folder whose own modification time (a link's, not
// its target's) lies more than 86,400 seconds before now: a folder with its
// contents, a link as the link. Plain files, entries dated after now and
// entries whose time cannot be read stay. Failures are silent.
void remove_stale_copies(const std::filesystem::path& folder, std::chrono::system_clock::time_point now);

// The above in the folder the copies go into (private_open_copy_root), at the
// window's start; nothing when there is no private folder.
void clear_old_temporary_copies();

}  // namespace quobra
