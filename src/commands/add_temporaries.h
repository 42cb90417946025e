#pragma once
// The temporaries an add keeps beside its output while it runs: the volume
// parts, the self-extracting file being built and the workers' part files,
// each tagged with the id of the process writing it. A process that was
// killed leaves them behind; the next add of the same output removes those
// whose process no longer runs, and never touches another's that still does.

#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// Whether the stem of a tagged temporary names one of those of the output
// whose file name is output_name: the output itself, a later volume of it,
// its self-extractor build (".sfx") or a part file (".part{n}").
bool is_add_temporary_stem(std::string_view output_name, std::string_view stem);

// Removes, beside output_path, the add temporaries of it whose process no
// longer runs; returns their paths. Failures to remove are ignored.
std::vector<std::string> remove_stale_add_temporaries(const std::string& output_path);

}  // namespace quobra
