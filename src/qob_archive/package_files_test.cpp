/*
 * Runs package export and opening on real temporary folders and compares bytes, names, messages
 * and folder listings. Sound packages come from export_package(), often over SampleTree; most
 * faulty record streams are built with Records and plain_package(), unencrypted, so that they
 * reach the record reader instead of failing at the tag. Hooks for writing, linking and renaming,
 * and child processes that are killed, cause failures part way. The hooks act on the whole
 * process, so a test that sets one in the parent clears it before checking the result.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/zstd_without_workers_for_tests.h"
#include "package/package_cipher.h"
#include "package/package_export.h"
#include "package/package_info.h"
#include "package/package_open.h"
#include "qob_archive/archive_opening.h"
#include "util/crc32.h"
#include "util/exclusive_rename.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/lock_holder_for_tests.h"
#include "util/temp_dir_for_tests.h"
#include "util/nameless_file.h"

namespace quobra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::exists;
using testing::list_folder;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }
std::string read_text(const std::string& path) {
  Bytes b = read_file(path);
  return std::string(b.begin(), b.end());
}
// lstat() reports a link itself and not its target. The mask keeps the setuid, setgid and sticky
// bits beside the permissions, so 04755 and 0755 compare as different. A missing file gives 0,
// because the structure starts zeroed.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}
time_t mtime_of(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mtime;
}

// Fourteen bytes that begin like a JPEG but hold no picture. The round trip expects them to be
// accepted and typed as image/jpeg, so the export cannot be decoding the image.
const Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 2, 3};

// A tree with folders, an empty file, an empty folder and non-ASCII names.
struct SampleTree {
  // Declared before root, whose initializer uses it. single.txt goes beside root and not into it,
  // which gives the requests a folder and a lone file as two sources.
  TempDir dir;
  std::string root = dir / "Söngs";
  SampleTree() {
    ::mkdir(root.c_str(), 0755);
    ::mkdir((root + "/empty folder").c_str(), 0700);
    ::mkdir((root + "/日本").c_str(), 0755);
    write_file(root + "/日本/曲.txt", std::string("konnichiwa\n"));
    write_file(root + "/empty.bin", Bytes{});
    Bytes big(300000);  // more than one copy buffer
    // The content depends on the index alone, so every run packs the same bytes and a misplaced or
    // repeated buffer shows up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    write_file(root + "/big.raw", big);
    ::chmod((root + "/big.raw").c_str(), 0640);
    // Set after the content, because writing would move the modification time on. UTIME_OMIT
    // leaves the access time alone, and the fixed time is what the opened copy is checked against.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1700000000, 0}};
    ::utimensat(AT_FDCWD, (root + "/big.raw").c_str(), times, 0);
    write_file(dir / "single.txt", std::string("one file"));
  }
};

// The spaces are deliberate: those around the name must be trimmed away, while those around the
// password belong to it and must reach the key derivation. The output lies outside the tree, so
// that a listing of its folder shows only what the export made.
PackageExportRequest sample_request(const SampleTree& tree, const std::string& output) {
  PackageExportRequest request;
  request.sources = {tree.root, tree.dir / "single.txt"};
  request.name = "  Tones  ";
  request.author = "Ann";
  request.description = "Warm pads";
  request.password = SecretString(" secret pw ");
  request.output = output;
  return request;
}

TEST(PackageFiles, RoundTripWithAndWithoutEulaAndCover) {
  SampleTree tree;
  for (bool extras : {false, true}) {
    SCOPED_TRACE(extras ? "with EULA and cover" : "plain");
    TempDir out;
    PackageExportRequest request = sample_request(tree, out / "p.qob");
    if (extras) {
      // The surrounding blanks must go and CR LF must become LF, which leaves "Line one\nLine
      // two". That normalized text is what the header stores and what has to be approved later.
      request.eula = "\r\n  Line one\r\nLine two  ";
      request.cover = kJpeg;
    }
    int repaints = 0;
    // One counter serves both jobs. It stands at 1 after the export and at 2 after the opening, so
    // each job calls its window function exactly once here.
    request.window = [&] { ++repaints; };
    auto exported = export_package(request);
    ASSERT_TRUE(exported) << exported.error();
    EXPECT_EQ(exported->output, out / "p.qob");
    // The total counts file contents only: 300000 for big.raw, 11 for the text with its LF, 8 for
    // single.txt and nothing for the empty file.
    EXPECT_EQ(exported->total, 300000u + 11u + 8u);
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(list_folder(out.path()), std::vector<std::string>{"p.qob"});  // no temporary left

    // The header as written.
    std::string file = read_text(out / "p.qob");
    // The header starts after the 8 signature bytes and ends before the first LF. find() counts
    // from the start of the file, so 8 is subtracted: an LF at 200 gives a header of 192 bytes.
    std::string header = file.substr(8, file.find('\n') - 8);
    // Seven records, of which four are files (the three others are folders).
    EXPECT_TRUE(header.starts_with(R"({"format":"quobra-package","version":1,"name":"Tones","count":7,"encrypted":true,)"
                                   R"("fileCount":4,"author":"Ann","description":"Warm pads",)"))
        << header;
    EXPECT_TRUE(header.ends_with(R"(,"cipher":"sha256-ctr","compression":"zstd"})")) << header;
    EXPECT_EQ(header.find(' '), header.find("Warm pads") + 4);  // the only space is inside a value
    auto info = read_package_info(out / "p.qob");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->count, 7u);
    EXPECT_EQ(info->file_count, 4u);
    EXPECT_EQ(info->eula, extras ? std::optional<std::string>("Line one\nLine two") : std::nullopt);
    EXPECT_EQ(info->cover, extras ? std::optional(kJpeg) : std::nullopt);
    EXPECT_EQ(info->cover_type, extras ? std::optional<std::string>("image/jpeg") : std::nullopt);

    PackageOpenRequest open;
    open.package = out / "p.qob";
    open.password = SecretString(" secret pw ");
    // Neither folder of this path exists yet, so the opening has to create the parent as well.
    open.destination = out / "unpacked/here";
    // The approval is the text as read back from the package, not the one given to the export,
    // since the two differ in blanks and line ends.
    open.approved_eula = info->eula;
    open.window = [&] { ++repaints; };
    auto opened = open_package(open);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(opened->destination, out / "unpacked/here");
    EXPECT_EQ(opened->files, 4u);
    EXPECT_EQ(repaints, 2);
    const std::string d = out / "unpacked/here";
    EXPECT_EQ(read_file(d + "/Söngs/big.raw"), read_file(tree.root + "/big.raw"));
    EXPECT_EQ(read_text(d + "/Söngs/日本/曲.txt"), "konnichiwa\n");
    EXPECT_EQ(read_file(d + "/Söngs/empty.bin"), Bytes{});
    EXPECT_EQ(read_text(d + "/single.txt"), "one file");
    EXPECT_EQ(list_folder(d + "/Söngs/empty folder"), std::vector<std::string>{});
    EXPECT_EQ(mode_of(d + "/Söngs/big.raw"), 0640u);
    EXPECT_EQ(mtime_of(d + "/Söngs/big.raw"), 1700000000);
    if (extras) {
      // Name, description and EULA are separated by empty lines, and an LF closes the text. The
      // package's author does not appear in it.
      EXPECT_EQ(read_text(d + "/Terms of use.txt"), "Tones\n\nWarm pads\n\nLine one\nLine two\n");
    } else {
      EXPECT_FALSE(exists(d + "/Terms of use.txt"));
    }
  }
}

// Python decrypts with hashlib/hmac and zstd(1) decompresses: the stored
// bytes follow the layout independently of this code.
TEST(PackageFiles, ReadableByIndependentTools) {
  SampleTree tree;
  TempDir out;
  PackageExportRequest request = sample_request(tree, out / "p.qob");
  // One small file keeps the record stream short enough to be spelled out byte by byte below.
  request.sources = {tree.dir / "single.txt"};
  ASSERT_TRUE(export_package(request));
  // The key takes 600000 rounds: one digest before the loop and 599999 inside it, each fed the
  // salt and password again. Separate keys for the stream and the tag are then derived from it.
  // The tag covers the header and the still encrypted body, so it is compared before decrypting.
  // The signature and the LF are outside it. Each 32-byte block is combined with a digest over the
  // nonce and its own number as eight little-endian bytes.
  write_file(out / "decrypt.py", std::string(R"PY(
import hashlib, hmac, json, sys
data = open(sys.argv[1], "rb").read()
lf = data.index(b"\n")
header = data[8:lf]; body = bytearray(data[lf + 1:-32]); tag = data[-32:]
h = json.loads(header); salt = bytes.fromhex(h["salt"]); nonce = bytes.fromhex(h["nonce"])
pw = sys.argv[2].encode()
k = hashlib.sha256(salt + pw).digest()
for _ in range(599999):
    k = hashlib.sha256(k + salt + pw).digest()
enc = hashlib.sha256(k + b"enc").digest(); mac = hashlib.sha256(k + b"mac").digest()
assert hmac.compare_digest(hmac.new(mac, header + bytes(body), hashlib.sha256).digest(), tag)
for i in range(0, len(body), 32):
    block = hashlib.sha256(enc + nonce + (i // 32).to_bytes(8, "little")).digest()
    for j in range(min(32, len(body) - i)):
        body[i + j] ^= block[j]
open(sys.argv[3], "wb").write(body)
)PY"));
  // The && lets zstd run only if the script ended well, so a failed tag assertion also fails the
  // command. The quotes keep the spaces of the password, which is part of the key.
  std::string command = "/usr/bin/python3 '" + (out / "decrypt.py") + "' '" + (out / "p.qob") + "' ' secret pw ' '" +
                        (out / "body.zst") + "' && zstd -q -d -f '" + (out / "body.zst") + "' -o '" +
                        (out / "records") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // A file record is the type 1, the name length 10 in two bytes, the name, the modification time,
  // mode and size, then the data and its CRC-32. The end record is a 0 and the number of records.
  // Integers are little-endian, so 10 is written as 10, 0.
  Bytes expected = {1, 10, 0};
  for (char c : std::string("single.txt")) expected.push_back(static_cast<std::uint8_t>(c));
  put_le<std::uint64_t>(expected, static_cast<std::uint64_t>(mtime_of(tree.dir / "single.txt")));
  put_le<std::uint32_t>(expected, mode_of(tree.dir / "single.txt"));
  put_le<std::uint64_t>(expected, 8);
  for (char c : std::string("one file")) expected.push_back(static_cast<std::uint8_t>(c));
  put_le<std::uint32_t>(expected, crc32_of(text_bytes("one file")));
  expected.push_back(0);
  put_le<std::uint64_t>(expected, 1);
  EXPECT_EQ(read_file(out / "records"), expected);
}

TEST(PackageFiles, WalkOrderAndWhatIsLeftOut) {
  TempDir dir;
  ::mkdir((dir / "photos").c_str(), 0755);
  write_file(dir / "photos/b.jpg", std::string("b"));
  write_file(dir / "photos/a.jpg", std::string("a"));
  write_file(dir / "photos/B.jpg", std::string("B"));
  write_file(dir / "photos/\xFF.jpg", std::string("not UTF-8"));
  ASSERT_EQ(::symlink("a.jpg", (dir / "photos/link.jpg").c_str()), 0);
  // Left out like the link: a pipe has no content of its own, and reading one that has no writer
  // would block the export.
  ASSERT_EQ(::mkfifo((dir / "photos/pipe").c_str(), 0600), 0);
  std::vector<PackageEntry> entries;
  walk_package_source(dir / "photos", "photos", entries);
  // The rule for links holds for a source named directly too, and a missing source adds nothing.
  // Neither is reported by the walk; the export notices only if no files remain.
  walk_package_source(dir / "photos/link.jpg", "link.jpg", entries);
  walk_package_source(dir / "missing", "missing", entries);
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.name);
  // Names are sorted by byte value, so "B" (0x42) comes before "a" (0x61). The folder stands
  // before its contents, so that it can be created first.
  EXPECT_EQ(names, (std::vector<std::string>{"photos", "photos/B.jpg", "photos/a.jpg", "photos/b.jpg"}));
  EXPECT_TRUE(entries[0].is_folder);
  // A folder has nothing to read, so its entry carries no source path.
  EXPECT_EQ(entries[0].source, "");
  EXPECT_EQ(entries[2].size, 1u);
  EXPECT_EQ(entries[2].source, dir / "photos/a.jpg");
}

TEST(PackageFiles, ExportChecksInOrderAndWritesNothing) {
  SampleTree tree;
  TempDir out;
  struct Case {
    // Each change spoils a request that is otherwise valid, so the message can be traced to that
    // one change.
    std::string what;
    std::function<void(PackageExportRequest&)> change;
    std::string message;
  };
  // With "\r\nyy" added this makes 65534 + 1 + 2 = 65537 bytes once CR LF is one LF, one too many.
  // With "\r\ny" it makes exactly 65536, although the raw text is 65537 long, so the length must
  // be measured after the conversion.
  const std::string eula_limit(65534, 'x');
  // The blank name ends in an ideographic space, so trimming has to know more than ASCII blanks.
  // The second case is also without sources and password, which shows that the name is judged
  // before them. The large cover is one byte over 4 x 1048576 and starts like a JPEG, so that it
  // passes the check of its kind and fails on size.
  const Case cases[] = {
      {"blank name", [](auto& r) { r.name = " \t\xE3\x80\x80"; }, "Give the package a name."},
      {"long name first", [](auto& r) { r.name = std::string(257, 'n'); r.password = SecretString(""); r.sources.clear(); },
       "The name is too long (at most 256 bytes)."},
      {"long author", [](auto& r) { r.author = std::string(257, 'a'); }, "The author is too long (at most 256 bytes)."},
      {"long description", [](auto& r) { r.description = std::string(4097, 'd'); },
       "The description is too long (at most 4096 bytes)."},
      {"long EULA after line ends", [&](auto& r) { r.eula = eula_limit + "\r\nyy"; },
       "The EULA is too long (at most 65536 bytes)."},
      {"GIF cover", [](auto& r) { r.cover = text_bytes("GIF89a....."); }, "The cover must be a JPEG or PNG picture."},
      {"big cover", [](auto& r) { Bytes c(4194305, 0); c[0] = 0xFF; c[1] = 0xD8; c[2] = 0xFF; r.cover = c; },
       "The cover picture is too large (at most 4 MB)."},
      {"no files", [&](auto& r) { r.sources = {tree.dir / "nothing here"}; }, "There are no files to package."},
      {"only a link", [&](auto& r) {
         ::symlink("single.txt", (tree.dir / "link").c_str());
         // The link points to a real file, yet the walk leaves links out, so no file remains to be
         // packaged.
         r.sources = {tree.dir / "link"};
       }, "There are no files to package."},
      {"blank password", [](auto& r) { r.password = SecretString("  "); }, "A package cannot be exported without a password."},
  };
  for (const auto& c : cases) {
    PackageExportRequest request = sample_request(tree, out / "p.qob");
    c.change(request);
    auto result = export_package(request);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.message) << c.what;
    // The listing would also show a temporary, so each check has to come before any output is
    // created, or clean up after itself.
    EXPECT_EQ(list_folder(out.path()), std::vector<std::string>{}) << c.what;
  }
  // A EULA of exactly the limit once CR LF became LF is accepted; a blank one counts as none.
  PackageExportRequest request = sample_request(tree, out / "ok.qob");
  request.sources = {tree.dir / "single.txt"};
  request.eula = eula_limit + "\r\ny";
  ASSERT_TRUE(export_package(request));
  EXPECT_EQ(read_package_info(out / "ok.qob")->eula->size(), 65536u);
  request.eula = " \r\n ";
  request.output = out / "blank.qob";
  ASSERT_TRUE(export_package(request));
  EXPECT_FALSE(read_package_info(out / "blank.qob")->eula);
}

// Coded without the library's workers the package's frame would hold other
// bytes: a library built without them fails the export instead.
TEST(PackageFiles, ExportOnAZstandardLibraryWithoutWorkersWritesNothing) {
  SampleTree tree;
  TempDir out;
  // Stays in scope until the test ends, so that the export below meets the library without
  // workers.
  testing::ZstdWithoutWorkers without_workers;
  auto result = export_package(sample_request(tree, out / "p.qob"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Cannot start the compressor: Unsupported parameter");
  EXPECT_EQ(list_folder(out.path()), std::vector<std::string>{});
}

// A package built by hand, unencrypted unless a key block is given.
struct Records {
  // The record stream before compression. Nothing here is validated, so that names, lengths,
  // counts and checksums can be wrong on purpose.
  Bytes bytes;
  // Without a crc argument the right CRC-32 of the data is stored; a given value replaces it to
  // make a mismatch. Returning the object lets a whole stream be written as one chain.
  Records& file(std::string_view name, std::string_view data, std::uint32_t mode = 0644, std::uint64_t mtime = 1000,
                std::optional<std::uint32_t> crc = std::nullopt) {
    header(1, name, mtime, mode);
    put_le<std::uint64_t>(bytes, data.size());
    bytes.insert(bytes.end(), data.begin(), data.end());
    put_le<std::uint32_t>(bytes, crc.value_or(crc32_of(text_bytes(data))));
    return *this;
  }
  // A folder is only the common header with type 2; no size, data or CRC follows it.
  Records& folder(std::string_view name) {
    header(2, name, 0, 0755);
    return *this;
  }
  // The count is the caller's to get right. It covers folders as well as files: a folder with two
  // files in it needs 3.
  Records& end(std::uint64_t count) {
    bytes.push_back(0);
    put_le<std::uint64_t>(bytes, count);
    return *this;
  }
  // Appends bytes as they are, for records that break off or carry values the other methods would
  // not write.
  Records& raw(Bytes more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return *this;
  }
  void header(std::uint8_t type, std::string_view name, std::uint64_t mtime, std::uint32_t mode) {
    bytes.push_back(type);
    // The length takes two bytes, low byte first, so a name of 300 bytes is stored as 0x2C, 0x01.
    // The cast would wrap for names above 65535 bytes.
    put_le<std::uint16_t>(bytes, static_cast<std::uint16_t>(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
    put_le<std::uint64_t>(bytes, mtime);
    put_le<std::uint32_t>(bytes, mode);
  }
};

Bytes zstd_of(const Bytes& data) {
  // ZSTD_compressBound() gives the worst case, so the output has room for data that does not
  // shrink. The second resize cuts it to the bytes really written.
  Bytes out(ZSTD_compressBound(data.size()));
  out.resize(ZSTD_compress(out.data(), out.size(), data.data(), data.size(), 3));
  return out;
}

// extra_members goes in before the closing brace and must therefore begin with a comma. The
// header's count stays 1 whatever the records hold; streams with more records still open, so it is
// the count in the end record that has to match. Being unencrypted, the package has no tag after
// its body.
Bytes plain_package(const Records& records, std::string extra_members = "") {
  std::string header = R"({"format":"quobra-package","count":1,"encrypted":false)" + extra_members + "}";
  Bytes file = text_bytes("QUOBRAX2" + header + "\n");
  Bytes body = zstd_of(records.bytes);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// The password has a default because the unencrypted packages that most callers open do not depend
// on it.
std::expected<PackageOpenResult, std::string> open_into(const std::string& package, const std::string& destination,
                                                        std::optional<std::string> eula = std::nullopt,
                                                        std::string password = "pw") {
  PackageOpenRequest request;
  request.package = package;
  request.password = SecretString(password);
  request.destination = destination;
  request.approved_eula = std::move(eula);
  return open_package(request);
}

// Every path below root, folders with a trailing '/' and files with their
// bytes, so that comparing two of them sees any change to the tree.
std::vector<std::string> tree_of(const std::string& root) {
  // Errors end the walk instead of throwing, so a root that does not exist gives an empty list.
  // The sort is needed because the order in which a folder is read is not defined.
  std::vector<std::string> paths;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string relative = it->path().lexically_relative(root).native();
    if (it->is_directory()) paths.push_back(relative + "/");
    else paths.push_back(relative + "=" + read_text(it->path().native()));
  }
  std::sort(paths.begin(), paths.end());
  return paths;
}

Bytes pseudo_random(std::size_t size, std::uint32_t seed) {
  Bytes bytes(size);
  for (auto& b : bytes) {
    // A linear congruential generator, of which only the top byte is used since its low bits
    // repeat quickly. The result hardly compresses, which keeps a package about as long as its
    // data, and the same seed gives the same bytes again.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

// However the record stream fails, the opening writes nothing that stays:
// a destination that held a tree holds the same tree, and one that did not
// exist (with its parents) still does not. "{}" in a message is the
// destination.
TEST(PackageFiles, RecordStreamFaultsLeaveTheDestinationAsItWas) {
  struct Case {
    std::string what;
    Records records;
    std::string message;
    bool body_cut_in_half = false;
  };
  const std::string eof = "Reading package: unexpected end of archive (file truncated?)";
  const std::string big(300000, 'b');  // more than one copy buffer, so written in pieces
  // Long and nearly incompressible, so it makes up almost the whole compressed body. Half of that
  // package therefore ends inside d/noise, when d/big has already been read completely.
  const Bytes noise = pseudo_random(700000, 7);
  const std::string long_name(300, 'n');  // beyond any file system's name limit
  // The raw records are cut at chosen places. {2, 5, 0, 'x'} promises a five-byte name and gives
  // one byte. {1, 0x01, 0x10} names a length of 4097, which is refused before any name bytes are
  // asked for. The truncated file claims 50 bytes and holds 2; the one without a CRC has its 2
  // bytes and one byte of the four that follow. In the count mismatch three records stand before
  // an end record that says 4.
  const Case cases[] = {
      {"no end record", Records().folder("d").file("d/a", "A"), eof},
      {"count mismatch", Records().file("a", "A").file("b", "B").folder("c").end(4),
       "Entry count mismatch: the package is damaged."},
      {"empty stream", Records(), eof},
      {"cut record", Records().file("a", "A").raw({2, 5, 0, 'x'}), eof},
      {"unknown record", Records().raw({7}), "The package is damaged (unknown record)."},
      {"bad name length", Records().raw({1, 0x01, 0x10}), "The package is damaged (bad name length)."},
      {"invalid name", Records().file("bad\xFF", "x").end(1), "The package is damaged (invalid name)."},
      {"empty name", Records().file("", "x").end(1), "The package contains an unsafe entry '': empty name"},
      {"traversal", Records().file("../evil", "x").end(1),
       "The package contains an unsafe entry '../evil': path traversal ('..')"},
      {"CRC mismatch", Records().file("keep", "K").file("bad", "data", 0644, 0, 1234).end(2),
       "CRC mismatch in 'bad': the package is damaged. The file was not kept."},
      {"truncated data", Records().file("a", "A").raw({1, 1, 0, 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50, 0, 0, 0,
                                                       0, 0, 0, 0, 'a', 'b'}),
       "The package is damaged (truncated file)."},
      {"missing CRC", Records().file("a", "A").raw({1, 1, 0, 't', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0,
                                                    0, 0, 0, 0, 'a', 'b', 0}),
       eof},
      {"file name too long", Records().folder("d").folder("d/deep").file("d/deep/" + long_name, "x").end(3),
       "Cannot create '{}/d/deep/" + long_name + "': " + std::strerror(ENAMETOOLONG)},
      {"folder name too long", Records().file("a", "A").folder("new/" + long_name).end(2),
       "Cannot create folder '{}/new/" + long_name + "': " + std::strerror(ENAMETOOLONG)},
      {"body breaks halfway",
       Records().file("d/big", big).file("d/noise", std::string(noise.begin(), noise.end())).file("z", "Z").end(3),
       "The package body is not readable: the compressed data ends early", true},
  };
  TempDir dir;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes package = plain_package(c.records);
    // The header is tiny beside this body, so the cut falls into the compressed data and leaves
    // the header readable.
    if (c.body_cut_in_half) package.resize(package.size() / 2);
    write_file(dir / "p.qob", package);

    const std::string existing = dir / fmt::format("existing-{}", n);
    ::mkdir(existing.c_str(), 0755);
    ::mkdir((existing + "/d").c_str(), 0755);
    ::mkdir((existing + "/empty").c_str(), 0755);
    // The names d and a also occur in several of the packages. An undo that removed by name, and
    // not by what it had created itself, would take these with it.
    write_file(existing + "/d/old", std::string("old"));
    write_file(existing + "/a", std::string("mine"));
    const std::vector<std::string> before = tree_of(existing);
    auto result = open_into(dir / "p.qob", existing);
    ASSERT_FALSE(result);
    // fmt::runtime is needed because the pattern is not a constant. Messages without "{}" simply
    // ignore the argument.
    EXPECT_EQ(result.error(), fmt::format(fmt::runtime(c.message), existing));
    EXPECT_EQ(tree_of(existing), before);

    // n is advanced only here, after both folder names of the case were formed from it. The
    // destination lies two levels below a folder that does not exist, so checking the topmost one
    // shows that the created parents are gone too.
    const std::string fresh = dir / fmt::format("fresh-{}", n++);
    result = open_into(dir / "p.qob", fresh + "/inner/out");
    ASSERT_FALSE(result);
    EXPECT_FALSE(exists(fresh));
  }
}

// Folders and files of the form a killed opening's staging once took stay
// through an opening into that destination, whoever their owner file names:
// nothing proves that such a folder is not the user's own.
TEST(PackageFiles, AnOpeningRemovesNothingItDidNotMake) {
  TempDir dir;
  const std::string out = dir / "out";
  ::mkdir(out.c_str(), 0755);
  const pid_t killed = testing::dead_pid();
  const pid_t far = testing::dead_pid();  // writes from another host and holds the lock
  struct Case {
    std::string what, folder;
    pid_t owner;  // 0: no owner file
    bool locked;
  };
  // The cases differ in the owner and in the name. The parent process serves as an owner that is
  // certainly running. ".quobra-package-Mn78" has four characters at its end where the others have
  // six.
  const Case cases[] = {
      {"a real folder beside an owner file of a gone writer", ".quobra-package-ABCDEF", killed, false},
      {"writer killed", ".quobra-package-Ab12Cd", killed, false},
      {"writer still runs here", ".quobra-package-Ef34Gh", ::getppid(), false},
      {"writer elsewhere holds the lock", ".quobra-package-Ij56Kl", far, true},
      {"not a staging name", ".quobra-package-Mn78", killed, false},
      {"no owner file", ".quobra-package-Op90Qr", 0, false},
  };
  std::vector<std::unique_ptr<testing::LockHoldingChild>> writers;
  for (const Case& c : cases) {
    ::mkdir((out + "/" + c.folder).c_str(), 0700);
    write_file(out + "/" + c.folder + "/precious.txt", std::string("mine"));
    if (c.owner == 0) continue;
    // The owner file stands beside the folder and not in it: for process 4711 it would be
    // ".quobra-package-Ab12Cd.quobra-4711.tmp".
    const std::string owner_file = out + "/" + c.folder + fmt::format(".quobra-{}.tmp", c.owner);
    write_file(owner_file, Bytes{});
    if (c.locked) {
      // Kept in writers, which lives until the end of the test, so that the child still holds its
      // lock during the opening.
      writers.push_back(std::make_unique<testing::LockHoldingChild>(owner_file));
      ASSERT_TRUE(writers.back()->held()) << "this file system keeps no locks";
    }
  }
  // An owner file beside a link of the staging name.
  ::mkdir((dir / "elsewhere").c_str(), 0755);
  write_file(dir / "elsewhere/keep", std::string("mine"));
  // A cleanup that followed this link would delete a file outside the destination, which the last
  // check would notice.
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (out + "/.quobra-package-StUv12").c_str()), 0);
  write_file(out + fmt::format("/.quobra-package-StUv12.quobra-{}.tmp", killed), Bytes{});
  const std::vector<std::string> before = list_folder(out);

  write_file(dir / "p.qob", plain_package(Records().file("a", "A").end(1)));
  auto opened = open_into(dir / "p.qob", out);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(read_text(out + "/a"), "A");
  // The listing must be the earlier one plus "a". This catches a removed folder or owner file as
  // well as a temporary of this opening that stayed behind.
  std::vector<std::string> expected = before;
  expected.push_back("a");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_folder(out), expected);
  for (const Case& c : cases) EXPECT_EQ(read_text(out + "/" + c.folder + "/precious.txt"), "mine") << c.what;
  EXPECT_EQ(read_text(out + "/.quobra-package-StUv12/keep"), "mine");
}

// Once 300000 bytes are written, the next write writes half of its bytes,
// tells the test through this pipe and waits for the kill.
int g_written_pipe = -1;
ssize_t write_then_wait_for_the_kill(int fd, const void* data, std::size_t size) {
  static std::size_t written = 0;
  // Starts at 0 in the forked child. The first file has 300000 bytes, so the limit is reached when
  // d/one is fully written and the next write belongs to d/two.
  if (written >= 300000) {
    (void)!::write(fd, data, size / 2);
    (void)!::write(g_written_pipe, "w", 1);
    // pause() returns after a handled signal, hence the loop. The hook must not return, or the
    // opening would go on before the kill.
    for (;;) ::pause();
  }
  const ssize_t n = ::write(fd, data, size);
  if (n > 0) written += static_cast<std::size_t>(n);
  return n;
}

// An opening killed with SIGKILL half way through a file leaves the whole
// files it had placed and their folders, and nothing else: no hidden
// folder, no temporary name, no part of the file it was writing. The next
// opening into the same destination opens in full beside them.
TEST(PackageFiles, AnOpeningKilledHalfWayLeavesOnlyWholeFiles) {
  TempDir dir;
  // The bytes hardly repeat, and they are compared in full at the end, so a file that was placed
  // too short could not pass for a whole one.
  const Bytes noise = pseudo_random(300000, 3);
  const std::string big(noise.begin(), noise.end());
  write_file(dir / "p.qob", plain_package(Records().folder("d").file("d/one", big).file("d/two", big).end(3)));
  const std::string out = dir / "out";
  int written[2];
  ASSERT_EQ(::pipe(written), 0);
  const pid_t opener = ::fork();
  // Only the child sets the hook, so the second opening in the parent writes normally. The child
  // leaves through _exit(), which keeps it from running the destructor that clears the temporary
  // folder, and from going on with the other tests.
  if (opener == 0) {
    g_written_pipe = written[1];
    set_file_write_hook(&write_then_wait_for_the_kill);
    (void)open_into(dir / "p.qob", out);
    ::_exit(0);
  }
  char c = 0;
  // Waits until the child reports that d/two is partly written. A kill sent without waiting could
  // come before d/one was placed.
  ASSERT_EQ(::read(written[0], &c, 1), 1);
  ::kill(opener, SIGKILL);
  ::waitpid(opener, nullptr, 0);
  ::close(written[0]);
  ::close(written[1]);
  // d/two must be missing although half of one write reached it: a file gets its name only when it
  // is complete.
  EXPECT_EQ(tree_of(out), (std::vector<std::string>{"d/", "d/one=" + big}));

  auto opened = open_into(dir / "p.qob", out);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(opened->files, 2u);
  // d/one is taken by the first opening, so its new copy becomes "d/one (1)", while d/two finds
  // its name free. The numbered name sorts first because a space is lower than "=".
  EXPECT_EQ(tree_of(out), (std::vector<std::string>{"d/", "d/one (1)=" + big, "d/one=" + big, "d/two=" + big}));
}

ssize_t write_once_then_wait_for_the_kill(int fd, const void* data, std::size_t size) {
  (void)!::write(fd, data, size / 2);
  (void)!::write(g_written_pipe, "w", 1);
  for (;;) ::pause();
}

// An export killed with SIGKILL while it writes leaves no file under any
// name; where the folder holds no nameless files it leaves its one named
// temporary, which the next export of that name names and keeps.
TEST(PackageFiles, AnExportKilledWhileWritingLeavesNothingUnnamed) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "named temporaries" : "nameless files");
    TempDir dir;
    // 3 MiB that hardly compress, so the package is large enough to need writing in earnest before
    // the export could end.
    write_file(dir / "a.bin", pseudo_random(3u << 20, 5));
    PackageExportRequest request;
    request.sources = {dir / "a.bin"};
    request.name = "Killed";
    request.password = SecretString("pw");
    request.output = dir / "p.qob";
    int written[2];
    ASSERT_EQ(::pipe(written), 0);
    const pid_t exporter = ::fork();
    if (exporter == 0) {
      g_written_pipe = written[1];
      // Set before the export in the child alone; the parent sets it again for its own run,
      // because the two processes no longer share memory.
      set_nameless_files_refused_for_tests(refused);
      set_file_write_hook(&write_once_then_wait_for_the_kill);
      (void)export_package(request);
      ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(written[0], &c, 1), 1);
    ::kill(exporter, SIGKILL);
    ::waitpid(exporter, nullptr, 0);
    ::close(written[0]);
    ::close(written[1]);
    // The temporary carries the process number of its writer: process 4711 would leave
    // "p.qob.quobra-4711.tmp". This allows a later export to recognize it as left over.
    const std::string left = fmt::format("p.qob.quobra-{}.tmp", exporter);
    const std::vector<std::string> after_kill =
        refused ? std::vector<std::string>{"a.bin", left} : std::vector<std::string>{"a.bin"};
    // Checked after waitpid(), when the child's descriptors are closed. A file without a name
    // disappears with its last descriptor, so only the named kind can remain.
    EXPECT_EQ(list_folder(dir.path()), after_kill);

    set_nameless_files_refused_for_tests(refused);
    auto again = export_package(request);
    // Cleared before the first assertion, which would leave the function on failure and keep the
    // setting for later tests.
    set_nameless_files_refused_for_tests(false);
    ASSERT_TRUE(again) << again.error();
    if (refused) {
      const std::vector<std::string> named = {"'" + (dir / left) +
                                              "' was left by an earlier export of this package that was stopped; it "
                                              "is not a package and can be removed."};
      EXPECT_EQ(again->warnings, named);
      // The file that was left is named in a warning but still there, beside the finished package.
      EXPECT_EQ(list_folder(dir.path()), (std::vector<std::string>{"a.bin", "p.qob", left}));
    } else {
      EXPECT_TRUE(again->warnings.empty());
      EXPECT_EQ(list_folder(dir.path()), (std::vector<std::string>{"a.bin", "p.qob"}));
    }
  }
}

// The n-th write, link or rename from now on fails as on a broken disk; the
// others go through.
std::atomic<int> g_calls_until_failure{0};
ssize_t write_failing_at_count(int fd, const void* data, std::size_t size) {
  if (--g_calls_until_failure == 0) {
    errno = EIO;
    return -1;
  }
  return ::write(fd, data, size);
}
int link_failing_at_count(int fd, const char* path) {
  if (--g_calls_until_failure == 0) {
    errno = EIO;
    return -1;
  }
  // Gives the open file a name through its entry in /proc, which needs AT_SYMLINK_FOLLOW because
  // that entry is a link. linkat() fails if the path exists, so a taken name is reported and not
  // replaced.
  return ::linkat(AT_FDCWD, fmt::format("/proc/self/fd/{}", fd).c_str(), AT_FDCWD, path, AT_SYMLINK_FOLLOW);
}
int rename_failing_at_count(const char* from, const char* to, unsigned int flags) {
  if (--g_calls_until_failure == 0) {
    errno = EIO;
    return -1;
  }
  // The flags are passed on unchanged, so that the caller's condition on an existing target still
  // holds in the calls that go through.
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
}

// A failure after files were placed removes them again, with the folders
// the opening created, and keeps what stood before: the folders it filled,
// a file of the same name as one of the package's, and that file's
// neighbour under the name the package's took beside it.
TEST(PackageFiles, AFailurePartWayLeavesTheDestinationAsItWas) {
  // A null function leaves the normal one in place, so each case breaks a single kind of call.
  struct Case {
    std::string what;
    bool unnamed_refused;
    WriteHook write;
    NamelessLinkFunction link;
    RenameFunction rename;
    int failing_call;
    std::string message;  // "{}": the destination
  };
  // The failing call is the one for "z", the last file, so that the other three are placed by then
  // and have to be removed again. A taken name costs two namings, which makes z the sixth; each
  // file costs one write, which makes it the fourth.
  const Case cases[] = {
      {"a link fails", false, nullptr, &link_failing_at_count, nullptr, 6, "Cannot create '{}/z': " + std::string(std::strerror(EIO))},
      {"a rename of a named temporary fails", true, nullptr, nullptr, &rename_failing_at_count, 6,
       "Cannot create '{}/z': " + std::string(std::strerror(EIO))},
      {"a write fails", false, &write_failing_at_count, nullptr, nullptr, 4,
       "Write error on '{}/z': " + std::string(std::strerror(EIO))},
  };
  Records records;
  // No record names "new" or "new/deep", so the opening creates both by itself for the file c and
  // must also remove both. The count 5 is four files and the folder d.
  records.file("a", "A").folder("d").file("d/b", "B").file("new/deep/c", "C").file("z", "Z").end(5);
  TempDir dir;
  write_file(dir / "p.qob", plain_package(records));
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir / fmt::format("out-{}", n++);
    ::mkdir(out.c_str(), 0755);
    ::mkdir((out + "/d").c_str(), 0755);
    ::mkdir((out + "/empty").c_str(), 0755);
    write_file(out + "/d/old", std::string("old"));
    write_file(out + "/a", std::string("mine"));
    write_file(out + "/d/b", std::string("mine too"));
    const std::vector<std::string> before = tree_of(out);
    // Namings: "a" (taken), "a (1)", "d/b" (taken), "d/b (1)", "new/deep/c",
    // then "z"; writes: one for each file.
    g_calls_until_failure = c.failing_call;
    set_nameless_files_refused_for_tests(c.unnamed_refused);
    set_file_write_hook(c.write);
    set_nameless_link_for_tests(c.link);
    set_rename_function_for_tests(c.rename);
    auto result = open_into(dir / "p.qob", out);
    // The hooks are taken out before anything is asserted, since a failing assertion ends the
    // function and the next test would run with them.
    set_rename_function_for_tests(nullptr);
    set_nameless_link_for_tests(nullptr);
    set_file_write_hook(nullptr);
    set_nameless_files_refused_for_tests(false);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), fmt::format(fmt::runtime(c.message), out));
    EXPECT_EQ(tree_of(out), before);
  }
}

TEST(PackageFiles, ModesUniqueNamesAndTermsFile) {
  TempDir dir;
  Records records;
  // The modes are the two extremes: setuid, which must be dropped, and no permissions at all. The
  // last file has the very name under which the opening stores the terms.
  records.folder("f").file("f/suid", "S", 04755, 42).file("f/none", "N", 0).file("Terms of use.txt", "mine").end(4);
  write_file(dir / "p.qob", plain_package(records, R"(,"name":"Pack","eula":"Be nice.")"));
  const std::string d = dir / "out";
  auto first = open_into(dir / "p.qob", d, "Be nice.");
  ASSERT_TRUE(first) << first.error();
  // The terms file written by the opening is not among the three.
  EXPECT_EQ(first->files, 3u);
  EXPECT_EQ(mode_of(d + "/f/suid"), 0755u);
  EXPECT_EQ(mtime_of(d + "/f/suid"), 42);
  // A mode of 0 gets read permission for the owner, so that the unpacked file can at least be
  // read; 04755 loses only its setuid bit.
  EXPECT_EQ(mode_of(d + "/f/none"), 0400u);
  EXPECT_EQ(read_text(d + "/Terms of use.txt"), "Pack\n\nBe nice.\n");
  // A second opening never overwrites: new names, the same folders.
  auto second = open_into(dir / "p.qob", d, "Be nice.");
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(list_folder(d + "/f"), (std::vector<std::string>{"none", "none (1)", "suid", "suid (1)"}));
  EXPECT_EQ(read_text(d + "/Terms of use (1).txt"), "mine");
  EXPECT_EQ(read_text(d + "/Terms of use.txt"), "Pack\n\nBe nice.\n");
  // Two openings leave one copy of "mine". In the first, the terms replaced the package's file of
  // that name; in the second, that file found the name taken and became "(1)" before the terms
  // were written again.
  EXPECT_EQ(list_folder(d), (std::vector<std::string>{"Terms of use (1).txt", "Terms of use.txt", "f"}));
}

// The terms replace the file of that name whole or not at all: a write that
// fails (a full disk) leaves the one there as it was, and the opening goes on.
TEST(PackageFiles, ATermsFileThatCannotBeWrittenLeavesTheOneThereWhole) {
  TempDir dir;
  Records records;
  records.file("a", "A").end(1);
  write_file(dir / "p.qob", plain_package(records, R"(,"name":"Pack","eula":"Be nice.")"));
  const std::string d = dir / "out";
  std::filesystem::create_directories(d);
  write_file(d + "/Terms of use.txt", std::string("the terms of an earlier opening"));
  // The write is picked by its content and not by a count, so the file "a" is written normally
  // however many writes it takes. The lambda captures nothing and can therefore serve as a plain
  // function pointer.
  set_file_write_hook([](int fd, const void* data, std::size_t size) -> ssize_t {
    if (std::string_view(static_cast<const char*>(data), size).find("Be nice.") != std::string_view::npos) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, data, size);
  });
  auto opened = open_into(dir / "p.qob", d, "Be nice.");
  set_file_write_hook(nullptr);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(read_text(d + "/a"), "A");
  EXPECT_EQ(read_text(d + "/Terms of use.txt"), "the terms of an earlier opening");
  // The failed attempt must not leave a temporary beside the old terms either.
  EXPECT_EQ(list_folder(d), (std::vector<std::string>{"Terms of use.txt", "a"}));
}

TEST(PackageFiles, EulaMustBeApprovedExactlyBeforeAnythingIsWritten) {
  TempDir dir;
  Records records;
  records.file("a", "A").end(1);
  write_file(dir / "eula.qob", plain_package(records, R"(,"eula":"Line\nTwo")"));
  write_file(dir / "empty-eula.qob", plain_package(records, R"(,"eula":"")"));
  write_file(dir / "none.qob", plain_package(records));
  const std::string refused = "This package's EULA must be approved before it is opened.";
  struct Case {
    std::string package;
    std::optional<std::string> approved;
    bool opens;
  };
  // The comparison is exact: CR LF in place of LF, or one trailing space, is not approval. An
  // empty EULA that is present still has to be approved, with an empty string. Where a package has
  // none, an approval given anyway does no harm.
  const Case cases[] = {
      {"eula.qob", std::nullopt, false}, {"eula.qob", "Line\r\nTwo", false}, {"eula.qob", "Line\nTwo ", false},
      {"eula.qob", "Line\nTwo", true},   {"empty-eula.qob", std::nullopt, false}, {"empty-eula.qob", "", true},
      {"none.qob", std::nullopt, true},  {"none.qob", "anything", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Each case has its own destination, because the ones that open create theirs and would spoil
    // the check that a refusal creates nothing.
    const std::string destination = dir / ("out" + std::to_string(n++));
    auto result = open_into(dir / c.package, destination, c.approved);
    EXPECT_EQ(result.has_value(), c.opens) << c.package << " " << c.approved.value_or("(none)");
    if (!c.opens) {
      EXPECT_EQ(result.error(), refused);
      EXPECT_FALSE(exists(destination));
    }
  }
}

TEST(PackageFiles, TamperingAndTruncationWriteNothing) {
  TempDir dir;
  Bytes noise(1000);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 11);
  write_file(dir / "a.txt", noise);
  PackageExportRequest request;
  request.sources = {dir / "a.txt"};
  request.name = "T";
  request.password = SecretString("right");
  request.output = dir / "p.qob";
  ASSERT_TRUE(export_package(request));
  const Bytes good = read_file(dir / "p.qob");
  const std::size_t lf = static_cast<std::size_t>(std::find(good.begin(), good.end(), '\n') - good.begin());
  const std::string text(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(lf));
  // Both search texts put 8 characters before the value, so these are the positions of the "T" and
  // of the first salt digit.
  const std::size_t name_at = text.find("\"name\":\"T\"") + 8;
  const std::size_t salt_at = text.find("\"salt\":\"") + 8;

  const std::string wrong = "Wrong password (or the package is damaged).";
  struct Case {
    std::string what;
    std::function<Bytes()> make;
    std::string password;
    std::string message;
  };
  // The mask turns single bits over. At name_at, 0x01 changes "T" (0x54) to "U" (0x55), which
  // leaves the header valid, so that only the tag can show the change.
  auto flipped = [&](std::size_t at, std::uint8_t mask) {
    Bytes b = good;
    b[at] ^= mask;
    return b;
  };
  auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
  // The last 32 bytes are the tag, so size - 33 is the last byte of the body and lf + 1 the first.
  // A cut at lf + 20 leaves 19 bytes, too few for a tag, and is reported as truncated. The later
  // cuts leave 32 or more, of which the last 32 are then taken for the tag and do not match, so
  // they look like a wrong password.
  const Case cases[] = {
      {"wrong password", [&] { return good; }, "Right", wrong},
      {"header byte", [&] { return flipped(name_at, 0x01); }, "right", wrong},
      {"salt digit", [&] { Bytes b = good; b[salt_at] = good[salt_at] == '0' ? '1' : '0'; return b; }, "right", wrong},
      {"first body byte", [&] { return flipped(lf + 1, 0x80); }, "right", wrong},
      {"last body byte", [&] { return flipped(good.size() - 33, 0x01); }, "right", wrong},
      {"tag byte", [&] { return flipped(good.size() - 1, 0x01); }, "right", wrong},
      {"cut in the signature", [&] { return cut(5); }, "right", "Not a Quobra package (.qob)."},
      {"cut in the header", [&] { return cut(lf - 3); }, "right", "The package has no header."},
      {"cut after the LF", [&] { return cut(lf + 20); }, "right", "The package is truncated."},
      {"cut in the tag", [&] { return cut(good.size() - 7); }, "right", wrong},
      {"cut in the body", [&] { return cut(lf + 1 + (good.size() - lf - 33) / 2); }, "right", wrong},
      {"tag dropped", [&] { return cut(good.size() - 32); }, "right", wrong},
  };
  for (const auto& c : cases) {
    write_file(dir / "bad.qob", c.make());
    // All cases share one destination, as none of them may create it.
    auto result = open_into(dir / "bad.qob", dir / "out", std::nullopt, c.password);
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error(), c.message) << c.what;
    EXPECT_FALSE(exists(dir / "out")) << c.what;
  }
  // The untouched package opens with the same call, so the refusals above come from the changes
  // and not from the setup.
  auto fine = open_into(dir / "p.qob", dir / "out", std::nullopt, "right");
  ASSERT_TRUE(fine) << fine.error();
  EXPECT_EQ(read_file(dir / "out/a.txt"), noise);
}

TEST(PackageFiles, HeaderKeyFaults) {
  TempDir dir;
  struct Case {
    std::string members;
    std::string message;
  };
  // 32 hex digits each, the nonce in capitals. The cases below vary these, so they fail on the
  // member they change.
  const std::string salt(32, 'a'), nonce(32, 'B');
  // A salt with 31 digits or with other letters is reported as having no salt, and a short nonce
  // likewise. Leaving the salt out entirely, or giving the nonce two digits too many, is reported
  // as a damaged header.
  const Case cases[] = {
      {R"("salt":")" + salt.substr(1) + R"(","nonce":")" + nonce + "\"", "The package has no salt."},
      {R"("salt":"zz","nonce":")" + nonce + "\"", "The package has no salt."},
      {R"("salt":")" + salt + R"(","nonce":"0")", "The package has no nonce."},
      {R"("nonce":")" + nonce + "\"", "The package header is damaged."},
      {R"("salt":")" + salt + R"(","nonce":")" + nonce + "00\"", "The package header is damaged."},
  };
  for (const auto& c : cases) {
    // The 40 bytes after the LF are more than a tag needs, so the package is not refused as
    // truncated before its keys are looked at.
    std::string file = R"(QUOBRAX2{"format":"quobra-package","encrypted":true,)" + c.members + "}\n" +
                       std::string(40, 'x');
    write_file(dir / "p.qob", file);
    auto result = open_into(dir / "p.qob", dir / "out");
    ASSERT_FALSE(result) << c.members;
    EXPECT_EQ(result.error(), c.message) << c.members;
  }
  // One letter in the wrong case is enough: the format name is compared exactly.
  write_file(dir / "p.qob", std::string(R"(QUOBRAX2{"format":"quobra-packagE"})" "\nxx"));
  EXPECT_EQ(open_into(dir / "p.qob", dir / "out").error(), "Not a Quobra package (.qob).");
  // 0xC3 opens a two-byte UTF-8 sequence and a quote cannot continue it, so the header is not
  // valid text although its JSON structure looks complete.
  write_file(dir / "p.qob", std::string("QUOBRAX2{\"format\":\"quobra-package\",\"x\":\"\xC3\"}\nxx"));
  EXPECT_EQ(open_into(dir / "p.qob", dir / "out").error(), "The package header is not text.");
  // Without an "encrypted" member the body is taken as plain compressed data, so the fault shows
  // up in the decompressor and not as a wrong password.
  write_file(dir / "p.qob", std::string(R"(QUOBRAX2{"format":"quobra-package"})" "\nnot zstd"));
  EXPECT_TRUE(open_into(dir / "p.qob", dir / "out").error().starts_with("The package body is not readable: "));
  EXPECT_FALSE(exists(dir / "out"));
  EXPECT_TRUE(open_into(dir / "missing.qob", dir / "out").error().starts_with("Cannot open '" + (dir / "missing.qob")));
  write_file(dir / "file", std::string("x"));
  Records records;
  // An empty package with a matching count of 0, so that the destination being a file is the only
  // reason to refuse.
  records.end(0);
  write_file(dir / "p.qob", plain_package(records));
  EXPECT_EQ(open_into(dir / "p.qob", dir / "file").error(), "Destination '" + (dir / "file") + "' is not a folder.");
}

TEST(PackageFiles, LinksInTheDestinationAreNeverFollowed) {
  TempDir dir;
  ::mkdir((dir / "elsewhere").c_str(), 0755);
  ::mkdir((dir / "out").c_str(), 0755);
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "out/docs").c_str()), 0);
  Records records;
  // Both the folder record and the file below it lead through the link. If it were followed, "a"
  // would be written into the other folder, which must stay empty.
  records.file("top", "T").folder("docs").file("docs/a", "A").end(3);
  write_file(dir / "p.qob", plain_package(records));
  auto result = open_into(dir / "p.qob", dir / "out");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Refusing to write 'docs': '" + (dir / "out/docs") + "' is a symbolic link");
  EXPECT_EQ(list_folder(dir / "elsewhere"), std::vector<std::string>{});

  // A link planted at "Terms of use.txt" is left alone; its target untouched.
  write_file(dir / "victim", std::string("precious"));
  ::mkdir((dir / "out2").c_str(), 0755);
  ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "out2/Terms of use.txt").c_str()), 0);
  Records one;
  one.file("a", "A").end(1);
  write_file(dir / "e.qob", plain_package(one, R"(,"eula":"Terms")"));
  auto opened = open_into(dir / "e.qob", dir / "out2", "Terms");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(read_text(dir / "victim"), "precious");
}

TEST(PackageFiles, RecordStreamLimitOnBothSides) {
  TempDir dir;
  write_file(dir / "a.bin", Bytes(5000, 7));
  PackageExportRequest request;
  request.sources = {dir / "a.bin"};
  request.name = "Big";
  request.password = SecretString("pw");
  request.output = dir / "p.qob";
  PackageLimits small{4096};
  auto refused = export_package(request, small);
  ASSERT_FALSE(refused);
  // The limit is shown in whole megabytes, rounded down, so 4096 bytes read as 0 MB.
  EXPECT_EQ(refused.error(), "The files are too large for one package (at most 0 MB once unpacked).");
  EXPECT_FALSE(exists(dir / "p.qob"));
  // One byte of room more than the record stream needs is enough.
  const std::uint64_t stream = 1 + 2 + 5 + 8 + 4 + 8 + 5000 + 4 + 9;
  // The stream takes 5041 bytes: 28 for the file's record up to its data (type 1, length 2, name
  // 5, time 8, mode 4, size 8), 5000 of data, 4 for the CRC and 9 for the end record. The limit is
  // inclusive: 5040 is refused and 5041 is enough, for export and opening alike.
  EXPECT_FALSE(export_package(request, PackageLimits{stream - 1}));
  ASSERT_TRUE(export_package(request, PackageLimits{stream}));
  PackageOpenRequest open;
  open.package = dir / "p.qob";
  open.password = SecretString("pw");
  open.destination = dir / "out";
  auto too_large = open_package(open, PackageLimits{stream - 1});
  ASSERT_FALSE(too_large);
  EXPECT_EQ(too_large.error(), "The package is too large to open.");
  EXPECT_FALSE(exists(dir / "out"));
  EXPECT_TRUE(open_package(open, PackageLimits{stream}));
  // A file longer than any package that fits the limit is not read whole.
  open.package = "/dev/zero";
  // /dev/zero has no end, so this call can return only because reading stops at a bound that
  // follows from the limit.
  EXPECT_EQ(open_package(open, PackageLimits{stream}).error(), "The package is too large to open.");
}

// Fails from the first write on, as on a full disk, so not a single byte of the package gets out.
ssize_t failing_write(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}

TEST(PackageFiles, FailedWriteLeavesNoFileAndKeepsTheOldOne) {
  TempDir dir;
  write_file(dir / "a.txt", std::string("a"));
  write_file(dir / "p.qob", std::string("older package"));
  PackageExportRequest request;
  request.sources = {dir / "a.txt"};
  request.name = "N";
  request.password = SecretString("pw");
  request.output = dir / "p.qob";
  set_file_write_hook(failing_write);
  auto result = export_package(request);
  set_file_write_hook(nullptr);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Cannot write '" + (dir / "p.qob") + "': ")) << result.error();
  // Neither a partial package nor a temporary may be added to the two files that were there.
  EXPECT_EQ(list_folder(dir.path()), (std::vector<std::string>{"a.txt", "p.qob"}));
  EXPECT_EQ(read_text(dir / "p.qob"), "older package");
  request.output = dir / "no such folder/p.qob";
  EXPECT_TRUE(export_package(request).error().starts_with("Cannot write '"));
}

// The output's name is chosen before the export runs; a file that took the
// name meanwhile (a second export of the same name) is never replaced.
TEST(PackageFiles, FinishedPackageNeverReplacesAFileThatAppeared) {
  TempDir dir;
  write_file(dir / "a.txt", std::string("a"));
  // The file stands there before the call, which is the same to the export as one that appeared
  // while it ran: it is told only the name it should use.
  write_file(dir / "p.qob", std::string("the first export"));
  PackageExportRequest request;
  request.sources = {dir / "a.txt"};
  request.name = "N";
  request.password = SecretString("pw");
  request.output = dir / "p.qob";
  auto result = export_package(request);
  ASSERT_FALSE(result);
  // The message ends in the system's own text for an existing file.
  EXPECT_EQ(result.error(), "Cannot write '" + (dir / "p.qob") + "': " + std::strerror(EEXIST));
  EXPECT_EQ(list_folder(dir.path()), (std::vector<std::string>{"a.txt", "p.qob"}));
  EXPECT_EQ(read_text(dir / "p.qob"), "the first export");
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

// Given where an archive is expected, a package or a sound bank is named.
TEST(PackageFiles, ArchiveReaderNamesPackagesAndSoundBanks) {
  TempDir dir;
  write_file(dir / "a.txt", std::string("a"));
  write_file(dir / "b.txt", std::string("b"));
  PackageExportRequest request;
  request.sources = {dir / "a.txt", dir / "b.txt"};
  request.name = "N";
  // The blanks are trimmed by the export, so the notice says "by Ann".
  request.author = " Ann ";
  request.password = SecretString("pw");
  request.output = dir / "p.qob";
  ASSERT_TRUE(export_package(request));
  // Only the header line matters here. The bytes after the LF are no real sounds, since the notice
  // is written without reading them.
  write_file(dir / "bank.qob", std::string("QUOBRAX1{\"count\":12,\"author\":\"Bo\"}\nsecret"));
  write_file(dir / "lib.qob", std::string("TRESOLO1 no header line"));
  struct Case {
    std::string file;
    std::string notice;
  };
  const Case cases[] = {
      {"p.qob", "This is a Quobra package (2 files, by Ann), not a Quobra archive. Open it with Oxtel or Quobra to "
                "unpack it."},
      {"bank.qob", "This is a Orsolent soundbank, not a Quobra archive (12 patches, by Bo). Its sounds are "
                   "encrypted; open it in Orsolent to import them."},
      // An unreadable header is described from the empty record.
      {"lib.qob", "This is a Orsolent soundbank, not a Quobra archive (0 patches). Its sounds are encrypted; open "
                  "it in Orsolent to import them."},
  };
  for (const auto& c : cases) {
    JobOptions options;
    // Nothing but the path is set. The kind is told from the first bytes of the file, before a
    // legal statement or a password would be asked for, so the reader ends with the notice and no
    // question.
    options.archive_path = dir / c.file;
    auto reader = open_archive(options);
    ASSERT_FALSE(reader) << c.file;
    EXPECT_EQ(reader.error().kind, CommandErrorKind::Fatal) << c.file;
    EXPECT_EQ(reader.error().message, c.notice) << c.file;
  }
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

// Files in sysfs claim 4096 bytes and hold a few: the same as a file that
// shrank between the walk and the read.
TEST(PackageFiles, FileThatShrankEndsTheExport) {
  const std::string shrinking = "/sys/devices/system/cpu/online";
  struct stat st {};
  // The test depends on the file claiming 4096 bytes. Where it is missing or has another size, the
  // case cannot be produced and the test is skipped, not failed.
  if (::lstat(shrinking.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 4096)
    GTEST_SKIP() << "no sysfs file that claims more than it holds";
  TempDir dir;
  PackageExportRequest request;
  request.sources = {shrinking};
  request.name = "N";
  request.password = SecretString("pw");
  request.output = dir / "p.qob";
  auto result = export_package(request);
  ASSERT_FALSE(result);
  // The record's size is written before its data, so a file that ends early cannot be packed as it
  // is; the export has to stop and name it.
  EXPECT_EQ(result.error(), "'" + shrinking + "' became shorter while it was being packaged.");
  EXPECT_EQ(list_folder(dir.path()), std::vector<std::string>{});
}

// A cancel flag given with the request stops either job: no package and no
// temporary beside it, no destination made.
TEST(PackageFiles, ACancelFlagStopsExportAndOpening) {
  TempDir dir;
  write_file(dir / "a.bin", Bytes(3u << 20, 7));
  // Already set when the job starts, so the result does not depend on how quickly the machine gets
  // through the data.
  std::atomic<bool> cancel{true};
  PackageExportRequest request;
  request.sources = {dir / "a.bin"};
  request.name = "Stopped";
  request.password = SecretString("pw");
  request.output = dir / "p.qob";
  request.cancel = &cancel;
  auto exported = export_package(request);
  ASSERT_FALSE(exported);
  EXPECT_EQ(exported.error(), "Cancelled.");
  std::size_t beside = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++beside;
  EXPECT_EQ(beside, 1u);  // a.bin alone

  // The opening needs a real package, so this export runs without the flag. The flag itself stays
  // set and is then given to the opening.
  request.cancel = nullptr;
  ASSERT_TRUE(export_package(request));
  PackageOpenRequest open;
  open.package = dir / "p.qob";
  open.password = SecretString("pw");
  open.destination = dir / "out";
  open.cancel = &cancel;
  auto opened = open_package(open);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "Cancelled.");
  EXPECT_FALSE(exists(dir / "out"));
}

}  // namespace
}  // namespace quobra
