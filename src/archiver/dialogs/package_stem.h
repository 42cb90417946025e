#pragma once
// The file name a new package gets from the name the user gave it: letters
// and digits of any script with their combining marks (a virama, a nukta, an
// Arabic vowel sign), spaces, "-", "." and "_" stay, everything else
// (a path separator, a colon, a question mark, a control character) becomes
// "_", so the name can never reach another folder or a name the file system
// refuses. Dots and spaces at the ends are dropped, so a package is never a
// hidden file; nothing left gives "package".

#include <string>
#include <string_view>

namespace quobra {

std::string package_file_stem(std::string_view name);

}  // namespace quobra
