/*
 * Helpers for tests that work on real files: a scratch folder that lives as long as its TempDir,
 * short calls to write, read and list files, a snapshot of a folder tree, and generated data. The
 * snapshot records device and inode beside the content, so comparing two of them also shows a file
 * swapped for an equal one. The generators depend only on their arguments, which keeps test data
 * repeatable.
 */
#include "util/temp_dir_for_tests.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <stdexcept>

#include "util/file_io.h"

namespace quobra::testing {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/quobra-test-XXXXXX";
  // mkdtemp() replaces the X's in templ itself, so templ then holds the folder's real name.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error code, a failed removal is reported there instead of being thrown out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_file(const std::string& path, const std::string& text) {
  write_file(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// In large reads: a byte at a time through a stream iterator takes seconds
// for a font under a memory checker.
std::vector<std::uint8_t> read_file(const std::string& path) {
  auto bytes = read_whole_file(path);
  return bytes ? std::move(*bytes) : std::vector<std::uint8_t>();
}

std::string read_text(const std::string& path) {
  const std::vector<std::uint8_t> bytes = read_file(path);
  return {bytes.begin(), bytes.end()};
}

bool exists(const std::string& path) {
  // lstat() looks at the link itself, so a dangling link exists here, while size_of() gives 0 for
  // it.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::uint64_t size_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::vector<std::string> list_folder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

void PrintTo(const HeldFile& held, std::ostream* out) {
  *out << "inode " << held.inode << " '" << held.content << "'";
}

std::map<std::string, HeldFile> files_held(const std::string& root) {
  std::map<std::string, HeldFile> held;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = item.path().string();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    HeldFile file{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), {}};
    if (S_ISREG(st.st_mode)) file.content = read_text(path);
    if (S_ISLNK(st.st_mode)) file.content = std::filesystem::read_symlink(path).string();
    // The key keeps the slash after root: with root /tmp/a, the file /tmp/a/b/c is held as /b/c.
    held.emplace(path.substr(root.size()), std::move(file));
  }
  return held;
}

// xorshift64, eight bytes a step; a last part shorter than eight stays zero.
std::vector<std::uint8_t> noise_bytes(std::size_t n, std::uint64_t seed) {
  std::vector<std::uint8_t> bytes(n);
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ seed;
  // For n = 20 the steps start at 0 and 8, and bytes 16 to 19 stay zero.
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(bytes.data() + i, &x, 8);
  }
  return bytes;
}

namespace {

class WordMaker {
 public:
  explicit WordMaker(std::uint32_t seed) : x_(seed) {}
  // Gives out the top 8 of the 32 bits, 0 to 255, because the low bits of such a generator repeat
  // after short periods.
  std::uint32_t next() { return (x_ = x_ * 1664525u + 1013904223u) >> 24; }
  std::string word() {
    std::string w;
    for (std::uint32_t n = 2 + next() % 8; n > 0; --n) w += static_cast<char>('a' + next() % 26);
    return w;
  }

 private:
  std::uint32_t x_;
};

}  // namespace

std::string repeating_lines(std::size_t n, std::uint32_t seed) {
  // The fixed seed gives the same 64 refrains whatever seed is passed in; that one only picks
  // among them and makes the lines between.
  WordMaker refrain_maker(99);
  std::vector<std::string> refrains;
  while (refrains.size() < 64) {
    std::string line;
    while (line.size() < 100) line += refrain_maker.word() + ' ';
    refrains.push_back(line + '\n');
  }
  WordMaker words(seed);
  std::string out;
  // A line adds at most 120 bytes (12 words of 9 letters, each with a separator), so the overshoot
  // past n fits the reserve.
  out.reserve(n + 128);
  while (out.size() < n) {
    if (words.next() % 6 == 0) {
      out += refrains[words.next() % refrains.size()];
      continue;
    }
    for (std::uint32_t count = 1 + words.next() % 12; count > 0; --count) out += words.word() + (count > 1 ? ' ' : '\n');
  }
  out.resize(n);
  return out;
}

pid_t dead_pid() {
  const pid_t child = ::fork();
  // _exit() ends the child without running exit handlers or flushing stdio buffers copied from the
  // parent.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

}  // namespace quobra::testing
