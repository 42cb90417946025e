// Extracts arbitrary bytes as a ZIP, TAR, TAR.GZ or GZIP file (the first byte
// picks the kind and the overwrite policy) into a scratch folder that already
// holds a planted symbolic link. Whatever the names and links say, nothing
// may appear beside the destination, nothing may be written through the
// planted link, and no link may be created inside the destination.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "foreign/foreign_extract.h"

namespace {

namespace fs = std::filesystem;

std::string g_folder;

void remove_work_folder() {
  std::error_code ec;
  fs::remove_all(g_folder, ec);
}

// A folder of its own, memory-backed when the system has one, removed when
// the fuzzer exits: work/ holds the input, work/dest the output, and
// work/outside the file that a planted link in work/dest points at.
const std::string& work_folder() {
  if (g_folder.empty()) {
    std::string templ = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/quobra-fuzz-foreign-XXXXXX"
                                                        : "/tmp/quobra-fuzz-foreign-XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    g_folder = templ;
    std::atexit(&remove_work_folder);
  }
  return g_folder;
}

void write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

class SilentConsole final : public quobra::ExtractConsole {
 public:
  void write_line(std::string_view) override {}
  void write_warning(std::string_view) override {}
  quobra::OverwriteAnswer read_answer(std::string_view) override { return quobra::OverwriteAnswer::All; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string& work = work_folder();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(work)) fs::remove_all(entry.path(), ec);
  fs::create_directories(work + "/dest/planted-dir");
  fs::create_directories(work + "/outside");
  write_bytes(work + "/outside/victim", reinterpret_cast<const std::uint8_t*>("v"), 1);
  fs::create_symlink(work + "/outside", work + "/dest/planted");
  fs::create_symlink(work + "/outside/victim", work + "/dest/planted-file");

  static constexpr const char* kNames[] = {"in.zip", "in.tar", "in.tgz", "in.gz"};
  const std::string input = work + "/" + kNames[data[0] & 3];
  write_bytes(input, data + 1, size - 1);

  quobra::JobOptions job;
  job.archive_path = input;
  job.destination_dir = work + "/dest";
  job.quiet = true;
  job.overwrite_mode = static_cast<quobra::OverwriteMode>((data[0] >> 2) & 3);
  job.command = (data[0] & 0x10) ? quobra::CommandCode::ExtractFlat : quobra::CommandCode::ExtractWithPaths;
  SilentConsole console;
  (void)quobra::extract_foreign_archive(job, nullptr, console);

  std::size_t beside = 0;
  for (const auto& entry : fs::directory_iterator(work)) {
    const std::string name = entry.path().filename().string();
    if (name != "dest" && name != "outside" && entry.path() != input) std::abort();
    ++beside;
  }
  if (beside != 3) std::abort();
  std::size_t outside = 0;
  for (const auto& entry : fs::recursive_directory_iterator(work + "/outside")) {
    if (entry.path().filename() != "victim" || fs::file_size(entry.path()) != 1) std::abort();
    ++outside;
  }
  if (outside != 1) std::abort();
  for (const auto& entry : fs::recursive_directory_iterator(work + "/dest")) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink() && entry.path().parent_path() != work + "/dest") std::abort();
    if (entry.is_symlink() && name != "planted" && name != "planted-file") std::abort();
  }
  return 0;
}
