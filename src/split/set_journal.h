#pragma once
// The record a placement of a volume set writes before it moves any name,
// so that the next command on the name can finish a placement whose program
// was killed, or undo it (set_placement.h). It lists every file the
// placement touches: each file of the new set with the name it waits under,
// and each file the new set replaces (the old set, or with overwriting a
// file in its way) with the name it is moved aside to. Files are known by
// device and inode, so that a name somebody else took over meanwhile is
// never touched. Names are file names in the journal's own folder.
//
// Layout (little-endian), doc/volume_format.md:
//   8  ASCII "QOBSETJ1"
//   4  u32 writer's process id
//   2  u16 length of the first volume's file name, then its bytes
//   4  u32 entry count, then per entry:
//        1  role: 1 new, 2 replaced
//        4  u32 volume number (1 is the first file)
//        8  u64 device   8  u64 inode
//        2  u16 length of the waiting or aside name, then its bytes
//   4  u32 CRC-32 (IEEE) of every byte before it
// Stateless; any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quobra {

inline constexpr std::string_view kSetJournalMagic = "QOBSETJ1";
// A journal longer than this is not one of ours (two entries for each of
// 89,999 volumes fit well within it).
inline constexpr std::size_t kMaxSetJournalSize = 64u << 20;

enum class JournalRole : std::uint8_t {
  New = 1,       // a file of the new set; `name` is where it waits
  Replaced = 2,  // a file the new set replaces; `name` is where it is put aside
};

struct JournalEntry {
  JournalRole role = JournalRole::New;
  std::uint32_t volume = 1;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string name;
  bool operator==(const JournalEntry&) const = default;
};

struct SetJournal {
  std::uint32_t writer = 0;
  std::string first_name;  // volume 1's file name
  std::vector<JournalEntry> entries;
  bool operator==(const SetJournal&) const = default;
};

std::vector<std::uint8_t> encode_set_journal(const SetJournal& journal);

// None for anything but a whole journal: a wrong magic, a cut or a CRC that
// does not match, a name that is empty, longer than 255 bytes, "." or "..",
// or holds '/' or NUL, a volume number of 0 or past the readers' limit, an
// unknown role, or bytes after the CRC.
std::optional<SetJournal> decode_set_journal(std::span<const std::uint8_t> bytes);

// Whether every name in the journal is one that a placement of the set
// named `name` (a file name, any name of the set) gives, and the journal
// records a new set whole: only such a journal may be acted on, since
// settling it moves and removes the files it names. The names are
// - the first name: `name` itself, unless that is a later volume's name, or
//   the stem's ".qob" or ".run" name (which share their volume names);
// - for each file of the new set its volume's name with the placement's tag
//   and ".new", or with the journal writer's temporary tag (the first file
//   also as the self-extractor being built, kSfxBuildSuffix);
// - for each file replaced its volume's name with the tag and ".old";
// with one tag for all. The new set's volumes are 1 to its last, each once;
// a replaced volume is there at most once.
bool journal_names_only_its_set(const SetJournal& journal, std::string_view name);

// Whether the bytes are a beginning of the magic (none at all included):
// what a journal holds that its writer was killed while making, before any
// name moved.
bool is_unwritten_set_journal(std::span<const std::uint8_t> bytes);

}  // namespace quobra
