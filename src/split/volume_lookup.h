#pragma once
// Looking at the files around a volume set: the first volume of a set from
// any volume's name, and another archive that already owns the volume names
// a new archive would write. Both only read metadata and a few header bytes,
// and never fail.

#include <optional>
#include <string>

namespace quobra {

// The set's first volume for a path ending in ".q01".."q99" (either case) or
// in three or more digits: "<stem>.qob", else "<stem>.run", when it is a
// regular file that the name or its content shows to be an archive (when both
// are, and only the .run one was written split, that one); the path unchanged
// otherwise.
std::string find_first_volume(const std::string& path);

// x.qob and x.run share the volume names x.q01, x.q02, ... A new archive at
// output_path would overwrite those volumes or sweep them away as stale, and
// a new split one would put volumes where a split archive's reader looks for
// its own. The answer is the path of another archive of the same stem in the
// same folder whose header says it is split, when its second volume exists or
// the new archive is split; none when the volume names are free to use.
std::optional<std::string> find_other_volume_owner(const std::string& output_path, bool writing_volumes);

// Whether the file holds an archive (at its start, or behind a program part)
// whose header names a volume size, that is, one written as a split set.
bool header_names_volume_size(const std::string& path);

}  // namespace quobra
