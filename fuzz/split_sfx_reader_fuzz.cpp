// Feeds arbitrary file contents to the self-extractor probe and the volume
// reader: a trailer that is found must lie inside the file, the reader must
// deliver exactly the archive bytes it names, and a trailer written for the
// contents must be found again with the same numbers.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "split/sfx_format.h"
#include "split/volume_reader.h"
#include "split/volume_lookup.h"

namespace {

std::string g_folder;

void remove_work_folder() {
  ::unlink((g_folder + "/x.run").c_str());
  ::rmdir(g_folder.c_str());
}

// A folder of its own, memory-backed when the system has one (every run
// writes a file), removed when the fuzzer exits.
const std::string& work_folder() {
  if (g_folder.empty()) {
    std::string templ = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/quobra-fuzz-sfx-XXXXXX"
                                                        : "/tmp/quobra-fuzz-sfx-XXXXXX";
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

std::vector<std::uint8_t> read_through(const std::string& path) {
  std::vector<std::uint8_t> out;
  auto reader = quobra::VolumeReader::open(path);
  if (!reader) return out;
  std::uint8_t chunk[4096];
  for (;;) {
    auto got = (*reader)->read(chunk);
    if (!got || *got == 0) return out;
    out.insert(out.end(), chunk, chunk + *got);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = work_folder() + "/x.run";
  write_bytes(path, data, size);
  if (auto found = quobra::probe_sfx_trailer(path)) {
    if (size < quobra::kSfxTrailerSize) std::abort();
    if (found->archive_offset + found->archive_length > size - quobra::kSfxTrailerSize) std::abort();
    auto got = read_through(path);
    if (got.size() != found->archive_length) std::abort();
    if (found->archive_length && std::memcmp(got.data(), data + found->archive_offset, got.size()) != 0) std::abort();
  } else if (read_through(path) != std::vector<std::uint8_t>(data, data + size)) {
    std::abort();
  }
  (void)quobra::find_first_volume(work_folder() + "/x.q01");

  // The contents with a trailer appended, taking the first byte as the length
  // of a program part.
  std::uint64_t offset = size ? data[0] % (size + 1) : 0;
  std::vector<std::uint8_t> wrapped(data, data + size);
  auto trailer = quobra::encode_sfx_trailer(offset, size - offset);
  wrapped.insert(wrapped.end(), trailer.begin(), trailer.end());
  write_bytes(path, wrapped.data(), wrapped.size());
  auto again = quobra::probe_sfx_trailer(path);
  if (!again || again->archive_offset != offset || again->archive_length != size - offset) std::abort();
  if (read_through(path) != std::vector<std::uint8_t>(data + offset, data + size)) std::abort();
  return 0;
}
