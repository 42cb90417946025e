// Hostile and damaged foreign archives through the real quobra program: the
// exit status and the exact lines on standard error, and nothing written
// outside the destination folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <filesystem>
#include <string>
#include <vector>

#include "foreign/foreign_test_support.h"

namespace quobra {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// quobra with HOME, XDG_* and SHELL inside the scratch folder, standard input
// from /dev/null (no terminal, so nothing is asked) and a time limit.
ProgramRun run_quobra(const ScratchDir& dir, const std::string& args) {
  const std::string home = dir / ".home";
  fs::create_directories(home + "/.config");
  const std::string command =
      "cd " + sh_quote(dir.path()) + " && env HOME=" + sh_quote(home) + " XDG_CONFIG_HOME=" +
      sh_quote(home + "/.config") + " XDG_CACHE_HOME=" + sh_quote(home + "/.cache") + " XDG_DATA_HOME=" +
      sh_quote(home + "/.local/share") + " XDG_RUNTIME_DIR=" + sh_quote(home) + " SHELL=/bin/sh timeout 60 " +
      sh_quote(std::string(QUOBRA_BINARY_DIR) + "/src/cli/quobra") + " " + args + " </dev/null 2>" +
      sh_quote(dir / ".err");
  ProgramRun run;
  RunResult result = run_shell(command);
  run.status = result.status;
  run.out = std::move(result.out);
  run.err = read_text(dir / ".err");
  return run;
}

// Every path below root, relative, sorted; links are shown as links.
std::vector<std::string> tree(const std::string& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().lexically_relative(root).string();
    if (e.is_symlink())
      name += " -> " + fs::read_symlink(e.path()).string();
    else if (e.is_directory())
      name += "/";
    out.push_back(name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint8_t> tar_of(std::initializer_list<std::vector<std::uint8_t>> parts, bool end_blocks = true) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) append(out, p);
  if (end_blocks) out.resize(out.size() + 1024, 0);
  return out;
}

std::vector<std::uint8_t> tar_file(const std::string& name, const std::string& data) {
  auto out = tar_header(name, '0', data.size());
  append(out, tar_data(data));
  return out;
}

std::vector<std::uint8_t> tar_link(const std::string& name, char type, const std::string& target) {
  auto out = tar_header(name, type);
  std::memcpy(&out[157], target.data(), std::min<std::size_t>(target.size(), 100));
  std::memset(&out[148], ' ', 8);
  unsigned sum = 0;
  for (auto b : out) sum += b;
  std::snprintf(reinterpret_cast<char*>(&out[148]), 8, "%06o", sum);
  return out;
}

// Where the data of the n-th local header of a ZIP file starts, and its
// packed size.
std::pair<std::size_t, std::size_t> zip_data_of(const std::vector<std::uint8_t>& zip, int n) {
  std::size_t at = 0;
  for (;; ++at) {
    if (at + 30 > zip.size()) return {0, 0};
    if (zip[at] == 'P' && zip[at + 1] == 'K' && zip[at + 2] == 3 && zip[at + 3] == 4 && n-- == 0) break;
  }
  auto le16 = [&](std::size_t p) { return static_cast<std::size_t>(zip[p] | zip[p + 1] << 8); };
  const std::size_t packed = le16(at + 18) | le16(at + 20) << 16;
  return {at + 30 + le16(at + 26) + le16(at + 28), packed};
}

void flip_byte(const std::string& path, std::size_t at) {
  auto bytes = read_file(path);
  ASSERT_LT(at, bytes.size()) << path;
  bytes[at] ^= 0x20;
  save(path, bytes);
}

void cut_file(const std::string& path, const std::string& to, std::size_t keep) {
  auto bytes = read_file(path);
  ASSERT_LT(keep, bytes.size()) << path;
  bytes.resize(keep);
  save(to, bytes);
}

class ForeignCli : public ::testing::Test {
 protected:
  void SetUp() override {
    for (auto program : {"gzip", "zip", "tar", "/usr/bin/python3"}) require_program(program);
    fs::create_directories(dir_ / "outside");
    write_file(dir_ / "outside/victim", "keep me");
    std::string text;
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
    write_file(dir_ / "sample.txt", text);
  }

  // Extracts into a fresh folder and checks that the rest of the scratch
  // folder is exactly as it was.
  ProgramRun extract(const std::string& archive, const std::string& dest, const std::string& options = "") {
    const auto before = outside_tree();
    ProgramRun run = run_quobra(dir_, "x " + options + " " + sh_quote(archive) + " -d " + sh_quote(dest));
    EXPECT_EQ(outside_tree(), before) << archive << ": something was written outside the destination";
    EXPECT_EQ(read_text(dir_ / "outside/victim"), "keep me");
    return run;
  }

  std::vector<std::string> outside_tree() {
    std::vector<std::string> all;
    for (const auto& entry : tree(dir_.path()))
      if (!entry.starts_with("d-") && !entry.starts_with(".err") && !entry.starts_with(".home"))
        all.push_back(entry);
    return all;
  }

  ScratchDir dir_;
};

// Names that climb out, absolute names, links of every kind that point out,
// a file written through a link of the same archive, and duplicate names:
// only plain files below the destination, each refusal a warning, status 1.
TEST_F(ForeignCli, HostileNamesAndLinksStayInside) {
  const std::string outside = dir_ / "outside";
  save(dir_ / "hostile.tar",
       tar_of({tar_file("../up.txt", "up"), tar_file("a/../../up2.txt", "up"), tar_file("/abs/root.txt", "root"),
               tar_link("sl", '2', outside), tar_file("sl/victim", "through a symbolic link"),
               tar_link("hl", '1', outside + "/victim"), tar_file("hl", "through a hard link"),
               tar_link("dev", '3', ""), tar_link("fifo", '6', ""), tar_file("dup.txt", "first"),
               tar_file("dup.txt", "second")}));
  write_file(dir_ / "make.py", R"(import sys, zipfile
with zipfile.ZipFile('hostile.zip', 'w') as z:
    z.writestr('../zip-up.txt', b'up')
    z.writestr('/abs/zroot.txt', b'root')
    link = zipfile.ZipInfo('zl')
    link.external_attr = 0o120777 << 16
    z.writestr(link, sys.argv[1])
    z.writestr('zl/victim', b'through a symbolic link')
    z.writestr('a\\..\\..\\bs-up.txt', b'up')
    z.writestr('dup', b'first')
    z.writestr('dup', b'second')
)");
  ASSERT_EQ(run_shell("cd " + sh_quote(dir_.path()) + " && /usr/bin/python3 -W ignore make.py " + sh_quote(outside)).status,
            0);

  ProgramRun tar = extract("hostile.tar", "d-tar", "-o+");
  EXPECT_EQ(tar.status, 1);
  EXPECT_EQ(tar.err,
            "WARNING: Skipping unsafe entry '../up.txt': path traversal ('..')\n"
            "WARNING: Skipping unsafe entry 'a/../../up2.txt': path traversal ('..')\n"
            "WARNING: Skipping the link 'sl': links are not created when extracting.\n"
            "WARNING: Skipping the link 'hl': links are not created when extracting.\n"
            "WARNING: Skipping the link 'dev': links are not created when extracting.\n"
            "WARNING: Skipping the link 'fifo': links are not created when extracting.\n");
  EXPECT_EQ(tree(dir_ / "d-tar"),
            (std::vector<std::string>{"abs/", "abs/root.txt", "dup.txt", "hl", "sl/", "sl/victim"}));
  EXPECT_EQ(read_text(dir_ / "d-tar/dup.txt"), "second");  // -o+: the later copy wins
  EXPECT_EQ(read_text(dir_ / "d-tar/hl"), "through a hard link");

  ProgramRun zip = extract("hostile.zip", "d-zip");
  EXPECT_EQ(zip.status, 1);
  EXPECT_EQ(zip.err,
            "WARNING: Skipping unsafe entry '../zip-up.txt': path traversal ('..')\n"
            "WARNING: Skipping the link 'zl': links are not created when extracting.\n"
            "WARNING: Skipping unsafe entry 'a/../../bs-up.txt': path traversal ('..')\n"
            "WARNING: 'dup': already exists (skipped)\n");
  EXPECT_EQ(tree(dir_ / "d-zip"), (std::vector<std::string>{"abs/", "abs/zroot.txt", "dup", "zl/", "zl/victim"}));
  EXPECT_EQ(read_text(dir_ / "d-zip/dup"), "first");  // no terminal to ask: the first copy stays

  // A link planted in the destination beforehand is never followed, neither
  // on the way nor as the final name.
  fs::create_directories(dir_ / "d-planted");
  fs::create_symlink(outside, dir_ / "d-planted/sl");
  fs::create_symlink(outside + "/victim", dir_ / "d-planted/dup.txt");
  ProgramRun planted = extract("hostile.tar", "d-planted", "-o+");
  EXPECT_EQ(planted.status, 1);
  EXPECT_NE(planted.err.find("WARNING: Skipping 'sl/victim': '" + std::string("d-planted/sl") + "' is a symbolic link\n"),
            std::string::npos)
      << planted.err;
  EXPECT_NE(planted.err.find("WARNING: Skipping 'dup.txt': 'd-planted/dup.txt' is a symbolic link\n"), std::string::npos)
      << planted.err;
}

// Damage that ends the run: its message on standard error, exit status
// 3 for a damaged archive, the files finished before it kept, the file being
// written removed.
TEST_F(ForeignCli, DamagedArchivesEndTheRun) {
  const std::string d = sh_quote(dir_.path());
  ASSERT_EQ(run_shell("cd " + d + " && gzip -9 -c sample.txt > sample.txt.gz && tar -czf sample.tgz sample.txt && "
                      "zip -q -9 deflated.zip sample.txt && mkdir -p two && echo first > two/first.txt && "
                      "cp sample.txt two/second.txt && (cd two && zip -q -9 ../two.zip first.txt second.txt)")
                .status,
            0);
  auto bad_sum = tar_header("broken.txt", '0', 4);
  bad_sum[0] = 'X';  // the checksum no longer adds up
  save(dir_ / "badsum.tar", tar_of({tar_file("kept.txt", "kept"), bad_sum, tar_data("data")}));
  cut_file(dir_ / "sample.txt.gz", dir_ / "cut.txt.gz", 20000);
  cut_file(dir_ / "sample.tgz", dir_ / "cut.tgz", 20000);
  save(dir_ / "cut.tar", tar_of({tar_file("kept.txt", "kept"), tar_header("cut.txt", '0', 5000),
                                 tar_data(std::string(1000, 'c'))},
                                false));
  // A byte in the middle of the compressed data, where it changes what the
  // decoder yields or makes the data invalid, but never goes unnoticed.
  save(dir_ / "flipped.txt.gz", read_file(dir_ / "sample.txt.gz"));
  flip_byte(dir_ / "flipped.txt.gz", read_file(dir_ / "sample.txt.gz").size() / 2);
  save(dir_ / "flipped.tgz", read_file(dir_ / "sample.tgz"));
  flip_byte(dir_ / "flipped.tgz", read_file(dir_ / "sample.tgz").size() / 2);
  save(dir_ / "flipped.zip", read_file(dir_ / "two.zip"));
  const auto [second_data, second_packed] = zip_data_of(read_file(dir_ / "two.zip"), 1);
  ASSERT_GT(second_packed, 1000u);
  flip_byte(dir_ / "flipped.zip", second_data + second_packed / 2);  // inside second.txt's Deflate data

  struct Case {
    std::string archive;
    std::string error;  // the whole of standard error; a prefix when it ends with '*'
    std::vector<std::string> left;
  };
  const Case cases[] = {
      // A TAR is listed whole before anything is written, so its damage ends
      // the run before the first file.
      {"badsum.tar", "ERROR: The TAR archive is damaged (a header's checksum does not add up).\n", {}},
      {"cut.tar", "ERROR: Unexpected end of the TAR archive (truncated?).\n", {}},
      {"cut.txt.gz", "ERROR: Decompressing the file: unexpected end of archive (file truncated?)\n", {}},
      {"cut.tgz", "ERROR: Reading the archive: unexpected end of archive (file truncated?)\n", {}},
      {"flipped.txt.gz", "ERROR: Decompressing the file: *", {}},
      {"flipped.tgz", "ERROR: Reading the archive: *", {}},
      {"flipped.zip", "ERROR: *", {"first.txt"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string dest = "d-" + std::to_string(n++);
    ProgramRun run = extract(c.archive, dest);
    EXPECT_EQ(run.status, 3) << run.err;
    if (c.error.ends_with('*'))
      EXPECT_TRUE(run.err.starts_with(c.error.substr(0, c.error.size() - 1))) << run.err;
    else
      EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(tree(dir_ / dest), c.left);

    // The test command notices the same damage; a ZIP entry whose data only
    // fails its CRC-32 is a warning there (status 1), anything else status 3.
    ProgramRun tested = run_quobra(dir_, "t " + sh_quote(c.archive));
    EXPECT_NE(tested.status, 0) << tested.out;
    EXPECT_FALSE(tested.err.empty());
    if (c.archive != "flipped.zip") {
      EXPECT_EQ(tested.status, 3) << tested.err;
    }
  }
  // The undamaged originals test clean.
  for (auto archive : {"sample.txt.gz", "sample.tgz", "deflated.zip", "two.zip"}) {
    ProgramRun tested = run_quobra(dir_, std::string("t ") + archive);
    EXPECT_EQ(tested.status, 0) << archive << tested.err;
  }
}

// A ZIP whose directory claims more entries than it holds lists and extracts
// the entries present; one whose Zip64 record claims 2^62 entries neither
// fails nor reserves room for them.
TEST_F(ForeignCli, EntryCountsFromTheFileAreNotTrusted) {
  auto zip = hand_zip({{"a.txt", "aaa"}, {"b.txt", "bbb"}});
  const std::size_t end = zip.size() - 22;
  zip[end + 8] = zip[end + 10] = 0xF0;  // 61,680 entries claimed
  zip[end + 9] = zip[end + 11] = 0xF0;
  save(dir_ / "claims.zip", zip);

  auto huge = hand_zip({{"a.txt", "aaa"}, {"b.txt", "bbb"}});
  const std::size_t huge_end = huge.size() - 22;
  std::vector<std::uint8_t> tail(huge.begin() + static_cast<std::ptrdiff_t>(huge_end), huge.end());
  const std::uint32_t dir_size = tail.at(12) | tail.at(13) << 8;
  const std::uint32_t dir_offset = tail.at(16) | tail.at(17) << 8;
  huge.resize(huge_end);
  const std::uint64_t z = huge.size();
  auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) huge.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  put(0x06064B50, 4);
  put(44, 8);
  put(0x031E, 2);
  put(45, 2);
  put(0, 4);
  put(0, 4);
  put(std::uint64_t{1} << 62, 8);
  put(std::uint64_t{1} << 62, 8);
  put(dir_size, 8);
  put(dir_offset, 8);
  put(0x07064B50, 4);
  put(0, 4);
  put(z, 8);
  put(1, 4);
  for (std::size_t i = 8; i < 12; ++i) tail[i] = 0xFF;
  huge.insert(huge.end(), tail.begin(), tail.end());
  save(dir_ / "zip64-count.zip", huge);

  for (auto archive : {"claims.zip", "zip64-count.zip"}) {
    SCOPED_TRACE(archive);
    ProgramRun listed = run_quobra(dir_, std::string("lb ") + archive);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "a.txt\nb.txt\n");
    ProgramRun run = extract(archive, std::string("d-") + archive);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree(dir_ / (std::string("d-") + archive)), (std::vector<std::string>{"a.txt", "b.txt"}));
  }
}

}  // namespace
}  // namespace quobra
