/*
 * Checks the TAR reader from two sides: archives made by real tools are listed and compared with
 * what tar itself prints, and hand-made byte streams pin down single header rules, sparse maps and
 * cancelling. Most tests wrap bytes or a file in a ByteReader, give it to a TarStreamReader and
 * then either list the whole stream or step from header to header. A test that reads data straight
 * from the source has to lower data_to_skip itself, or the next header is looked for in the wrong
 * place. The cancel flag and the byte counters are global, so tests that set them put them back
 * before they end.
 */
#include "foreign/tar_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "foreign/foreign_archive.h"
#include "foreign/foreign_test_support.h"
#include "foreign/zip_reader.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

using namespace testing_support;

// The bytes are moved down into the returned reader, so a caller may pass a temporary or a copy
// and keep nothing alive for it.
std::unique_ptr<ByteReader> memory_source(std::vector<std::uint8_t> bytes) {
  return std::make_unique<OwningFileReader>(std::make_unique<MemoryForeignFile>(std::move(bytes)));
}

// Turns seconds since 1970 into UTC text by plain arithmetic, so the result does not depend on the
// time zone of the machine. Days are rounded down, also before 1970: -100 gives day -1 and rest
// 86300, which prints as 1969-12-31 23:58:20.
std::string utc_text(std::int64_t t) {
  std::int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
  std::int64_t rest = t - days * 86400;
  // civil from days
  std::int64_t z = days + 719468;
  // An era is 400 years, or 146097 days, counted from 1 March of year 0; 719468 is the distance
  // from there to 1970-01-01. The subtraction of 146096 makes the division round down for negative
  // days.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // The small terms take out the leap days before the division by 365. For 1970-01-01 z is 719468,
  // era 4 and doe 135080, so yoe is 134991 / 365 = 369 and y starts as 1969.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // The year starts in March here, which puts the leap day last; five months from March on have
  // 153 days together. Day 306 gives mp 10, which becomes January, day 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the year that began the March before, so the civil year is one
  // higher: 1969 becomes 1970 in the example above.
  y += m <= 2;
  char buffer[160];
  // Six numbers of at most 20 characters, five separators and the NUL need 126 bytes, so the
  // buffer holds the text whatever the values are.
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(rest / 3600),
                static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
  return buffer;
}

// Each listed entry as one comparable line: kind letter, size, time, name.
std::string describe(const ForeignEntry& e) {
  // The folder flag is tested before the link flag. The name comes last because it may contain
  // spaces; this layout must stay the same as the one tar_tv_lines builds.
  return std::string(e.is_dir ? "d" : e.is_link ? "l" : "-") + " " + std::to_string(e.size) + " " +
         utc_text(e.mtime) + " " + e.name;
}

// GNU tar's verbose listing in the same shape; "." entries are left out, as
// our listing leaves them out. Links count as links whatever their type.
std::string tar_tv_lines(const std::string& archive) {
  // Without --full-time tar prints no seconds, and without literal quoting it would escape unusual
  // names; either would break the comparison with describe.
  auto tv = run_shell("tar tvf " + sh_quote(archive) + " --full-time --quoting-style=literal");
  EXPECT_EQ(tv.status, 0);
  std::istringstream lines(tv.out);
  std::string line, out;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string perms, owner, size, date, time, name;
    // The first five fields contain no blanks and can be split at white space. The name is read as
    // the rest of the line, so that 'with space.txt' stays whole.
    fields >> perms >> owner >> size >> date >> time;
    std::getline(fields >> std::ws, name);
    // Drops a fraction of a second. Without a dot find returns npos and substr keeps the whole
    // text.
    time = time.substr(0, time.find('.'));
    // The target is cut off only when the type letter says link, so a regular file with an arrow
    // in its name would keep it. The same holds for " link to " and hard links below.
    if (auto arrow = name.find(" -> "); perms[0] == 'l' && arrow != std::string::npos) name.resize(arrow);
    if (auto link = name.find(" link to "); perms[0] == 'h' && link != std::string::npos) name.resize(link);
    const bool dir = perms[0] == 'd';
    // The archives are made from ".", so tar prints names such as ./d/e/, which must be normalised
    // before they can match the listed names. The root itself comes out as empty or "." and is
    // dropped.
    std::string normal = normalize_foreign_name(name);
    if (normal.empty() || normal == ".") continue;
    out += std::string(dir ? "d" : (perms[0] == 'l' || perms[0] == 'h') ? "l" : "-") + " " + size + " " + date +
           " " + time + " " + normal + "\n";
  }
  return out;
}

// Builds the source tree of one format: names that format can hold, links,
// and for the extended formats a long name and a time beyond 11 octal digits.
std::string make_tree(const ScratchDir& dir, std::string_view format) {
  const std::string root = dir / ("src-" + std::string(format));
  const bool extended = format == "gnu" || format == "pax" || format == "bsdtar";
  // Several cases share a format, and the first of them builds the tree; later ones find the
  // folder and leave at once. The steps are joined with &&, so the first that fails makes the
  // status nonzero.
  std::string script = "[ -d " + sh_quote(root) + " ] && exit 0; mkdir -p " + sh_quote(root) + " && cd " + sh_quote(root) +
                       " && mkdir -p d/e && head -c 70000 /dev/urandom > d/random.bin && : > empty && "
                       "seq 1 40000 > text.txt && echo hi > 'with space.txt' && ln -s text.txt sym && "
                       "ln text.txt hard";
  // The deep path has 130 characters, too many for the 100-byte name field that is all v7 has.
  // ustar can hold it because it may split a path at a slash into prefix and name.
  if (format != "v7") {
    std::string deep = std::string(60, 'x') + "/" + std::string(60, 'y');
    script += " && mkdir -p " + deep + " && echo deep > " + deep + "/file.txt";
  }
  if (extended) {
    // This name has 154 characters and no slash to split at, so ustar cannot store it. The time
    // 9999999999 is above 8589934591, the largest number of 11 octal digits.
    script += " && echo long > " + std::string(150, 'L') + ".txt && touch -d @9999999999 future.txt";
  }
  // Runs last because creating files changes the times of their folders. -h sets the time of the
  // symbolic link and not of its target, and the prune keeps the late time of future.txt.
  script += " && find . -path ./future.txt -prune -o -exec touch -h -d '2024-05-06 07:08:10' {} +";
  EXPECT_EQ(run_shell(script).status, 0);
  return root;
}

TEST(TarReader, ListingsOfRealArchivesAgreeWithTarTv) {
  for (auto program : {"tar", "bsdtar", "gzip", "pigz"}) require_program(program);
  ScratchDir dir;
  // In each command {a} stands for the archive path and {s} for the source tree; both are put in,
  // quoted for the shell, before it runs.
  struct Case { std::string format, archive, command; ForeignKind kind; };
  // The file u.bin holds gzip data under a name that does not say so, yet TarGz is expected: the
  // kind has to come from the content.
  const Case cases[] = {
      {"ustar", "u.tar", "tar --format=ustar -cf {a} -C {s} .", ForeignKind::Tar},
      {"gnu", "g.tar", "tar --format=gnu -cf {a} -C {s} .", ForeignKind::Tar},
      {"pax", "p.tar", "tar --format=pax -cf {a} -C {s} .", ForeignKind::Tar},
      {"v7", "v.tar", "tar --format=v7 -cf {a} -C {s} .", ForeignKind::Tar},
      {"bsdtar", "b.tar", "bsdtar -cf {a} -C {s} .", ForeignKind::Tar},
      {"ustar", "bu.tar", "bsdtar --format=ustar -cf {a} -C {s} .", ForeignKind::Tar},
      {"gnu", "g.tar.gz", "tar --format=gnu -czf {a} -C {s} .", ForeignKind::TarGz},
      {"pax", "p.tgz", "tar --format=pax -cf - -C {s} . | pigz > {a}", ForeignKind::TarGz},
      {"ustar", "u.bin", "tar --format=ustar -cf - -C {s} . | gzip > {a}", ForeignKind::TarGz},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string source = make_tree(dir, c.format);
    std::string command = c.command;
    // Each command must contain both marks: if one were missing, find would return npos and
    // replace would throw.
    command.replace(command.find("{a}"), 3, sh_quote(dir / c.archive));
    command.replace(command.find("{s}"), 3, sh_quote(source));
    ASSERT_EQ(run_shell(command).status, 0) << command;
    auto listed = open_foreign_archive(dir / c.archive);
    ASSERT_TRUE(listed) << listed.error().message;
    EXPECT_EQ(listed->kind, c.kind);
    std::string ours;
    for (const auto& e : listed->entries) ours += describe(e) + "\n";
    EXPECT_EQ(ours, tar_tv_lines(dir / c.archive));
    // Makes sure the lists were not equal merely because both were empty. The v7 tree has no deep
    // file, so another name is looked for there.
    EXPECT_NE(ours.find(c.format == "v7" ? "d/random.bin" : "/file.txt"), std::string::npos);

    // The data of every file read through the stream equals the source.
    auto file = PosixForeignFile::open(dir / c.archive);
    ASSERT_TRUE(file);
    TarStreamReader reader(open_tar_source(std::move(*file), c.kind == ForeignKind::TarGz));
    int files = 0;
    for (;;) {
      auto next = read_next_tar_header(reader);
      ASSERT_TRUE(next) << next.error().message;
      if (!*next) break;
      const ForeignEntry& e = **next;
      // Nothing is read here for folders and links; the next header call passes over whatever they
      // store.
      if (e.is_dir || e.is_link) continue;
      // Taking the smaller number keeps the read inside the stored data. If fewer bytes were
      // stored than the entry claims, the comparison with the source file would fail.
      std::string data(static_cast<std::size_t>(std::min(e.size, reader.data_to_skip)), '\0');
      ASSERT_TRUE(reader.source->read_exact({reinterpret_cast<std::uint8_t*>(data.data()), data.size()}));
      // Tells the reader that these bytes are gone. Otherwise the next header call would skip them
      // a second time and land beyond the next header.
      reader.data_to_skip -= data.size();
      EXPECT_EQ(data, read_text(source + "/" + e.name)) << e.name;
      ++files;
    }
    // The smallest tree, v7, has random.bin, empty, text.txt and 'with space.txt'; of text.txt and
    // hard, one is stored as a link and is not counted.
    EXPECT_GE(files, 4);
  }
}

// One entry a case expects. A mode of 0 means that the mode is not compared.
struct Expected {
  std::string line;  // describe() of the entry
  std::uint32_t mode = 0;
};

// Hand-made streams for the header rules, each with its expected listing or
// its error.
TEST(TarReader, HeaderRules) {
  // A complete header with a correct checksum, used below as the data of a folder and of a link.
  // If a reader took it for a header, evil.txt would turn up in the listing.
  auto fake_header = tar_header("evil.txt", '0', 5);
  std::string fake(fake_header.begin(), fake_header.end());
  auto base256 = tar_header("big.bin", '0', 0);
  // The size field is the 12 bytes from 124. The top bit of its first byte marks a binary number,
  // stored with the highest byte first, so 2 in the last byte but one means 2 * 256 = 512.
  std::memset(&base256[124], 0, 12);
  base256[124] = 0x80;
  base256[134] = 0x02;  // 512
  {
    // The size bytes were changed after the header was built, so its checksum must be made again.
    // The sum is taken with the checksum field itself filled with spaces, as the format demands.
    std::memset(&base256[148], ' ', 8);
    unsigned sum = 0;
    for (auto b : base256) sum += b;
    // Writes six octal digits and a NUL and leaves the eighth byte a space. Six digits are enough,
    // since 512 bytes of 255 add up to 130560, octal 377000.
    std::snprintf(reinterpret_cast<char*>(&base256[148]), 8, "%06o", sum);
  }
  auto bad_sum = tar_header("a.txt", '0', 0);
  // Changes the name after the checksum was computed, so the stored sum is one too low.
  bad_sum[0] = 'b';
  // Builds an extended header with the given records and then a file whose own header has a name,
  // a prefix, a size and a time. The listed line therefore shows which values came from the
  // records and which from the header.
  auto pax = [](std::string records, std::string name = "ignored.txt", std::uint64_t size = 3,
                std::uint64_t mtime = 5) {
    std::vector<std::uint8_t> out = tar_header("PaxHeaders/x", 'x', records.size());
    append(out, tar_data(records));
    append(out, tar_header(name, '0', size, mtime, "prefix"));
    append(out, tar_data(std::string(size, 'p')));
    return out;
  };
  auto cat = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) append(out, p);
    return out;
  };
  const auto zero = std::vector<std::uint8_t>(512, 0);
  // Placed after a difficult entry, this file proves that the reader found the next header at the
  // right offset. Its time of 60 shows as 00:01:00.
  const auto file_a = cat({tar_header("a.txt", '0', 3, 60), tar_data("aaa")});
  // One byte above 16 MiB. The data is padded to the next full block, which is 16 MiB + 512 bytes.
  std::vector<std::uint8_t> huge_l = tar_header("././@LongLink", 'L', 16 * 1024 * 1024 + 1);
  huge_l.resize(huge_l.size() + 16 * 1024 * 1024 + 512, 'n');

  // With an empty error the listing must succeed and match the entries one by one; otherwise the
  // listing as a whole must fail with that message and the entries are not looked at.
  struct Case {
    std::string label;
    std::vector<std::uint8_t> stream;
    std::vector<Expected> entries;
    std::string error;
  };
  // The records "2 path=x" and "99 path=x" have lengths that do not fit them, so the header's own
  // prefix and name must come through. The last case claims 100000 bytes while 1024 follow, which
  // must be an error and not a quiet end.
  const std::vector<Case> cases = {
      {"one zero block ends it", cat({file_a, zero, tar_header("after.txt")}), {{"- 3 1970-01-01 00:01:00 a.txt", 0644}}, ""},
      {"no end blocks", file_a, {{"- 3 1970-01-01 00:01:00 a.txt"}}, ""},
      {"short last block", cat({file_a, std::vector<std::uint8_t>(100, 'z')}), {{"- 3 1970-01-01 00:01:00 a.txt"}}, ""},
      {"bad checksum", cat({file_a, bad_sum}), {}, "The TAR archive is damaged (a header's checksum does not add up)."},
      {"cut inside data", cat({tar_header("cut.txt", '0', 2000), tar_data("only a little")}), {},
       "Unexpected end of the TAR archive (truncated?)."},
      {"base-256 size", cat({base256, tar_data(std::string(512, 'b'))}), {{"- 512 1970-01-01 00:00:00 big.bin"}}, ""},
      {"ustar prefix", cat({tar_header("name.txt", '0', 0, 0, "pre/fix")}), {{"- 0 1970-01-01 00:00:00 pre/fix/name.txt"}}, ""},
      {"pax path wins over name and prefix", pax(pax_record("path", "from/pax.txt")), {{"- 3 1970-01-01 00:00:05 from/pax.txt"}}, ""},
      {"pax size with plus", pax(pax_record("size", "+1024"), "s.txt", 1024), {{"- 1024 1970-01-01 00:00:05 prefix/s.txt"}}, ""},
      {"pax negative size keeps the header's", pax(pax_record("size", "-5"), "s.txt"), {{"- 3 1970-01-01 00:00:05 prefix/s.txt"}}, ""},
      {"pax fractional mtime", pax(pax_record("mtime", "1700000000.5"), "m.txt"), {{"- 3 2023-11-14 22:13:20 prefix/m.txt"}}, ""},
      {"pax negative mtime", pax(pax_record("mtime", "-100"), "m.txt"), {{"- 3 1969-12-31 23:58:20 prefix/m.txt"}}, ""},
      {"pax record shorter than its length field", pax("2 path=x\n"), {{"- 3 1970-01-01 00:00:05 prefix/ignored.txt"}}, ""},
      {"pax record longer than the data", pax("99 path=x\n"), {{"- 3 1970-01-01 00:00:05 prefix/ignored.txt"}}, ""},
      {"global pax applies to the next entry only",
       cat({tar_header("g", 'g', pax_record("path", "one.txt").size()), tar_data(pax_record("path", "one.txt")),
            tar_header("first", '0'), tar_header("second", '0')}),
       {{"- 0 1970-01-01 00:00:00 one.txt"}, {"- 0 1970-01-01 00:00:00 second"}}, ""},
      {"GNU long name",
       cat({tar_header("././@LongLink", 'L', 200), tar_data(std::string(200, 'q')), tar_header("short", '0')}),
       {{"- 0 1970-01-01 00:00:00 " + std::string(200, 'q')}}, ""},
      {"long name and pax path on one header; neither carries over",
       cat({tar_header("././@LongLink", 'L', 4), tar_data("long"),
            tar_header("p", 'x', pax_record("path", "pax").size()), tar_data(pax_record("path", "pax")),
            tar_header("one", '0'), tar_header("two", '0')}),
       {{"- 0 1970-01-01 00:00:00 pax"}, {"- 0 1970-01-01 00:00:00 two"}}, ""},
      {"long link name is dropped",
       cat({tar_header("././@LongLink", 'K', 300), tar_data(std::string(300, 'k')), tar_header("ln", '2')}),
       {{"l 0 1970-01-01 00:00:00 ln"}}, ""},
      {"oversized long name is skipped, the nameless entry with it",
       cat({huge_l, tar_header("x", '0', 3), tar_data("xyz"), file_a}),
       {{"- 3 1970-01-01 00:01:00 a.txt"}}, ""},
      {"names that are no entries",
       cat({tar_header("./", '5', 0), tar_header(".", '0', 5), tar_data("12345"), tar_header("///", '0', 1), tar_data("1"), file_a}),
       {{"- 3 1970-01-01 00:01:00 a.txt"}}, ""},
      {"a regular header named with a slash is a folder", cat({tar_header("dir/", '0', 0)}), {{"d 0 1970-01-01 00:00:00 dir"}}, ""},
      {"volume label skipped", cat({tar_header("LABEL", 'V', 600), tar_data(std::string(600, 'v')), file_a}),
       {{"- 3 1970-01-01 00:01:00 a.txt"}}, ""},
      {"types", cat({tar_header("h", '1'), tar_header("s", '2'), tar_header("c", '3'), tar_header("b", '4'),
                     tar_header("f", '6'), tar_header("x7", '7'), tar_header("d", '5')}),
       {{"l 0 1970-01-01 00:00:00 h"}, {"l 0 1970-01-01 00:00:00 s"}, {"l 0 1970-01-01 00:00:00 c"},
        {"l 0 1970-01-01 00:00:00 b"}, {"l 0 1970-01-01 00:00:00 f"}, {"- 0 1970-01-01 00:00:00 x7"},
        {"d 0 1970-01-01 00:00:00 d"}}, ""},
      // A folder or link that claims data: the data is skipped whole, so a
      // header hidden in it is never read as one.
      {"folder with data", cat({tar_header("dir", '5', 512), tar_data(fake), file_a}),
       {{"d 512 1970-01-01 00:00:00 dir"}, {"- 3 1970-01-01 00:01:00 a.txt"}}, ""},
      {"link with data", cat({tar_header("ln", '2', 700), tar_data(fake + std::string(188, 'z')), file_a}),
       {{"l 700 1970-01-01 00:00:00 ln"}, {"- 3 1970-01-01 00:01:00 a.txt"}}, ""},
      {"link claiming more data than there is", cat({tar_header("ln", '1', 100000), file_a}), {},
       "Unexpected end of the TAR archive (truncated?)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TarStreamReader reader(memory_source(c.stream));
    auto listed = list_tar_stream(reader);
    // Once a listing has failed there is no result to compare, so the loop goes on to the next
    // case after checking the kind and the message.
    if (!c.error.empty()) {
      ASSERT_FALSE(listed);
      EXPECT_EQ(listed.error().kind, CommandErrorKind::Damaged);
      EXPECT_EQ(listed.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(listed) << listed.error().message;
    ASSERT_EQ(listed->size(), c.entries.size());
    for (std::size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(describe((*listed)[i]), c.entries[i].line);
      if (c.entries[i].mode) {
        EXPECT_EQ((*listed)[i].mode, c.entries[i].mode);
      }
    }
    auto again = read_next_tar_header(reader);  // the end stays the end
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
  }
}

// Links and special files are listed as what they are, not all as links.
TEST(TarReader, SpecialEntriesAreNamedAsWhatTheyAre) {
  const std::pair<char, const char*> types[] = {{'1', "Hard link"},        {'2', "Symbolic link"},
                                                {'3', "Character device"}, {'4', "Block device"},
                                                {'6', "FIFO"},             {'0', ""}};
  std::vector<std::uint8_t> stream;
  // The type character is part of the name, so every entry gets a name of its own.
  for (const auto& [type, label] : types) append(stream, tar_header(std::string("e") + type, type));
  TarStreamReader reader(memory_source(stream));
  auto listed = list_tar_stream(reader);
  ASSERT_TRUE(listed) << listed.error().message;
  ASSERT_EQ(listed->size(), std::size(types));
  for (std::size_t i = 0; i < listed->size(); ++i) {
    EXPECT_EQ((*listed)[i].method_label, types[i].second) << types[i].first;
    // Type '0' is the counter-example: no label and no link flag.
    EXPECT_EQ((*listed)[i].is_link, types[i].first != '0');
  }
}

// The link stores 600 bytes, which fill two blocks. The reader must report nothing to read for it
// and still pass over all 1024 bytes, or a.txt would not be found.
TEST(TarReader, LinksAndFoldersExposeNoData) {
  auto stream = tar_header("ln", '2', 600);
  append(stream, tar_data(std::string(600, 'l')));
  append(stream, tar_header("a.txt", '0', 3));
  append(stream, tar_data("aaa"));
  TarStreamReader reader(memory_source(stream));
  auto link = read_next_tar_header(reader);
  ASSERT_TRUE(link && *link);
  EXPECT_TRUE((*link)->is_link);
  EXPECT_EQ(reader.data_to_skip, 0u);  // a caller that copies data copies nothing
  auto file = read_next_tar_header(reader);
  ASSERT_TRUE(file && *file);
  EXPECT_EQ((*file)->name, "a.txt");
  // Part of the data read by the caller, the rest skipped by the next call.
  std::uint8_t first[1];
  ASSERT_TRUE(reader.source->read_exact(first));
  // Two data bytes and 509 bytes of padding are now left for the next header call to skip.
  reader.data_to_skip -= 1;
  EXPECT_EQ(first[0], 'a');
  auto end = read_next_tar_header(reader);
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
}

// A stored mode of 0 is replaced by a default that depends on the type, 0644 for a file and 0755
// for a folder. Otherwise the permission bits stay, setuid included, and the file type bits are
// removed: 0100640 becomes 0640.
TEST(TarReader, ModesAndTexts) {
  auto with_mode = [](std::uint32_t mode, char type) {
    TarHeaderSpec spec;
    spec.name = "m";
    spec.type = type;
    spec.mode = mode;
    return tar_header(spec);
  };
  struct Case { std::uint32_t stored; char type; std::uint32_t listed; };
  const Case cases[] = {{0, '0', 0644}, {0, '5', 0755}, {04755, '0', 04755}, {0100640, '0', 0640}};
  for (const auto& c : cases) {
    TarStreamReader reader(memory_source(with_mode(c.stored, c.type)));
    auto e = read_next_tar_header(reader);
    ASSERT_TRUE(e && *e);
    EXPECT_EQ((*e)->mode, c.listed) << c.stored;
  }
  // The length is given because the text contains a NUL, at which a plain literal would end. What
  // follows the NUL is dropped, the invalid byte becomes U+FFFD, and the blanks on both sides go.
  const std::string field("  name\xFF  \0junk", 14);
  EXPECT_EQ(read_tar_text({reinterpret_cast<const std::uint8_t*>(field.data()), field.size()}), "name\xEF\xBF\xBD");
}

// A sparse file in pax form 0.1 with the given map, real size and stored
// bytes, then a plain member.
std::vector<std::uint8_t> sparse_pax_archive(const std::string& map, const std::string& real_size,
                                             const std::string& stored, const std::string& blocks = "") {
  // The map is a list of offset and length pairs in the real file. The header below carries the
  // stored size and a placeholder name, so the real size and the name s.img can come only from
  // these records.
  std::string records = pax_record("GNU.sparse.size", real_size) + pax_record("GNU.sparse.name", "s.img") +
                        pax_record("GNU.sparse.map", map);
  // The count of segments is optional; leaving it out must not make the map invalid.
  if (!blocks.empty()) records += pax_record("GNU.sparse.numblocks", blocks);
  std::vector<std::uint8_t> out = tar_header("PaxHeaders/s", 'x', records.size());
  append(out, tar_data(records));
  append(out, tar_header("GNUSparseFile.0/s.img", '0', stored.size()));
  append(out, tar_data(stored));
  append(out, tar_header("after.txt", '0', 5));
  append(out, tar_data("after"));
  // Two zero blocks, the usual end of an archive.
  out.resize(out.size() + 1024, 0);
  return out;
}

// The real bytes of a sparse file and what follows it, or the error; a map
// that does not fit the real size or the stored bytes is damage.
TEST(TarReader, SparseMapsAreCheckedAgainstSizeAndData) {
  const std::string block_a(512, 'a');
  struct Case {
    std::string what, map, real_size, stored, blocks;
    std::string expected;  // the real bytes, or empty when the map is refused
  };
  // In the first case the map 2,3 with size 8 means two zeros, three stored bytes and three zeros;
  // in the second 512 + 88 + 2 + 98 make 700. The huge offset is there because adding its length 3
  // wraps round to 2, which a check of the plain sum would accept.
  const Case cases[] = {
      {"holes around data", "2,3", "8", "xyz", "", std::string(2, '\0') + "xyz" + std::string(3, '\0')},
      {"two segments, the first a whole block", "0,512,600,2", "700", block_a + "bc", "2",
       block_a + std::string(88, '\0') + "bc" + std::string(98, '\0')},
      {"only a hole", "", "5", "", "", std::string(5, '\0')},
      {"empty last segment at the real size", "0,512,1000,0", "1000", block_a, "", block_a + std::string(488, '\0')},
      {"past the real size", "6,3", "8", "xyz", "", ""},
      {"segments out of order", "4,1,0,1", "8", "xy", "", ""},
      {"segments overlapping", "0,3,2,3", "8", "xyzxyz", "", ""},
      {"more data than the map", "0,1", "8", "xy", "", ""},
      {"less data than the map", "0,3", "8", "x", "", ""},
      {"a first segment that ends inside a block", "0,3,600,2", "700", "xyzbc", "", ""},
      {"the last data ends inside a block, an empty marker after it", "0,512,600,3,700,0", "700", block_a + "xyz", "",
       block_a + std::string(88, '\0') + "xyz" + std::string(97, '\0')},
      {"block count that disagrees", "0,3", "8", "xyz", "2", ""},
      {"odd count of numbers", "0,3,5", "8", "xyz", "", ""},
      {"a number that is not one", "0,x3", "8", "xyz", "", ""},
      {"offset beyond every size", "18446744073709551615,3", "8", "xyz", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TarStreamReader reader(memory_source(sparse_pax_archive(c.map, c.real_size, c.stored, c.blocks)));
    auto entry = read_next_tar_header(reader);
    // A bad map must be refused by the header call itself, before any data is handed out.
    if (c.expected.empty()) {
      ASSERT_FALSE(entry);
      EXPECT_EQ(entry.error().kind, CommandErrorKind::Damaged);
      EXPECT_EQ(entry.error().message, "The TAR archive is damaged (the sparse map of 's.img' does not fit the file).");
      continue;
    }
    ASSERT_TRUE(entry) << entry.error().message;
    ASSERT_TRUE(*entry);
    EXPECT_EQ((*entry)->name, "s.img");
    EXPECT_EQ((*entry)->size, std::stoull(c.real_size));
    // Read in small pieces, so that holes and segments are cut anywhere.
    std::string real;
    std::vector<std::uint8_t> buffer(7);
    for (;;) {
      auto got = read_tar_entry_data(reader, buffer);
      ASSERT_TRUE(got) << got.error().message;
      // Zero bytes mean the end of the real file, with a hole at its end already delivered as
      // zeros.
      if (*got == 0) break;
      real.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*got));
    }
    EXPECT_EQ(real, c.expected);
    // Finding after.txt shows that the stored bytes and their padding were used up exactly,
    // although the real size differs from the stored one.
    auto after = read_next_tar_header(reader);
    ASSERT_TRUE(after && *after);
    EXPECT_EQ((*after)->name, "after.txt");
  }
}

// Endless zeros after one header that claims a file of a terabyte; it sets
// the cancel flag once it has handed out `cancel_after` bytes.
class CancellingSource final : public ByteReader {
 public:
  explicit CancellingSource(std::uint64_t cancel_after) : header_(tar_header("big", '0', 1ull << 40)),
                                                          cancel_after_(cancel_after) {}
  IoResult<std::size_t> read(std::span<std::uint8_t> out) override {
    std::size_t n = out.size();
    // The position counts from the start of the stream, so the header comes out right however the
    // reads are cut; everything after it is zero.
    for (std::size_t i = 0; i < n; ++i) out[i] = given_ + i < header_.size() ? header_[given_ + i] : 0;
    given_ += n;
    // The flag is set after the buffer was filled, so this read still succeeds and the caller has
    // to notice the flag by itself.
    if (given_ >= cancel_after_) CANCEL_REQUESTED.store(true);
    return n;
  }
  std::uint64_t given() const { return given_; }

 private:
  std::vector<std::uint8_t> header_;
  std::uint64_t cancel_after_;
  std::uint64_t given_ = 0;
};

// A cancel reaches a listing inside an entry it passes over, not only
// between entries: it stops within one buffer of the flag.
TEST(TarCancel, AListingStopsInsideALargeEntry) {
  CANCEL_REQUESTED.store(false);
  auto source = std::make_unique<CancellingSource>(4u << 20);
  // Taken before the pointer is moved away. The object itself does not move, and the reader that
  // now owns it lives until the end of the test.
  const CancellingSource& seen = *source;
  TarStreamReader reader(std::move(source));
  auto listed = list_tar_stream(reader, "big.tar");
  // Cleared before the checks, because a failing ASSERT leaves the function and would pass a set
  // flag on to later tests.
  CANCEL_REQUESTED.store(false);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, CommandErrorKind::Fatal);
  EXPECT_EQ(listed.error().message, "Cancelled.");
  // The allowance is the point where the flag is set plus one buffer and one header block, far
  // from the terabyte the entry claims.
  EXPECT_LE(seen.given(), (4u << 20) + kForeignBufferSize + 512);
}

// A counted listing moves the byte counters over the file's size, and ends
// with all of it; an uncounted one leaves them alone.
TEST(TarCancel, CountedListingsFollowTheBytesOfTheFile) {
  require_program("gzip");
  require_program("zip");
  ScratchDir dir;
  // One 24 MiB entry of zeros, then the end blocks.
  std::vector<std::uint8_t> tar = tar_header("zeros.bin", '0', 24u << 20);
  // Appends the data and the two end blocks in one step; 24 MiB is a multiple of 512, so no
  // padding is needed between them.
  tar.resize(tar.size() + (24u << 20) + 1024, 0);
  write_file(dir / "z.tar", std::string_view(reinterpret_cast<const char*>(tar.data()), tar.size()));
  ASSERT_EQ(run_shell("gzip -1 -c " + sh_quote(dir / "z.tar") + " > " + sh_quote(dir / "z.tar.gz")).status, 0);
  // The same packed bytes under another suffix, so that the count is checked for this name too.
  ASSERT_EQ(run_shell("gzip -1 -c " + sh_quote(dir / "z.tar") + " > " + sh_quote(dir / "z.gz")).status, 0);
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && zip -q z.zip z.tar").status, 0);
  for (const char* name : {"z.tar", "z.tar.gz", "z.gz", "z.zip"}) {
    const std::string path = dir / name;
    const std::uint64_t size = read_file(path).size();
    // Any two values would do that a listing would not produce by chance; finding them unchanged
    // afterwards proves that the uncounted listing left the counters alone.
    BYTES_DONE.store(7);
    BYTES_TOTAL.store(9);
    ASSERT_TRUE(open_foreign_archive(path)) << name;
    EXPECT_EQ(BYTES_DONE.load(), 7u) << name;
    EXPECT_EQ(BYTES_TOTAL.load(), 9u) << name;
    auto counted = open_foreign_archive(path, ListingProgress::Counted);
    ASSERT_TRUE(counted) << name << ": " << counted.error().message;
    // The total is the size of the file on disk, so for the packed ones it is the packed size and
    // not the 24 MiB inside.
    EXPECT_EQ(BYTES_TOTAL.load(), size) << name;
    EXPECT_EQ(BYTES_DONE.load(), size) << name;
  }
  // Cancelled in its first entry, the listing has counted part of the file.
  CANCEL_REQUESTED.store(true);
  auto cancelled = open_foreign_archive(dir / "z.tar", ListingProgress::Counted);
  CANCEL_REQUESTED.store(false);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message, "Cancelled.");
  EXPECT_GT(BYTES_DONE.load(), 0u);
  // The last round of the loop left both counters equal, so a lower count shows that this listing
  // set them anew and stopped before the end of the file.
  EXPECT_LT(BYTES_DONE.load(), BYTES_TOTAL.load());
  // The counters outlive the test, so they go back to zero for whatever runs next.
  BYTES_DONE.store(0);
  BYTES_TOTAL.store(0);
}

}  // namespace
}  // namespace quobra
