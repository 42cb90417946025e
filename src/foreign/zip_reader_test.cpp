#include "foreign/zip_reader.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_test_support.h"
#include "util/crc32.h"
#include "util/le_bytes.h"

namespace quobra {
namespace {

using namespace testing_support;

void set32(std::vector<std::uint8_t>& at, std::size_t pos, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void set64(std::vector<std::uint8_t>& at, std::size_t pos, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) at[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
std::size_t find_last(const std::vector<std::uint8_t>& bytes, std::uint32_t signature) {
  for (std::size_t p = bytes.size() - 4 + 1; p-- > 0;)
    if (get_le<std::uint32_t>(bytes, p) == signature) return p;
  return std::string::npos;
}

std::string utc_stamp(std::int64_t t) {
  std::time_t tt = static_cast<std::time_t>(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y%m%d.%H%M%S", &tm);
  return buffer;
}

// Everything an entry reader yields, up to a generous cap.
std::expected<std::string, CommandError> read_entry(ForeignFile& file, const ForeignEntry& entry) {
  auto reader = open_zip_entry_reader(file, entry);
  if (!reader) return std::unexpected(reader.error());
  std::string out;
  std::vector<std::uint8_t> buffer(7000);  // not a power of two on purpose
  for (;;) {
    auto got = (*reader)->read(buffer);
    if (!got) return std::unexpected(wrap_io_error(got.error(), "Decompressing the file"));
    if (*got == 0) return out;
    out.append(reinterpret_cast<char*>(buffer.data()), *got);
  }
}

std::string mode_text(const ForeignEntry& e) {
  std::string s = e.is_link ? "l" : e.is_dir ? "d" : "-";
  for (int bit = 8; bit >= 0; --bit) s += (e.mode >> bit & 1) ? "rwx"[(8 - bit) % 3] : '-';
  return s;
}

// Checks our listing against `zipinfo -l -T` line by line, and every file's
// data against the file it came from.
void expect_agrees_with_zipinfo(const std::string& zip, const std::string& source_dir) {
  SCOPED_TRACE(zip);
  auto listed = open_foreign_archive(zip);
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(listed->kind, ForeignKind::Zip);
  auto info = run_shell("LC_ALL=C.UTF-8 zipinfo -l -T " + sh_quote(zip) + " | sed -e 1,2d -e '$d'");
  ASSERT_EQ(info.status, 0);
  std::istringstream lines(info.out);
  std::string line;
  std::size_t index = 0;
  auto file = PosixForeignFile::open(zip);
  ASSERT_TRUE(file);
  while (std::getline(lines, line)) {
    ASSERT_LT(index, listed->entries.size()) << line;
    const ForeignEntry& e = listed->entries[index++];
    std::istringstream fields(line);
    std::string perms, version, os, size, kind, packed, method, stamp, name;
    fields >> perms >> version >> os >> size >> kind >> packed >> method >> stamp;
    std::getline(fields >> std::ws, name);
    EXPECT_EQ(e.name + (e.is_dir ? "/" : ""), name);
    EXPECT_EQ(std::to_string(e.size), size) << name;
    EXPECT_EQ(std::to_string(e.packed_size), packed) << name;
    EXPECT_EQ(utc_stamp(e.mtime), stamp) << name;
    EXPECT_EQ(mode_text(e), perms) << name;
    EXPECT_EQ(e.method_label, e.is_link ? "Symbolic link" : method == "stor" ? "Stored" : "Deflate") << name;
    if (e.is_dir || e.is_link) continue;
    auto data = read_entry(**file, e);
    ASSERT_TRUE(data) << data.error().message;
    EXPECT_EQ(*data, read_text(source_dir + "/" + e.name)) << name;
    EXPECT_EQ(crc32_of({reinterpret_cast<const std::uint8_t*>(data->data()), data->size()}), e.crc32) << name;
  }
  EXPECT_EQ(index, listed->entries.size());
}

// A tree with the usual suspects: compressible and random data, an empty
// file, a folder, a symbolic link, spaces and UTF-8 in names.
void make_tree(const ScratchDir& dir) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i % 97) + " of a compressible text\n";
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && mkdir -p src/sub/deeper && cd src && "
                      "head -c 70000 /dev/urandom > sub/random.bin && : > empty && echo hi > 'with space.txt' && "
                      "printf 'caf\\303\\251' > \"$(printf 'caf\\303\\251.txt')\" && ln -s empty link && "
                      "touch -h -d '2024-05-06 07:08:10' * sub sub/* sub/deeper")
                .status,
            0);
  write_file(dir / "src/text.txt", text);
  ASSERT_EQ(run_shell("touch -d '1999-12-31 23:59:58' " + sh_quote(dir / "src/text.txt")).status, 0);
}

TEST(ZipReader, ListingsOfRealArchivesAgreeWithZipinfo) {
  for (auto program : {"zip", "zipinfo", "7zz"}) require_program(program);
  ScratchDir dir;
  make_tree(dir);
  const std::string src = sh_quote(dir / "src");
  ASSERT_EQ(run_shell("cd " + src + " && zip -qry ../deflated.zip . && zip -0 -qry ../stored.zip . && "
                      "7zz a -tzip -bd -bso0 ../seven.zip . && 7zz a -tzip -mx=0 -bd -bso0 ../seven0.zip .")
                .status,
            0);
  for (auto name : {"deflated.zip", "stored.zip", "seven.zip", "seven0.zip"})
    expect_agrees_with_zipinfo(dir / name, dir / "src");
  // Info-ZIP keeps the link as a link; it is listed, never read.
  auto listed = open_foreign_archive(dir / "deflated.zip");
  ASSERT_TRUE(listed);
  bool saw_link = false;
  for (const auto& e : listed->entries) saw_link |= e.name == "link" && e.is_link;
  EXPECT_TRUE(saw_link);
}

// Python's zipfile, made to write Zip64 extra blocks and end records for
// small entries; then the 32-bit end record is saturated as a writer with
// more than 65,535 entries leaves it, so only the Zip64 record tells the truth.
TEST(ZipReader, ReadsZip64FromPython) {
  require_program("/usr/bin/python3");
  ScratchDir dir;
  write_file(dir / "make.py", R"(
import sys, zipfile
path = sys.argv[1]
with zipfile.ZipFile(path, 'w') as z:
    z.writestr(zipfile.ZipInfo('a.txt', (2021, 3, 4, 5, 6, 8)), b'hello ' * 1000, zipfile.ZIP_DEFLATED)
    z.writestr(zipfile.ZipInfo('empty/', (2021, 3, 4, 5, 6, 8)), b'')
    z.writestr(zipfile.ZipInfo('b.bin', (2022, 1, 1, 0, 0, 0)), bytes(range(256)) * 3, zipfile.ZIP_STORED)
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0
with zipfile.ZipFile(path) as z:
    for i in z.infolist():
        print(i.filename, i.file_size, i.CRC)
)");
  auto made = run_shell("/usr/bin/python3 " + sh_quote(dir / "make.py") + " " + sh_quote(dir / "z.zip"));
  ASSERT_EQ(made.status, 0);
  auto bytes = read_file(dir / "z.zip");
  const std::size_t end = find_last(bytes, 0x06054B50);
  ASSERT_NE(end, std::string::npos);
  ASSERT_NE(find_last(bytes, 0x06064B50), std::string::npos) << "python wrote no Zip64 end record";

  for (bool saturate : {false, true}) {
    SCOPED_TRACE(saturate);
    if (saturate) {
      bytes[end + 8] = bytes[end + 9] = bytes[end + 10] = bytes[end + 11] = 0xFF;
      set32(bytes, end + 12, 0xFFFFFFFF);
      set32(bytes, end + 16, 0xFFFFFFFF);
    }
    MemoryForeignFile file(bytes);
    auto entries = list_zip_archive(file, "z.zip");
    ASSERT_TRUE(entries) << entries.error().message;
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_EQ((*entries)[0].name, "a.txt");
    EXPECT_EQ((*entries)[0].size, 6000u);
    EXPECT_EQ((*entries)[0].mtime, 1614834368);  // 2021-03-04 05:06:08
    EXPECT_TRUE((*entries)[1].is_dir);
    EXPECT_EQ((*entries)[1].name, "empty");
    EXPECT_EQ((*entries)[2].size, 768u);
    std::string expected_a;
    for (int i = 0; i < 1000; ++i) expected_a += "hello ";
    auto a = read_entry(file, (*entries)[0]);
    ASSERT_TRUE(a) << a.error().message;
    EXPECT_EQ(*a, expected_a);
    auto b = read_entry(file, (*entries)[2]);
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_EQ(b->size(), 768u);
    EXPECT_EQ(static_cast<std::uint8_t>((*b)[255]), 255);
    std::string ours;
    for (const auto& e : *entries)
      ours += e.name + (e.is_dir ? "/" : "") + " " + std::to_string(e.size) + " " + std::to_string(e.crc32) + "\n";
    EXPECT_EQ(ours, made.out);
  }
}

TEST(ZipReader, DecodesCp437AndUtf8Names) {
  require_program("/usr/bin/python3");
  // The whole upper half of CP437 against Python's codec.
  std::vector<std::uint8_t> high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(static_cast<std::uint8_t>(b));
  auto oracle = run_shell("/usr/bin/python3 -c \"import sys; sys.stdout.buffer.write(bytes(range(128, 256))"
                          ".decode('cp437').encode('utf-8'))\"");
  ASSERT_EQ(oracle.status, 0);
  EXPECT_EQ(decode_zip_name(high, 0), oracle.out);

  struct Case { std::string bytes; std::uint16_t flags; std::string text; };
  const Case cases[] = {
      {"\x81", 0, "\xC3\xBC"},                        // invalid UTF-8 alone: CP437 'ü'
      {"caf\xC3\xA9", 0, "caf\xC3\xA9"},              // valid UTF-8 without the flag stays UTF-8
      {"\x81", 0x0800, "\xEF\xBF\xBD"},               // flagged UTF-8 with a bad byte gets U+FFFD
      {"plain.txt", 0, "plain.txt"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_zip_name({reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()}, c.flags),
              c.text);

  // Info-ZIP stores a non-UTF-8 name as raw bytes, which every reader takes as CP437.
  require_program("zip");
  ScratchDir dir;
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && printf x > \"$(printf '\\201ber.txt')\" && "
                      "zip -q n.zip \"$(printf '\\201ber.txt')\"")
                .status,
            0);
  auto listed = open_foreign_archive(dir / "n.zip");
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->entries.size(), 1u);
  EXPECT_EQ(listed->entries[0].name, "\xC3\xBC" "ber.txt");
}

TEST(ZipReader, HandMadeEntryFields) {
  const std::uint16_t date_2020_01_01 = (40 << 9) | (1 << 5) | 1;
  auto bytes = hand_zip({
      {"./dot/start.txt", "a", 0, 0, 0, date_2020_01_01},
      {"win\\folder\\", "", 0, 0, 0, 0},
      {"link", "target", 0, 0xA1FF0000, 0, 0},
      {"odd-mode", "", 0, 0x81ED0000 | 0x20, (12 << 11) | (34 << 5) | 28, date_2020_01_01},
      {"setuid", "", 0, 0x8DED0000, 0, 0},
  });
  MemoryForeignFile file(bytes);
  auto entries = list_zip_archive(file, "hand.zip");
  ASSERT_TRUE(entries) << entries.error().message;
  ASSERT_EQ(entries->size(), 5u);
  const auto& e = *entries;
  EXPECT_EQ(e[0].name, "dot/start.txt");
  EXPECT_EQ(e[0].mtime, 1577836800);
  EXPECT_EQ(e[0].mode, 0644u);
  EXPECT_EQ(e[1].name, "win/folder");
  EXPECT_TRUE(e[1].is_dir);
  EXPECT_EQ(e[1].mode, 0755u);
  EXPECT_EQ(e[1].mtime, 0);
  EXPECT_TRUE(e[2].is_link);
  EXPECT_EQ(e[2].method_label, "Symbolic link");
  EXPECT_EQ(e[3].mode, 0755u);
  EXPECT_EQ(e[3].mtime, 1577836800 + 12 * 3600 + 34 * 60 + 56);
  EXPECT_EQ(e[4].mode, 0755u);  // only the permission bits are kept
  EXPECT_EQ(e[0].method_label, "Stored");
}

TEST(ZipReader, DosTimes) {
  struct Case { std::uint16_t time, date; std::int64_t unix_time; };
  const Case cases[] = {
      {0, 0, 0},                                           // month 0
      {0, (40 << 9) | (1 << 5) | 1, 1577836800},           // 2020-01-01
      {0, (40 << 9) | (13 << 5) | 1, 0},                   // month 13
      {0, (40 << 9) | (1 << 5) | 0, 0},                    // day 0
      {(31 << 11) | (63 << 5) | 31, (0 << 9) | (1 << 5) | 1, 315532800 + 31 * 3600 + 63 * 60 + 62},
      {0, (44 << 9) | (2 << 5) | 31, 1709164800 + 2 * 86400},  // 2024-02-31 counts on into March
  };
  for (const auto& c : cases) EXPECT_EQ(dos_time_to_unix(c.time, c.date), c.unix_time) << c.date;
}

// Structures that lie about themselves. Each case is listed through the real
// entry point, so the file name counts too.
TEST(ZipReader, HostileDirectories) {
  ScratchDir dir;
  auto good = hand_zip({{"a.txt", "aaa"}, {"b.txt", "bbb"}});
  const std::size_t end = find_last(good, 0x06054B50);
  auto with = [&](auto edit) {
    auto copy = good;
    edit(copy);
    return copy;
  };
  std::vector<std::uint8_t> only_end = {'P', 'K', 5, 6};
  only_end.resize(22, 0);

  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::size_t entries;  // when no error is expected
    std::string error;
  };
  std::vector<Case> cases = {
      {"only-end.zip", only_end, 0, ""},
      {"claims-more.zip", with([&](auto& b) { b[end + 8] = b[end + 10] = 0xFE; }), 2, ""},
      {"claims-fewer.zip", with([&](auto& b) { b[end + 8] = b[end + 10] = 1; }), 1, ""},
      {"bad-record.zip", with([&](auto& b) { b[find_last(b, 0x02014B50)] = 'X'; }), 1, ""},
      {"name-too-long.zip", with([&](auto& b) { b[find_last(b, 0x02014B50) + 28] = 0xFF; }), 1, ""},
      {"empty.zip", {}, 0, "This ZIP file is too short: it is empty or damaged."},
      {"tiny.zip", {'P', 'K', 3, 4, 0, 0}, 0, "This ZIP file is too short: it is empty or damaged."},
      {"photos.zip", {'J', 'F', 'I', 'F', 0, 0, 0, 0}, 0, "' is not a ZIP archive: it does not start with a ZIP signature."},
      {"no-index.zip", with([&](auto& b) { b[end] = 'X'; }), 0, "This ZIP file has no index at its end: it is damaged or incomplete."},
      {"outside.zip", with([&](auto& b) { set32(b, end + 16, static_cast<std::uint32_t>(b.size())); }), 0,
       "This ZIP file's index is outside the file: it is damaged."},
      {"saturated.zip", with([&](auto& b) { set32(b, end + 12, 0xFFFFFFFF); }), 0,
       "This ZIP file's index is outside the file: it is damaged."},
  };
  // A Zip64 end record that claims 2^62 entries: nothing may be reserved
  // from that count, and the walk ends with the directory's bytes.
  {
    auto b = good;
    const std::uint64_t dir_offset = b[end + 16] | b[end + 17] << 8;
    const std::uint64_t dir_size = b[end + 12] | b[end + 13] << 8;
    b.resize(end);
    const std::size_t z = b.size();
    b.resize(z + 56, 0);
    set32(b, z, 0x06064B50);
    set64(b, z + 32, std::uint64_t{1} << 62);
    set64(b, z + 40, dir_size);
    set64(b, z + 48, dir_offset);
    const std::size_t locator = b.size();
    b.resize(locator + 20, 0);
    set32(b, locator, 0x07064B50);
    set64(b, locator + 8, z);
    const std::size_t new_end = b.size();
    b.insert(b.end(), good.begin() + static_cast<std::ptrdiff_t>(end), good.end());
    for (std::size_t i = 8; i < 12; ++i) b.at(new_end + i) = 0xFF;
    cases.push_back({"absurd-count.zip", b, 2, ""});
  }
  // A comment of the greatest length still leaves the end record in reach.
  {
    auto b = good;
    b[b.size() - 2] = 0xFF;
    b[b.size() - 1] = 0xFF;
    b.resize(b.size() + 65535, 'c');
    cases.push_back({"long-comment.zip", b, 2, ""});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / c.name, std::string_view(reinterpret_cast<const char*>(c.bytes.data()), c.bytes.size()));
    auto listed = open_foreign_archive(dir / c.name);
    if (c.error.empty()) {
      ASSERT_TRUE(listed) << listed.error().message;
      EXPECT_EQ(listed->entries.size(), c.entries);
      EXPECT_EQ(listed->archive_size, c.bytes.size());
    } else {
      ASSERT_FALSE(listed);
      EXPECT_EQ(listed.error().kind, CommandErrorKind::Damaged);
      EXPECT_NE(listed.error().message.find(c.error), std::string::npos) << listed.error().message;
    }
  }
}

TEST(ZipReader, RefusesWhatItCannotDecodeAtDataTime) {
  for (auto program : {"zip", "7zz"}) require_program(program);
  ScratchDir dir;
  write_file(dir / "f.txt", std::string(5000, 'q'));
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && zip -q -P secret enc.zip f.txt && "
                      "zip -q -0 -P secret enc0.zip f.txt && 7zz a -tzip -mm=BZip2 -bso0 bz.zip f.txt")
                .status,
            0);
  struct Case { std::string zip, message; };
  const Case cases[] = {
      {"enc.zip", "'f.txt' is encrypted, and Oxtel reads encrypted archives only in the .qob format."},
      {"enc0.zip", "'f.txt' is encrypted, and Oxtel reads encrypted archives only in the .qob format."},
      {"bz.zip", "'f.txt' uses the BZip2 method, which Oxtel does not read. ZIP files with Stored and Deflate "
                 "entries open; 7-Zip unpacks the rest."},
  };
  for (const auto& c : cases) {
    auto listed = open_foreign_archive(dir / c.zip);
    ASSERT_TRUE(listed) << listed.error().message;  // listed normally
    auto file = PosixForeignFile::open(dir / c.zip);
    ASSERT_TRUE(file);
    auto reader = open_zip_entry_reader(**file, listed->entries.at(0));
    ASSERT_FALSE(reader);
    EXPECT_EQ(reader.error().kind, CommandErrorKind::Fatal);
    EXPECT_EQ(reader.error().message, c.message);
  }
}

// Damage to the data itself: the reader yields bytes whose CRC-32 no longer
// matches, or fewer bytes, or a decoding error; never the original.
TEST(ZipReader, DamagedDataIsNoticed) {
  require_program("zip");
  ScratchDir dir;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "entry data " + std::to_string(i) + "\n";
  write_file(dir / "t.txt", text);
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && zip -q d.zip t.txt && zip -q -0 s.zip t.txt").status, 0);
  for (auto zip : {"d.zip", "s.zip"}) {
    SCOPED_TRACE(zip);
    auto bytes = read_file(dir / zip);
    MemoryForeignFile pristine(bytes);
    auto entries = list_zip_archive(pristine, zip);
    ASSERT_TRUE(entries);
    const ForeignEntry entry = entries->at(0);
    const std::size_t data_start = 30 + 5 + (bytes[28] | bytes[29] << 8);

    auto flipped = bytes;
    flipped[data_start + entry.packed_size / 2] ^= 0x10;
    MemoryForeignFile flipped_file(flipped);
    auto data = read_entry(flipped_file, entry);
    if (data) {
      EXPECT_NE(crc32_of({reinterpret_cast<const std::uint8_t*>(data->data()), data->size()}), entry.crc32);
    } else {
      EXPECT_EQ(data.error().kind, CommandErrorKind::Damaged) << data.error().message;
    }

    auto short_entry = entry;
    short_entry.packed_size = entry.packed_size / 2;
    short_entry.size = entry.method == 0 ? entry.size / 2 : entry.size;
    auto cut = read_entry(pristine, short_entry);
    if (cut) {
      EXPECT_LT(cut->size(), entry.size);
    }

    auto moved = entry;
    moved.data_offset += 1;
    auto misplaced = open_zip_entry_reader(pristine, moved);
    ASSERT_FALSE(misplaced);
    EXPECT_EQ(misplaced.error().message, "'t.txt': its data is not where the index says. The file is damaged.");
    moved.data_offset = bytes.size() + 100;
    misplaced = open_zip_entry_reader(pristine, moved);
    ASSERT_FALSE(misplaced);
    EXPECT_EQ(misplaced.error().kind, CommandErrorKind::Damaged) << misplaced.error().message;
  }
}

}  // namespace
}  // namespace quobra
