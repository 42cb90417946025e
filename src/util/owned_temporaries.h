#pragma once
// Names of temporary files that say which process owns them, so that a later
// run can tell a temporary still being written from one left behind by a
// process that was killed. A tagged name is "{stem}.quobra-{pid}.tmp"; the
// stem is the caller's (the archive's name, or a hidden extraction name).
// Stateless; any thread.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// ".quobra-{pid}.tmp" with this process's id.
std::string own_temporary_tag();

struct TaggedTemporary {
  std::string_view stem;  // the name before the tag
  pid_t owner = 0;
};

// The stem and owner of a file name that ends in a temporary tag; none for
// any other name (a pid of 0, of leading zeros or beyond pid_t included).
std::optional<TaggedTemporary> parse_temporary_name(std::string_view file_name);

// Whether a process of that id exists (one we may not signal counts: it is
// alive). A recycled id makes a dead owner look alive, which only keeps a
// temporary that could have gone.
bool process_is_alive(pid_t pid);

// Marks the file open at `fd` as being written for as long as this open
// file description lasts (a lock on the whole file), so that any process
// that sees the file can tell, even one to which the writer's process id
// means nothing: another host sharing the folder, or another process-id
// namespace. A file system without locks leaves the file unmarked.
void mark_as_being_written(int fd);

// What a sweep of abandoned temporaries did in one folder: the paths it
// removed, and those that look abandoned but stay (another user's, on a file
// system that cannot tell whether anyone writes them, or not removable);
// both sorted.
struct SweptTemporaries {
  std::vector<std::string> removed;
  std::vector<std::string> kept;
};

// How far the lock of one temporary speaks for its owner's others: writers
// that close finished files but keep one open while they run (an add with
// its volume parts) show through any of them that all are wanted.
enum class LockScope { ThisFile, AllOfItsOwner };

// Removes from `folder` the tagged temporaries whose stem `wanted` accepts
// and that nothing can still want: no process here has the owner's id,
// nobody holds the lock of mark_as_being_written() (on the file, or with
// AllOfItsOwner on any such temporary of the same owner there), and the
// file is a regular one of this user. `remove_first`, when given, is called
// with the path and stem of each before it goes, to take what belongs to it;
// when it returns false the temporary stays, kept. Paths are `folder`
// joined with the name (the bare name for an empty folder).
SweptTemporaries remove_abandoned_temporaries(
    const std::string& folder, const std::function<bool(std::string_view stem)>& wanted, LockScope scope,
    const std::function<bool(const std::string& path, std::string_view stem)>& remove_first = {});

// The paths of the tagged temporaries in `folder` whose stem `wanted`
// accepts and that nothing shows to be wanted, by the rule above; sorted.
// Nothing is removed: the caller names them.
std::vector<std::string> find_abandoned_temporaries(const std::string& folder,
                                                    const std::function<bool(std::string_view stem)>& wanted,
                                                    LockScope scope);

// The tagged temporaries in `folder` whose stem `wanted` accepts, whose owner
// is not alive and which are regular files (links not followed); names only,
// sorted. A folder that cannot be read gives none.
std::vector<std::string> find_stale_temporaries(const std::string& folder,
                                                const std::function<bool(std::string_view stem)>& wanted);

}  // namespace quobra
