#pragma once
// The temporaries an add, or a delete rewriting an archive, keeps beside its
// output while it runs, where the folder's file system holds no nameless
// files: the volume parts, the self-extracting file being built and the
// workers' part files, each tagged with the id of the process writing it.
// Only that process removes them; a run that was killed leaves them behind,
// and the next add or delete of the same output names them for the user to
// look at, never deleting a file it did not make.

#include <string>
#include <string_view>
#include <vector>

namespace quobra {

// Whether the stem of a tagged temporary names one of those of the output
// whose file name is output_name: the output itself, a later volume of it,
// its self-extractor build (".sfx") or a part file (".part{n}").
bool is_add_temporary_stem(std::string_view output_name, std::string_view stem);

// The add temporaries of output_path beside it whose owner's id names no
// process here: their paths, sorted. Nothing is removed.
std::vector<std::string> find_add_leftovers(const std::string& output_path);

}  // namespace quobra
