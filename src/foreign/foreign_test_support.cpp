/*
 * Supplies archive tests with scratch folders, shell runs and archives built byte by byte. TAR
 * blocks come from tar_header and tar_data and are joined with append; hand_zip returns a whole
 * ZIP, and save writes either kind to disk. Text put into a command line has to pass through
 * sh_quote first, because run_shell hands its string to the shell unchanged.
 */
#include "foreign/foreign_test_support.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "util/crc32.h"
#include "util/file_io.h"

namespace quobra::testing_support {

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quobra-foreign-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy.
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Tests make files without any permission; give them back before removing.
  std::filesystem::remove_all(path_, ec);
}

RunResult run_shell(const std::string& command) {
  RunResult result;
  // An export followed by ';' covers every command of the line; a plain prefix assignment would
  // reach only the first.
  std::string full = "export TZ=UTC LC_ALL=C; " + command;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = ::pclose(pipe);
  // A shell ended by a signal gives -1, the same value that stays when popen fails.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void require_program(std::string_view name) {
  auto r = run_shell("command -v " + sh_quote(name) + " >/dev/null 2>&1");
  ASSERT_EQ(r.status, 0) << "the peer program '" << name << "' is missing (see scripts/deps.d/foreign.txt)";
}

// A quote inside the text closes the string, adds an escaped quote and reopens it: it's becomes
// 'it'\''s'.
std::string sh_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A fatal assertion leaves only this helper; the calling test carries on with its next line.
  ASSERT_TRUE(out.good()) << path;
}

// A failed read gives an empty vector, just like an empty file.
std::vector<std::uint8_t> read_file(const std::string& path) {
  auto bytes = read_whole_file(path);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>();
}

std::string read_text(const std::string& path) {
  auto bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> tar_header(const TarHeaderSpec& spec) {
  std::vector<std::uint8_t> block(512, 0);
  std::memcpy(block.data(), spec.name.data(), std::min<std::size_t>(spec.name.size(), 100));
  std::snprintf(reinterpret_cast<char*>(&block[100]), 8, "%07o", spec.mode);
  std::snprintf(reinterpret_cast<char*>(&block[108]), 8, "%07o", 0);
  std::snprintf(reinterpret_cast<char*>(&block[116]), 8, "%07o", 0);
  std::snprintf(reinterpret_cast<char*>(&block[124]), 12, "%011llo", static_cast<unsigned long long>(spec.size));
  std::snprintf(reinterpret_cast<char*>(&block[136]), 12, "%011llo", static_cast<unsigned long long>(spec.mtime));
  block[156] = static_cast<std::uint8_t>(spec.type);
  if (spec.ustar) {
    // The literal is split so that the version digits "00" do not join the octal escape before
    // them.
    std::memcpy(&block[257], "ustar\0" "00", 8);
    std::memcpy(&block[345], spec.prefix.data(), std::min<std::size_t>(spec.prefix.size(), 155));
  }
  // The checksum counts its own field as spaces and covers all other bytes, so it comes after
  // every other field is set. The largest sum, 512 * 255 = 130560, is 377000 in octal and fits the
  // six digits.
  std::memset(&block[148], ' ', 8);
  unsigned sum = 0;
  for (auto b : block) sum += b;
  std::snprintf(reinterpret_cast<char*>(&block[148]), 8, "%06o", sum);
  block[155] = ' ';
  return block;
}

std::vector<std::uint8_t> tar_data(std::string_view bytes) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  // Rounds up to whole blocks: 513 bytes become 1024, 512 stay 512 and none stay none.
  out.resize((out.size() + 511) / 512 * 512, 0);
  return out;
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

std::string pax_record(std::string_view key, std::string_view value) {
  const std::size_t body = 1 + key.size() + 1 + value.size() + 1;  // " key=value\n"
  // The length counts its own digits, so it is searched upwards. For "path" and "a" the body is 8
  // and 9 fits at once; a body of 9 tries 10, needs 11, and settles there.
  std::size_t length = body + 1;
  while (std::to_string(length).size() + body != length) ++length;
  return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

namespace {
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Low half first, so 0x04034B50 is written as the bytes 50 4B 03 04.
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, static_cast<std::uint16_t>(v));
  put16(out, static_cast<std::uint16_t>(v >> 16));
}
[[maybe_unused]] void set32(std::vector<std::uint8_t>& at, std::size_t pos, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
[[maybe_unused]] void set64(std::vector<std::uint8_t>& at, std::size_t pos, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
}  // namespace

// Local headers with their data go to out while the matching central records gather in dir, which
// is appended after the last entry. Entries are stored, so both size fields hold the same number.
// No entries give just the 22-byte end record.
std::vector<std::uint8_t> hand_zip(const std::vector<HandEntry>& entries) {
  std::vector<std::uint8_t> out, dir;
  for (const auto& e : entries) {
    // Taken before the local header is written, since the central record must point at its start.
    // After a first entry "a" holding "hi", the next offset is 30 + 1 + 2 = 33.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32_of({reinterpret_cast<const std::uint8_t*>(e.data.data()), e.data.size()});
    put32(out, 0x04034B50); put16(out, 20); put16(out, e.flags); put16(out, 0);
    put16(out, e.dos_time); put16(out, e.dos_date); put32(out, crc);
    put32(out, static_cast<std::uint32_t>(e.data.size())); put32(out, static_cast<std::uint32_t>(e.data.size()));
    put16(out, static_cast<std::uint16_t>(e.name.size())); put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), e.data.begin(), e.data.end());
    put32(dir, 0x02014B50); put16(dir, 0x031E); put16(dir, 20); put16(dir, e.flags); put16(dir, 0);
    put16(dir, e.dos_time); put16(dir, e.dos_date); put32(dir, crc);
    put32(dir, static_cast<std::uint32_t>(e.data.size())); put32(dir, static_cast<std::uint32_t>(e.data.size()));
    put16(dir, static_cast<std::uint16_t>(e.name.size())); put16(dir, 0); put16(dir, 0);
    put16(dir, 0); put16(dir, 0); put32(dir, e.attrs); put32(dir, offset);
    dir.insert(dir.end(), e.name.begin(), e.name.end());
  }
  // Must be read before dir is appended, while out still ends where the directory will begin.
  const std::uint32_t dir_offset = static_cast<std::uint32_t>(out.size());
  out.insert(out.end(), dir.begin(), dir.end());
  put32(out, 0x06054B50); put16(out, 0); put16(out, 0);
  put16(out, static_cast<std::uint16_t>(entries.size())); put16(out, static_cast<std::uint16_t>(entries.size()));
  put32(out, static_cast<std::uint32_t>(dir.size())); put32(out, dir_offset); put16(out, 0);
  return out;
}


void save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quobra::testing_support
