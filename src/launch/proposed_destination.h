#pragma once
// The folder proposed for extracting an archive, by both programs: beside
// the archive, named after it without its last extension. A name without an extension would
// propose the archive's own path, where no folder can be made, so such a
// name gets "-files" appended ("photos" proposes "photos-files").

#include <filesystem>
#include <string>

namespace quobra {

// The file name without its last extension; a name without a dot, or whose
// only dot is its first character, stays whole. Empty for no file name.
std::string file_stem_text(const std::filesystem::path& path);

// The proposed folder with the archive name's own bytes ("archive" when the
// path names no file): what a run that nobody edits creates.
std::filesystem::path proposed_extract_path(const std::filesystem::path& archive);

// The same as display text, for a field a person reads and edits.
std::string proposed_extract_folder(const std::filesystem::path& archive);

}  // namespace quobra
