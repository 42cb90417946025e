#pragma once
// Telling a foreign archive (ZIP, TAR, TAR.GZ, GZIP) from a native one.

#include <cstdint>
#include <string>
#include <string_view>

namespace quobra {

enum class ForeignKind : std::uint8_t { Zip = 0, Tar = 1, TarGz = 2, Gzip = 3, None = 255 };

// Decided from the first 512 bytes and the name. None for a native archive, a
// package, an unreadable file or any other kind. Never fails.
ForeignKind detect_foreign_kind(std::string_view path);

// "ZIP", "TAR", "TAR.GZ (compressed TAR)", "GZIP"; empty for None.
std::string_view foreign_kind_label(ForeignKind kind);

}  // namespace quobra
