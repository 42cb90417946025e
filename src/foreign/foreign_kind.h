#pragma once
// Telling a foreign archive (ZIP, TAR, TAR.GZ, GZIP) from a native one, naming
// the archive formats that are recognised but not read, and the small text and
// number rules that the ZIP and TAR readers share.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quobra {

enum class ForeignKind : std::uint8_t { Zip = 0, Tar = 1, TarGz = 2, Gzip = 3, None = 255 };

// Decided from the first 512 bytes and the name. None for a native archive, a
// package, an unreadable file or any other kind. Never fails.
ForeignKind detect_foreign_kind(std::string_view path);

// The same decision from bytes already read (at most the first 512 of the
// file) and the path text; the pure half of detect_foreign_kind.
ForeignKind detect_foreign_kind_from_head(std::span<const std::uint8_t> head, std::string_view path);

// By the name alone: ".tgz"/".tar.gz" TAR.GZ, ".gz" GZIP, ".tar" TAR, the ZIP
// family of extensions ZIP; None otherwise. ASCII case is ignored.
ForeignKind guess_foreign_kind_from_name(std::string_view name);

// "ZIP", "TAR", "TAR.GZ (compressed TAR)", "GZIP"; empty for None.
std::string_view foreign_kind_label(ForeignKind kind);

// A numeric TAR header field: octal text (NUL-ended, trimmed, optional '+'),
// or the base-256 form when the first byte's top bit is set. 0 for an empty,
// invalid, negative or overflowing field.
std::uint64_t parse_tar_number(std::span<const std::uint8_t> field);

// True when a 512-byte block carries a valid TAR header checksum (the stored
// value equals the unsigned or the signed byte sum, the checksum field counted
// as spaces). A stored value of 0 never passes.
bool tar_checksum_ok(std::span<const std::uint8_t, 512> block);

// The name an entry is listed under: backslashes become '/', leading "./"
// pairs and trailing '/' are removed.
std::string normalize_foreign_name(std::string_view name);

// "7z", "RAR", "XZ", "bzip2", "Zstandard" or "compress" for a file that starts
// with that format's signature; nothing otherwise (also when unreadable).
std::optional<std::string_view> name_unsupported_format(std::string_view path);
std::optional<std::string_view> name_unsupported_format_from_head(std::span<const std::uint8_t> head);

}  // namespace quobra
