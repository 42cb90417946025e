#pragma once
// The temporaries an add keeps beside its output while it runs: the volume
// parts, the self-extracting file being built and the workers' part files,
// each tagged with the id of the process writing it and marked as being
// written while open. A process that was killed leaves them behind; the next
// add of the same output removes those whose writer is provably gone, and
// never touches another's that still runs, here or on another host.

#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// Whether the stem of a tagged temporary names one of those of the output
// whose file name is output_name: the output itself, a later volume of it,
// its self-extractor build (".sfx") or a part file (".part{n}").
bool is_add_temporary_stem(std::string_view output_name, std::string_view stem);

// Removes, beside output_path, the add temporaries of it that nothing can
// still want: no process here has their owner's id, none of that owner's
// temporaries there is marked as being written, and they are this user's
// regular files. Returns their paths; what cannot be removed stays.
std::vector<std::string> remove_stale_add_temporaries(const std::string& output_path);

}  // namespace quobra
