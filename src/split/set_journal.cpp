/*
 * Turns a set journal into bytes and back, and judges whether a decoded one may be acted on.
 * Decoding checks the form: magic, CRC, field ranges and exact length. journal_names_only_its_set
 * then checks the meaning, comparing the names with those that a placement of the set would give.
 * A caller needs both steps before it moves or removes a file, since a matching CRC says nothing
 * about which files are named.
 */
#include "split/set_journal.h"

#include <algorithm>

#include <fmt/format.h>

#include "split/volume_format.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

void put_name(std::vector<std::uint8_t>& out, std::string_view name) {
  put_le<std::uint16_t>(out, static_cast<std::uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

// Names are meant for the journal's own folder; a slash or ".." would lead out of it, and a NUL
// would cut the name short in system calls.
bool is_plain_file_name(std::string_view name) {
  return !name.empty() && name.size() <= 255 && name != "." && name != ".." &&
         name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Reads forward through the journal's bytes; every take fails once the
// bytes run out.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <class T>
  std::optional<T> take() {
    // Compares with what remains; at_ never passes the end, so the subtraction cannot wrap.
    if (bytes_.size() - at_ < sizeof(T)) return std::nullopt;
    T value = get_le<T>(bytes_, at_);
    at_ += sizeof(T);
    return value;
  }
  std::optional<std::string> take_name() {
    auto length = take<std::uint16_t>();
    if (!length || bytes_.size() - at_ < *length) return std::nullopt;
    std::string name(reinterpret_cast<const char*>(bytes_.data() + at_), *length);
    at_ += *length;
    if (!is_plain_file_name(name)) return std::nullopt;
    return name;
  }
  std::size_t at() const { return at_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Whether `name` is `volume_name` under the temporary tag of the journal's
// writer, as a part grows where the folder holds no nameless files.
bool is_writers_temporary(std::string_view name, std::string_view volume_name, std::uint32_t volume,
                          std::uint32_t writer) {
  // The owner is narrowed to 32 bits to compare it with the journal's u32 writer field.
  const auto temporary = parse_temporary_name(name);
  if (!temporary || static_cast<std::uint32_t>(temporary->owner) != writer) return false;
  if (temporary->stem == volume_name) return true;
  // The three tests together mean exactly the volume name followed by the suffix; the length test
  // rules out extra text between them. Only the first volume can be a self-extractor.
  return volume == 1 && temporary->stem.size() == volume_name.size() + kSfxBuildSuffix.size() &&
         temporary->stem.starts_with(volume_name) && temporary->stem.ends_with(kSfxBuildSuffix);
}

}  // namespace

std::vector<std::uint8_t> encode_set_journal(const SetJournal& journal) {
  std::vector<std::uint8_t> out(kSetJournalMagic.begin(), kSetJournalMagic.end());
  put_le<std::uint32_t>(out, journal.writer);
  put_name(out, journal.first_name);
  put_le<std::uint32_t>(out, static_cast<std::uint32_t>(journal.entries.size()));
  for (const JournalEntry& entry : journal.entries) {
    out.push_back(static_cast<std::uint8_t>(entry.role));
    put_le<std::uint32_t>(out, entry.volume);
    put_le<std::uint64_t>(out, entry.device);
    put_le<std::uint64_t>(out, entry.inode);
    put_name(out, entry.name);
  }
  // The CRC is computed before put_le appends it, so it covers the magic and all fields but not
  // itself.
  put_le<std::uint32_t>(out, crc32_of(out));
  return out;
}

std::optional<SetJournal> decode_set_journal(std::span<const std::uint8_t> bytes) {
  // The lower bound of 12 bytes, magic plus CRC, keeps the subtraction of 4 below from wrapping.
  if (bytes.size() > kMaxSetJournalSize || bytes.size() < kSetJournalMagic.size() + 4 ||
      !std::equal(kSetJournalMagic.begin(), kSetJournalMagic.end(), bytes.begin()))
    return std::nullopt;
  const std::span<const std::uint8_t> body = bytes.first(bytes.size() - 4);
  if (crc32_of(body) != get_le<std::uint32_t>(bytes, body.size())) return std::nullopt;
  Cursor cursor(body.subspan(kSetJournalMagic.size()));
  SetJournal journal;
  auto writer = cursor.take<std::uint32_t>();
  auto first = cursor.take_name();
  auto count = cursor.take<std::uint32_t>();
  if (!writer || !first || !count) return std::nullopt;
  journal.writer = *writer;
  journal.first_name = std::move(*first);
  // Nothing is reserved from the count, so one far larger than the data just ends at the first
  // take that fails.
  for (std::uint32_t i = 0; i < *count; ++i) {
    auto role = cursor.take<std::uint8_t>();
    auto volume = cursor.take<std::uint32_t>();
    auto device = cursor.take<std::uint64_t>();
    auto inode = cursor.take<std::uint64_t>();
    auto name = cursor.take_name();
    if (!role || !volume || !device || !inode || !name) return std::nullopt;
    // Checked as a number before the cast, so that no JournalRole outside the two known values
    // arises.
    if (*role != static_cast<std::uint8_t>(JournalRole::New) && *role != static_cast<std::uint8_t>(JournalRole::Replaced))
      return std::nullopt;
    if (*volume == 0 || *volume > kMaxVolumes) return std::nullopt;
    journal.entries.push_back({static_cast<JournalRole>(*role), *volume, *device, *inode, std::move(*name)});
  }
  // The cursor started after the magic, hence the subtraction. Bytes left between the last entry
  // and the CRC make the journal invalid.
  if (cursor.at() != body.size() - kSetJournalMagic.size()) return std::nullopt;
  return journal;
}

bool journal_names_only_its_set(const SetJournal& journal, std::string_view name) {
  const std::string_view stem = volume_stem(name);
  const std::string& first = journal.first_name;
  const bool first_is_own = first == fmt::format("{}.qob", stem) || first == fmt::format("{}.run", stem) ||
                            (first == name && !is_later_volume_name(name, name));
  if (!first_is_own) return false;
  std::optional<std::uint64_t> tag;
  // The first tag found sets the one for the whole journal, and each later one must equal it, so
  // files of two placements cannot be mixed.
  auto same_tag = [&tag](std::optional<std::uint64_t> found) {
    if (!found || (tag && *tag != *found)) return false;
    tag = found;
    return true;
  };
  std::vector<std::uint32_t> new_volumes, replaced_volumes;
  for (const JournalEntry& entry : journal.entries) {
    if (entry.volume == 0 || entry.volume > kMaxVolumes) return false;
    const std::string volume_name(path_last_component(volume_file_name(first, entry.volume)));
    if (entry.role == JournalRole::New) {
      // A writer's temporary name is tried first and leaves the tag unset, as it carries the
      // process id instead.
      if (!is_writers_temporary(entry.name, volume_name, entry.volume, journal.writer) &&
          !same_tag(staged_volume_tag(entry.name, volume_name)))
        return false;
      new_volumes.push_back(entry.volume);
    } else {
      if (!same_tag(aside_volume_tag(entry.name, volume_name))) return false;
      replaced_volumes.push_back(entry.volume);
    }
  }
  // Entries may come in any order, but once sorted they must read 1, 2, 3 and so on. Volumes 2, 1,
  // 3 pass; 1, 3 fail at the second place, and so do 1, 1.
  std::sort(new_volumes.begin(), new_volumes.end());
  for (std::size_t i = 0; i < new_volumes.size(); ++i)
    if (new_volumes[i] != i + 1) return false;
  // Sorting puts equal numbers side by side for adjacent_find. Gaps are fine here, and so is an
  // empty list, but the new set needs at least one volume.
  std::sort(replaced_volumes.begin(), replaced_volumes.end());
  return !new_volumes.empty() &&
         std::adjacent_find(replaced_volumes.begin(), replaced_volumes.end()) == replaced_volumes.end();
}

bool is_unwritten_set_journal(std::span<const std::uint8_t> bytes) {
  // The size test comes first, so equal never reads past the magic: "QOBS" passes, and so does the
  // whole magic, but not one byte more.
  return bytes.size() <= kSetJournalMagic.size() && std::equal(bytes.begin(), bytes.end(), kSetJournalMagic.begin());
}

}  // namespace quobra
