#include "foreign/foreign_test_support.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace quobra::testing_support {

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/quobra-foreign-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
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
  std::string full = "export TZ=UTC LC_ALL=C; " + command;
  FILE* pipe = ::popen(full.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void require_program(std::string_view name) {
  auto r = run_shell("command -v " + sh_quote(name) + " >/dev/null 2>&1");
  ASSERT_EQ(r.status, 0) << "the peer program '" << name << "' is missing (see scripts/deps.d/foreign.txt)";
}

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
  ASSERT_TRUE(out.good()) << path;
}

std::vector<std::uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
    std::memcpy(&block[257], "ustar\0" "00", 8);
    std::memcpy(&block[345], spec.prefix.data(), std::min<std::size_t>(spec.prefix.size(), 155));
  }
  std::memset(&block[148], ' ', 8);
  unsigned sum = 0;
  for (auto b : block) sum += b;
  std::snprintf(reinterpret_cast<char*>(&block[148]), 8, "%06o", sum);
  block[155] = ' ';
  return block;
}

std::vector<std::uint8_t> tar_data(std::string_view bytes) {
  std::vector<std::uint8_t> out(bytes.begin(), bytes.end());
  out.resize((out.size() + 511) / 512 * 512, 0);
  return out;
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
  to.insert(to.end(), bytes.begin(), bytes.end());
}

std::string pax_record(std::string_view key, std::string_view value) {
  const std::size_t body = 1 + key.size() + 1 + value.size() + 1;  // " key=value\n"
  std::size_t length = body + 1;
  while (std::to_string(length).size() + body != length) ++length;
  return std::to_string(length) + " " + std::string(key) + "=" + std::string(value) + "\n";
}

}  // namespace quobra::testing_support
