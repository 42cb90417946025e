#pragma once
// Names and limits of a volume set. Volume 1 is the archive itself; volumes 2
// to 100 are the stem with ".q01" .. ".q99"; from volume 101 on ".100",
// ".101", ... (the number minus one). Parts grow nameless, or under the
// final name plus the writing process's temporary tag (".quobra-{pid}.tmp"),
// and take their names only when the whole archive is complete, through the
// placement's journal and staged and aside names (set_placement.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quobra {

inline constexpr std::uint64_t kMinVolumeSize = 65536;
inline constexpr std::uint32_t kMaxVolumes = 89999;
inline constexpr std::size_t kVolumeBufferSize = 262144;
// The self-extracting file grows under its final name plus this and the
// temporary tag.
inline constexpr std::string_view kSfxBuildSuffix = ".sfx";

// The stem of path's file name, which names the set's volumes: the name up
// to its last dot; a name without a dot, or whose only dot leads it, is its
// own stem.
std::string_view volume_stem(std::string_view path);

// Path of volume n of the set whose first volume is path; n of 0 or 1 gives
// the path unchanged.
std::string volume_file_name(std::string_view path, std::uint32_t n);

// The self-extracting output for an archive path: its file name replaced by
// the stem and ".run" (backup.qob and backup give backup.run; a.b.c gives
// a.b.run).
std::string sfx_output_path(std::string_view archive_path);

// The journal a placement of a volume set keeps beside it (set_placement.h):
// the stem of the first volume's name and ".quobra-journal", one per stem,
// since x.qob and x.run share their volume names.
std::string set_journal_path(std::string_view first_path);

// Where a placement keeps a file while it moves the names: a volume's file
// name with ".quobra-", the placement's tag as 16 hexadecimal digits and
// ".new" (a file of the new set waiting for its name) or ".old" (a file the
// new set replaces, put aside until the new set has its names).
std::string staged_volume_name(std::string_view volume_name, std::uint64_t tag);
std::string aside_volume_name(std::string_view volume_name, std::uint64_t tag);
// The tag of a file name that is exactly the staged (or aside) name of
// `volume_name` for one; none for any other name.
std::optional<std::uint64_t> staged_volume_tag(std::string_view name, std::string_view volume_name);
std::optional<std::uint64_t> aside_volume_tag(std::string_view name, std::string_view volume_name);

// Whether `name` is the file name of volume 2 or a later one of the set whose
// first volume is named `first_name` (both file names, without folders).
bool is_later_volume_name(std::string_view first_name, std::string_view name);

}  // namespace quobra
