#pragma once
// What a file given to the window is, read from its first bytes without
// opening it as a whole: a native archive (possibly behind a self-extractor
// program part), a foreign archive the browser reads, something the program
// recognises but does not list, or nothing readable. One peek at the native
// header serves the probe, the legal statement and the cover: the sections
// before the wanted one are skipped, never decrypted, so an encrypted
// archive shows its statement and cover before any password is asked.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "job/command_error.h"
#include "util/byte_stream.h"

namespace quobra {

// How far a header peek reads.
enum class HeaderPeekDepth : std::uint8_t { Flags, Statement, Cover };

struct HeaderPeek {
  std::uint8_t head[8] = {};  // the first 8 bytes, whatever they are
  bool native = false;        // they are the native signature
  std::uint8_t flags = 0;
  std::optional<std::string> legal_text;
  std::optional<std::vector<std::uint8_t>> cover;
};

// Reads 12 bytes, and for a native archive the sections up to `depth`.
// Errors are Damaged with the reader's messages: "'{}' is not a valid .qob
// archive (file too short).", "Archive header is truncated.", "The
// archive's legal statement is damaged.", "The archive's cover is damaged.".
std::expected<HeaderPeek, CommandError> peek_archive_header(ByteReader& input, std::string_view shown_path,
                                                            HeaderPeekDepth depth);

// The same on a file, its volumes and an appended archive included; opening
// fails as "Cannot open '{}': {}" (Fatal).
std::expected<HeaderPeek, CommandError> peek_archive_file(const std::string& path, HeaderPeekDepth depth);

struct ProbedArchive {
  bool encrypted = false;
};
struct ProbeDescribed {
  std::string text;  // a sound bank, library, package or unread format
};
struct ProbeUnreadable {
  std::string text;
};
using ArchiveProbe = std::variant<ProbedArchive, ProbeDescribed, ProbeUnreadable>;

ArchiveProbe probe_archive_file(const std::string& path);

// The archive's legal statement, none when the header has none. A file that
// is not a native archive is Damaged "'{}' is not a .qob archive.".
std::expected<std::optional<std::string>, CommandError> read_archive_legal_statement(const std::string& path);

// The cover bytes of a native archive, else of a sound bank or package, as
// stored; none on any failure.
std::optional<std::vector<std::uint8_t>> read_cover_bytes(const std::string& path);

}  // namespace quobra
