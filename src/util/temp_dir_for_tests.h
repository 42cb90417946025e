#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when dropped.

#include <sys/types.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quobra::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
void write_file(const std::string& path, const std::string& text);
// A whole file; empty when it cannot be read.
std::vector<std::uint8_t> read_file(const std::string& path);
std::string read_text(const std::string& path);
bool exists(const std::string& path);
// The size of the file at path, links followed; 0 when there is none.
std::uint64_t size_of(const std::string& path);
std::vector<std::string> list_folder(const std::string& path);  // sorted names

// What one name of a folder tree holds: the file's identity, and its bytes
// (a link: its target; a folder: nothing).
struct HeldFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::string content;
  bool operator==(const HeldFile&) const = default;
};
void PrintTo(const HeldFile& held, std::ostream* out);
// Every name under root (root itself left out, links not followed), as the
// path below root, with what it holds: for a test that something touched
// no file, not even to put an equal one in its place.
std::map<std::string, HeldFile> files_held(const std::string& root);

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// n bytes that no coder shrinks, quick to make even by the hundred megabytes;
// one seed gives the same bytes every time.
std::vector<std::uint8_t> noise_bytes(std::size_t n, std::uint64_t seed = 0);

// n bytes of lines of random words, every sixth or so one of 64 lines that
// come back again and again: text that codes to about two fifths of its
// size, with the far repeats that long-distance matching finds, which a
// Zstandard library's worker threads and its own thread code into different
// bytes. One seed gives the same text every time.
std::string repeating_lines(std::size_t n, std::uint32_t seed = 1);

// A process id that no process has any more (a child that has ended and been
// reaped).
pid_t dead_pid();

}  // namespace quobra::testing
