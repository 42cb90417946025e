#pragma once
// Names of temporary files that say which process owns them, so that a later
// run can tell a temporary still being written from one left behind by a
// process that was killed. A tagged name is "{stem}.quobra-{pid}.tmp", or
// "{stem}.quobra-{pid}-{n}.tmp" where the first was taken; the stem is the
// caller's (the archive's name, or a hidden extraction name).
// Stateless; any thread.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/file_io.h"
#include "util/io_error.h"

namespace quobra {

// ".quobra-{pid}.tmp" with this process's id.
std::string own_temporary_tag();

// A file this run made under a tagged name, open for writing.
struct OwnedTemporary {
  FileHandle file;
  std::string path;
};

// Creates "{stem_path}.quobra-{pid}.tmp" where nothing stands at that name,
// else the first free "{stem_path}.quobra-{pid}-{n}.tmp" (n from 2): what
// stands there (a dead process's leftover of the same id, a file or a link
// planted there) is never opened, truncated or removed. Exclusive, no link
// followed, `mode` less the umask; marked as being written. Only the caller
// removes it.
IoResult<OwnedTemporary> create_owned_temporary(const std::string& stem_path, mode_t mode = 0666);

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

// The paths of the tagged temporaries in `folder` whose stem `wanted`
// accepts and that nothing shows to be wanted: no process here has the
// owner's id and nobody holds the lock of mark_as_being_written() on the
// file (another user's file, and one whose lock cannot be asked about,
// count as well); regular files only, links not followed. Paths are
// `folder` joined with the name (the bare name for an empty folder);
// sorted. Nothing is removed: the caller names them.
std::vector<std::string> find_abandoned_temporaries(const std::string& folder,
                                                    const std::function<bool(std::string_view stem)>& wanted);

// The tagged temporaries in `folder` whose stem `wanted` accepts, whose owner
// is not alive and which are regular files (links not followed); names only,
// sorted. A folder that cannot be read gives none.
std::vector<std::string> find_stale_temporaries(const std::string& folder,
                                                const std::function<bool(std::string_view stem)>& wanted);

}  // namespace quobra
