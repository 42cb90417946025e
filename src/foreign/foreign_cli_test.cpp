// Hostile and damaged foreign archives through the real quobra program: the
// exit status and the exact lines on standard error, and nothing written
// outside the destination folder.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <sstream>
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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif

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
      sh_quote(std::string(QUOBRA_BINARY_DIR) + "/bin/quobra") + " " + args + " </dev/null 2>" +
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
            "WARNING: Skipping the character device 'dev': special files are not created when extracting.\n"
            "WARNING: Skipping the FIFO 'fifo': special files are not created when extracting.\n");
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
  EXPECT_NE(planted.err.find("WARNING: Skipping 'sl/victim': 'd-planted/sl' is a symbolic link\n"), std::string::npos)
      << planted.err;
  EXPECT_NE(planted.err.find("WARNING: Skipping 'dup.txt': 'd-planted/dup.txt' is a symbolic link\n"),
            std::string::npos)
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

// A gzip stream of several members (cat of gzip files) gives all their
// data, as gzip and tar read it, in extraction, test and print alike; a
// damaged later member is damage like a damaged first one.
TEST_F(ForeignCli, EveryGzipMemberIsRead) {
  const std::string d = sh_quote(dir_.path());
  // split.tgz: one TAR whose gzip layer is two members, split inside an entry.
  ASSERT_EQ(run_shell("cd " + d + " && echo first > first && gzip -n -c first > a.gz && "
                      "gzip -n -c sample.txt > b.gz && cat a.gz b.gz > two.gz && "
                      "mkdir -p tree/sub && cp sample.txt tree/sub/s.txt && echo x > tree/x.txt && "
                      "tar -cf t.tar tree && head -c 5000 t.tar | gzip > t1.gz && "
                      "tail -c +5001 t.tar | gzip > t2.gz && cat t1.gz t2.gz > split.tgz && "
                      "mkdir peer && tar -xzf split.tgz -C peer")
                .status,
            0);
  const std::string both = "first\n" + read_text(dir_ / "sample.txt");
  auto damaged = read_file(dir_ / "two.gz");
  damaged[damaged.size() - 8] ^= 1;  // the second member's CRC-32
  save(dir_ / "damaged.gz", damaged);

  ProgramRun run = extract("two.gz", "d-two");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(read_text(dir_ / "d-two/two"), both);
  EXPECT_TRUE(run.out.find("Done. 1 files extracted, ") != std::string::npos) << run.out;
  ProgramRun printed = run_quobra(dir_, "p two.gz");
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out, run_shell("gzip -dc " + d + "/two.gz").out);
  ProgramRun tested = run_quobra(dir_, "t two.gz");
  EXPECT_EQ(tested.status, 0) << tested.err;

  run = extract("split.tgz", "d-split");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run_shell("diff -r " + sh_quote(dir_ / "peer") + " " + sh_quote(dir_ / "d-split")).status, 0);
  tested = run_quobra(dir_, "t split.tgz");
  EXPECT_EQ(tested.status, 0) << tested.err;

  run = extract("damaged.gz", "d-damaged");
  EXPECT_EQ(run.status, 3);
  EXPECT_TRUE(run.err.starts_with("ERROR: Decompressing the file: ")) << run.err;
  EXPECT_EQ(tree(dir_ / "d-damaged"), std::vector<std::string>{});
  tested = run_quobra(dir_, "t damaged.gz");
  EXPECT_EQ(tested.status, 3) << tested.err;
  printed = run_quobra(dir_, "p damaged.gz");
  EXPECT_EQ(printed.status, 3) << printed.err;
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

// A ZIP made of local records and data as given, then a central directory of
// the given records and the end record: the shapes no writer produces.
struct CentralRecord {
  std::string name;
  std::uint32_t offset = 0;
  std::uint16_t flags = 0, method = 0;
  std::uint32_t crc = 0, packed = 0, size = 0;
};

// Little-endian; widths beyond 8 bytes are zero-filled.
void put_le(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(i < 8 ? static_cast<std::uint8_t>(v >> (8 * i)) : 0);
}

std::vector<std::uint8_t> local_record(const std::string& name, std::uint16_t flags, std::uint16_t method) {
  std::vector<std::uint8_t> out;
  put_le(out, 0x04034B50, 4);
  put_le(out, 20, 2);
  put_le(out, flags, 2);
  put_le(out, method, 2);
  put_le(out, 0, 4);   // time and date
  put_le(out, 0, 12);  // CRC-32 and sizes: in the data descriptor (flag bit 3)
  put_le(out, name.size(), 2);
  put_le(out, 0, 2);
  out.insert(out.end(), name.begin(), name.end());
  return out;
}

std::vector<std::uint8_t> with_directory(std::vector<std::uint8_t> body, const std::vector<CentralRecord>& records) {
  std::vector<std::uint8_t> dir;
  for (const auto& r : records) {
    put_le(dir, 0x02014B50, 4);
    put_le(dir, 0x031E, 2);
    put_le(dir, 20, 2);
    put_le(dir, r.flags, 2);
    put_le(dir, r.method, 2);
    put_le(dir, 0, 4);
    put_le(dir, r.crc, 4);
    put_le(dir, r.packed, 4);
    put_le(dir, r.size, 4);
    put_le(dir, r.name.size(), 2);
    put_le(dir, 0, 8);  // extra, comment, disk, internal attributes
    put_le(dir, 0100644u << 16, 4);
    put_le(dir, r.offset, 4);
    dir.insert(dir.end(), r.name.begin(), r.name.end());
  }
  const std::size_t dir_offset = body.size();
  body.insert(body.end(), dir.begin(), dir.end());
  put_le(body, 0x06054B50, 4);
  put_le(body, 0, 4);
  put_le(body, records.size(), 2);
  put_le(body, records.size(), 2);
  put_le(body, dir.size(), 4);
  put_le(body, dir_offset, 4);
  put_le(body, 0, 2);
  return body;
}

std::vector<std::uint8_t> raw_deflate(const std::vector<std::uint8_t>& plain) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<std::uint8_t> out(deflateBound(&z, plain.size()));
  z.next_in = const_cast<std::uint8_t*>(plain.data());
  z.avail_in = static_cast<uInt>(plain.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::uint32_t crc_of(const std::vector<std::uint8_t>& bytes) {
  return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The overlapping-entry bomb: every entry's Deflate data is a stored block
// that quotes the next local header, then the next entry's data, down to one
// shared kernel, so each entry decodes, with a correct CRC-32, to the kernel
// and the headers after it. n entries over a kernel of k zero bytes expand to
// about n times k.
std::vector<std::uint8_t> overlap_bomb(int n, std::size_t kernel_bytes) {
  std::vector<std::vector<std::uint8_t>> locals;
  for (int i = 0; i < n; ++i) locals.push_back(local_record("f" + std::to_string(1000 + i), 8, 8));
  const std::vector<std::uint8_t> plain(kernel_bytes, 0);
  const std::vector<std::uint8_t> kernel = raw_deflate(plain);
  std::vector<std::uint8_t> body;
  std::vector<std::size_t> offsets, data_starts;
  for (int i = 0; i < n; ++i) {
    offsets.push_back(body.size());
    append(body, locals[static_cast<std::size_t>(i)]);
    data_starts.push_back(body.size());
    if (i + 1 < n) {
      const std::size_t quoted = locals[static_cast<std::size_t>(i) + 1].size();
      body.push_back(0);  // a stored block, not the last
      put_le(body, quoted, 2);
      put_le(body, ~quoted & 0xFFFF, 2);
    }
  }
  append(body, kernel);
  std::vector<CentralRecord> records;
  for (int i = 0; i < n; ++i) {
    std::vector<std::uint8_t> content;
    for (int j = i + 1; j < n; ++j) append(content, locals[static_cast<std::size_t>(j)]);
    append(content, plain);
    records.push_back({"f" + std::to_string(1000 + i), static_cast<std::uint32_t>(offsets[static_cast<std::size_t>(i)]),
                       8, 8, crc_of(content), static_cast<std::uint32_t>(body.size() - data_starts[static_cast<std::size_t>(i)]),
                       static_cast<std::uint32_t>(content.size())});
  }
  return with_directory(std::move(body), records);
}

// Entries whose bytes overlap, each other or the index, make the whole file
// damaged for t and x, before anything is written; the listing still shows
// them. Python's zlib, inflating each entry where its index says, proves
// that the bomb really expands with correct CRC-32 values.
TEST_F(ForeignCli, ZipEntriesThatShareBytesAreRefused) {
  save(dir_ / "bomb.zip", overlap_bomb(60, 1 << 20));
  EXPECT_LT(read_file(dir_ / "bomb.zip").size(), 12000u);
  write_file(dir_ / "expand.py", R"(import struct, sys, zipfile, zlib
data = open(sys.argv[1], 'rb').read()
total = 0
for info in zipfile.ZipFile(sys.argv[1]).infolist():
    names, extra = struct.unpack('<HH', data[info.header_offset + 26:info.header_offset + 30])
    start = info.header_offset + 30 + names + extra
    plain = zlib.decompressobj(-15).decompress(data[start:start + info.compress_size])
    assert zlib.crc32(plain) == info.CRC and len(plain) == info.file_size
    total += len(plain)
print(total)
)");
  auto expanded = run_shell("cd " + sh_quote(dir_.path()) + " && /usr/bin/python3 expand.py bomb.zip");
  ASSERT_EQ(expanded.status, 0);
  EXPECT_GT(std::stoull(expanded.out), 60ull << 20);

  auto good = hand_zip({{"a.txt", "aaaa"}, {"b.txt", "bbbb"}});
  const std::size_t end = good.size() - 22;
  const std::size_t dir_offset = good[end + 16] | good[end + 17] << 8;
  const std::size_t second = dir_offset + 46 + 5;  // b.txt's central record
  auto patched = [&](std::size_t at, std::uint32_t value) {
    auto copy = good;
    for (int i = 0; i < 4; ++i) copy[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return copy;
  };
  save(dir_ / "same-header.zip", patched(second + 42, 0));
  save(dir_ / "into-index.zip", [&] {
    auto copy = patched(second + 20, 4 + 20);
    for (int i = 0; i < 4; ++i) copy[second + 24 + static_cast<std::size_t>(i)] = copy[second + 20 + static_cast<std::size_t>(i)];
    return copy;
  }());
  save(dir_ / "past-index.zip", patched(second + 42, static_cast<std::uint32_t>(dir_offset + 4)));

  struct Case {
    std::string archive, error;
    std::size_t listed;
  };
  const Case cases[] = {
      {"bomb.zip", "ERROR: The ZIP file is damaged: the data of 'f1001' overlaps that of 'f1000'.\n", 60},
      {"same-header.zip", "ERROR: The ZIP file is damaged: the data of 'b.txt' overlaps that of 'a.txt'.\n", 2},
      {"into-index.zip", "ERROR: The ZIP file is damaged: the data of 'b.txt' runs into its index.\n", 2},
      {"past-index.zip", "ERROR: 'b.txt': its data is not where the index says. The file is damaged.\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    ProgramRun listed = run_quobra(dir_, "lb " + c.archive);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(static_cast<std::size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')), c.listed);
    ProgramRun tested = run_quobra(dir_, "t " + c.archive);
    EXPECT_EQ(tested.status, 3);
    EXPECT_EQ(tested.err, c.error);
    ProgramRun run = extract(c.archive, "d-" + c.archive);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, c.error);
    EXPECT_EQ(tree(dir_ / ("d-" + c.archive)), std::vector<std::string>{}) << "nothing is written";
  }
}

// A local header that disagrees with its central record spoils that entry:
// t reports the damage, x skips the entry with a warning (status 1) and
// writes the others. The central name is the one shown. Without the data
// descriptor flag, CRC-32 and sizes must agree too; with it they are not
// compared.
TEST_F(ForeignCli, ZipLocalHeadersThatDisagreeSpoilTheirEntry) {
  const auto good = hand_zip({{"a.txt", "aaa"}, {"b.txt", "bbb"}, {"c.txt", "ccc"}});
  const std::size_t local = 30 + 5 + 3;  // b.txt's local header
  auto patched = [&](auto edit) {
    auto copy = good;
    edit(copy);
    return copy;
  };
  struct Case {
    std::string archive;
    std::vector<std::uint8_t> bytes;
    bool damaged;
  };
  const Case cases[] = {
      {"name.zip", patched([&](auto& b) { b[local + 30] = 'B'; }), true},
      {"method.zip", patched([&](auto& b) { b[local + 8] = 8; }), true},
      {"crc.zip", patched([&](auto& b) { b[local + 14] ^= 1; }), true},
      {"packed.zip", patched([&](auto& b) { b[local + 18] = 2; }), true},
      {"size.zip", patched([&](auto& b) { b[local + 22] = 4; }), true},
      {"descriptor.zip", patched([&](auto& b) {
         b[local + 6] |= 8;
         std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(local + 14), 12, 0);
       }),
       false},
  };
  const std::string message = "'b.txt': its local header disagrees with the index. The file is damaged.\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    save(dir_ / c.archive, c.bytes);
    ProgramRun tested = run_quobra(dir_, "t " + c.archive);
    ProgramRun run = extract(c.archive, "d-" + c.archive);
    if (c.damaged) {
      EXPECT_EQ(tested.status, 3);
      EXPECT_EQ(tested.err, "ERROR: " + message);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "WARNING: " + message);
      EXPECT_EQ(tree(dir_ / ("d-" + c.archive)), (std::vector<std::string>{"a.txt", "c.txt"}));
    } else {
      EXPECT_EQ(tested.status, 0) << tested.err;
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(tree(dir_ / ("d-" + c.archive)), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    }
  }
}

// Sparse files in each form GNU tar writes come back as GNU tar restores
// them: same names, sizes and bytes, holes as zeros, the other members
// untouched; the listing shows the real sizes tar tv shows.
TEST_F(ForeignCli, SparseFilesOfEveryGnuFormComeBackAsTarWritesThem) {
  const std::string d = sh_quote(dir_.path());
  write_file(dir_ / "sparse.py", R"(import os
def sparse(name, size, pieces):
    with open(name, 'wb') as f:
        for offset, data in pieces:
            f.seek(offset)
            f.write(data)
        f.truncate(size)
os.makedirs('src/sub', exist_ok=True)
sparse('src/disk.img', 9000000, [(0, b'A' * 1000), (4000000, b'B' * 5000), (8999990, b'C' * 10)])
# Thirty data pieces: more than the four slots of an old GNU header.
sparse('src/sub/many.img', 3500003, [(i * 100000, bytes([65 + i % 26]) * 700) for i in range(30)] + [(3500000, b'end')])
sparse('src/hole-at-end.img', 2000000, [(10, b'x' * 10)])
sparse('src/all-hole.img', 1500000, [])
with open('src/plain.txt', 'w') as f: f.write('plain text\n')
)");
  ASSERT_EQ(run_shell("cd " + d + " && /usr/bin/python3 sparse.py").status, 0);
  struct Form {
    std::string archive, options;
  };
  const Form forms[] = {
      {"gnu.tar", "--format=gnu"},
      {"pax00.tar", "--format=pax --sparse-version=0.0"},
      {"pax01.tar", "--format=pax --sparse-version=0.1"},
      {"pax10.tar", "--format=pax --sparse-version=1.0"},
      {"pax10.tgz", "--format=pax --sparse-version=1.0 -z"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.archive);
    ASSERT_EQ(run_shell("cd " + d + "/src && tar -S " + form.options + " -cf ../" + form.archive +
                        " plain.txt disk.img sub hole-at-end.img all-hole.img")
                  .status,
              0);
    const std::string peer = "peer-" + form.archive;
    ASSERT_EQ(run_shell("cd " + d + " && mkdir " + peer + " && tar -xf " + form.archive + " -C " + peer).status, 0);

    ProgramRun run = extract(form.archive, "d-" + form.archive);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(tree(dir_ / ("d-" + form.archive)), tree(dir_ / peer));
    for (auto name : {"plain.txt", "disk.img", "sub/many.img", "hole-at-end.img", "all-hole.img"})
      EXPECT_TRUE(read_file(dir_ / ("d-" + form.archive + "/" + name)) == read_file(dir_ / (peer + "/" + name))) << name;

    // Sizes and names as tar tv shows them.
    auto tv = run_shell("cd " + d + " && tar tvf " + form.archive + " | awk '{print $3, $6}' | sort");
    ProgramRun listed = run_quobra(dir_, "l " + form.archive);
    EXPECT_EQ(listed.status, 0) << listed.err;
    std::istringstream lines(listed.out);
    std::string line, ours;
    std::vector<std::string> sorted;
    while (std::getline(lines, line)) {
      std::istringstream fields(line);
      std::string attr, size, day, time, name;
      if (!(fields >> attr >> size >> day >> time >> name) || attr.size() != 10) continue;
      sorted.push_back(size + " " + name);
    }
    std::sort(sorted.begin(), sorted.end());
    for (const auto& s : sorted) ours += s + "\n";
    EXPECT_EQ(ours, tv.out);

    ProgramRun tested = run_quobra(dir_, "t " + form.archive);
    EXPECT_EQ(tested.status, 0) << tested.err;
    ProgramRun printed = run_quobra(dir_, "p " + form.archive + " disk.img");
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(printed.out == read_text(dir_ / (peer + "/disk.img")));
  }
  // The holes stay holes on disk.
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "d-gnu.tar/disk.img").c_str(), &st), 0);
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
}

// Replaces the first occurrence of `from` in a file with `to` of the same
// length, and, when `header` is given, fixes that header's checksum.
void patch_text(const std::string& path, const std::string& from, const std::string& to,
                std::optional<std::size_t> header = std::nullopt) {
  ASSERT_EQ(from.size(), to.size());
  auto bytes = read_file(path);
  auto it = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(it, bytes.end()) << from;
  std::copy(to.begin(), to.end(), it);
  if (header) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(*header + 148), 8, ' ');
    unsigned sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += bytes[*header + i];
    std::snprintf(reinterpret_cast<char*>(&bytes[*header + 148]), 8, "%06o", sum);
  }
  save(path, bytes);
}

// A sparse map that does not fit the real size or the stored data is damage:
// exit status 3 and no file for it.
TEST_F(ForeignCli, SparseMapsThatDoNotFitAreDamage) {
  const std::string d = sh_quote(dir_.path());
  write_file(dir_ / "sparse.py", "with open('src/disk.img', 'wb') as f:\n"
                                 "    f.seek(4000000); f.write(b'B' * 5000); f.truncate(9000000)\n");
  ASSERT_EQ(run_shell("cd " + d + " && mkdir src && /usr/bin/python3 sparse.py && cd src && "
                      "tar -S --format=gnu -cf ../gnu.tar disk.img && "
                      "tar -S --format=pax --sparse-version=0.0 -cf ../pax00.tar disk.img && "
                      "tar -S --format=pax --sparse-version=0.1 -cf ../pax01.tar disk.img && "
                      "tar -S --format=pax --sparse-version=1.0 -cf ../pax10.tar disk.img")
                .status,
            0);
  // The real size cut below where the data lies.
  patch_text(dir_ / "gnu.tar", "00042252100", "00000001000", 0);  // 9,000,000 in octal
  patch_text(dir_ / "pax00.tar", "GNU.sparse.size=9000000", "GNU.sparse.size=0001000");
  patch_text(dir_ / "pax01.tar", "GNU.sparse.size=9000000", "GNU.sparse.size=0001000");
  // The map's segment longer than the data stored after it.
  patch_text(dir_ / "pax10.tar", "\n8192\n", "\n9192\n");
  for (auto archive : {"gnu.tar", "pax00.tar", "pax01.tar", "pax10.tar"}) {
    SCOPED_TRACE(archive);
    const std::string message = "ERROR: The TAR archive is damaged (the sparse map of 'disk.img' does not fit the file).\n";
    ProgramRun run = extract(archive, std::string("d-") + archive);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, message);
    EXPECT_FALSE(fs::exists(dir_ / (std::string("d-") + archive + "/disk.img")));
    ProgramRun tested = run_quobra(dir_, std::string("t ") + archive);
    EXPECT_EQ(tested.status, 3);
    EXPECT_EQ(tested.err, message);
  }
}

// A TAR.GZ of well under 1 MB whose pax names add up to more than a listing
// may hold is refused with a message naming it, and the program stays far
// below the memory that holding every name would take.
TEST_F(ForeignCli, ListingsOverTheNameLimitAreRefused) {
  require_program("/usr/bin/time");
  write_file(dir_ / "names.py", R"(import sys
def header(name, kind, size):
    h = bytearray(512)
    h[0:len(name)] = name
    h[100:108] = b'0000644\0'
    h[108:124] = b'0000000\0' * 2
    h[124:136] = b'%011o\0' % size
    h[136:148] = b'00000000000\0'
    h[156:157] = kind
    h[257:265] = b'ustar\x0000'
    h[148:156] = b' ' * 8
    h[148:156] = b'%06o\0 ' % sum(h)
    return bytes(h)
out = sys.stdout.buffer
for i in range(40):
    path = b'%03d/' % i + b'n' * (8 << 20)
    body = b' path=' + path + b'\n'
    n = len(body) + 1
    while len(str(n)) + len(body) != n: n += 1
    record = str(n).encode() + body
    out.write(header(b'PaxHeader', b'x', len(record)))
    out.write(record + b'\0' * (-len(record) % 512))
    out.write(header(b'file', b'0', 0))
out.write(b'\0' * 1024)
)");
  ASSERT_EQ(run_shell("cd " + sh_quote(dir_.path()) + " && /usr/bin/python3 names.py | gzip -9 > names.tar.gz").status, 0);
  EXPECT_LT(read_file(dir_ / "names.tar.gz").size(), 1000000u);
  const std::string quobra = sh_quote(std::string(QUOBRA_BINARY_DIR) + "/bin/quobra");
  // t lists the archive the same way; l and x show the limit holds.
  for (std::string command : {"l", "x"}) {
    SCOPED_TRACE(command);
    auto run = run_shell("cd " + sh_quote(dir_.path()) + " && HOME=" + sh_quote(dir_ / ".home") +
                         " /usr/bin/time -f %M -o .rss " + quobra + " " + command +
                         " names.tar.gz -d d-names </dev/null 2>.err");
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(read_text(dir_ / ".err"),
              "ERROR: 'names.tar.gz' holds more than 256 MiB of names and records: it is damaged or made to exhaust "
              "memory, and is not opened.\n");
    const std::string rss = read_text(dir_ / ".rss");
    ASSERT_FALSE(rss.empty());
    // The address sanitizer's shadow memory and quarantine are not the
    // program's own; the bound is measured on the plain build.
    if (!kAddressSanitized) {
      EXPECT_LT(std::stoull(rss.substr(rss.find_last_of('\n', rss.size() - 2) + 1)), 400ull * 1024) << "KiB";
    }
    EXPECT_FALSE(fs::exists(dir_ / "d-names"));
  }
}

}  // namespace
}  // namespace quobra
