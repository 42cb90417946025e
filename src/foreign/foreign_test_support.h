#pragma once
// Helpers of the foreign-archive tests: a scratch folder, running the peer
// programs that make and check archives, and a builder of TAR headers for the
// hand-made hostile cases.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quobra::testing_support {

// A fresh folder under the temporary directory, removed with its contents.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

struct RunResult {
  int status = -1;  // exit status, -1 when the program did not exit normally
  std::string out;  // standard output
};

// Runs a shell command line (with TZ=UTC and LC_ALL=C); standard error goes
// to the test's own.
RunResult run_shell(const std::string& command);

// Fails the current test loudly when a peer program is missing: the package
// belongs in scripts/deps.d/foreign.txt.
void require_program(std::string_view name);

// Quoting for a shell command line.
std::string sh_quote(std::string_view text);

void write_file(const std::string& path, std::string_view bytes);
std::vector<std::uint8_t> read_file(const std::string& path);
std::string read_text(const std::string& path);

// One 512-byte TAR header with a valid checksum.
struct TarHeaderSpec {
  std::string name;
  char type = '0';
  std::uint64_t size = 0;
  std::uint32_t mode = 0644;
  std::uint64_t mtime = 0;
  std::string prefix;
  bool ustar = true;
};
std::vector<std::uint8_t> tar_header(const TarHeaderSpec& spec);
inline std::vector<std::uint8_t> tar_header(std::string name, char type = '0', std::uint64_t size = 0,
                                            std::uint64_t mtime = 0, std::string prefix = {}, bool ustar = true) {
  TarHeaderSpec spec;
  spec.name = std::move(name);
  spec.type = type;
  spec.size = size;
  spec.mtime = mtime;
  spec.prefix = std::move(prefix);
  spec.ustar = ustar;
  return tar_header(spec);
}
// Data followed by its padding to a whole block.
std::vector<std::uint8_t> tar_data(std::string_view bytes);
void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes);
// A pax record "<len> key=value\n" with the length computed.
std::string pax_record(std::string_view key, std::string_view value);

// A small stored-only ZIP written by hand, for names and attributes that the
// peer programs do not produce.
struct HandEntry {
  std::string name;
  std::string data;
  std::uint16_t flags = 0;
  std::uint32_t attrs = 0;
  std::uint16_t dos_time = 0, dos_date = 0;
};
std::vector<std::uint8_t> hand_zip(const std::vector<HandEntry>& entries);
void save(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace quobra::testing_support
