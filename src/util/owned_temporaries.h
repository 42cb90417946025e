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

// The tagged temporaries in `folder` whose stem `wanted` accepts, whose owner
// is not alive and which are regular files (links not followed); names only,
// sorted. A folder that cannot be read gives none.
std::vector<std::string> find_stale_temporaries(const std::string& folder,
                                                const std::function<bool(std::string_view stem)>& wanted);

}  // namespace quobra
