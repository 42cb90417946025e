/*
 * Runs the extraction end to end on archives built in a scratch folder, then checks the files on
 * disk, the recorded console text and the returned status. Some archives come from installed
 * programs, and part of those results are compared with what the peer programs extract; others are
 * put together by helpers to hold chosen names, links, modes and times. RecordingConsole stands in
 * for the terminal, and extract_job supplies a plain job that a test adjusts. The progress
 * counters and the cancel flag belong to the process, so they carry over from one run to the next.
 * The last test calls the shared path functions directly.
 */
#include "foreign/foreign_extract.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>

#include "foreign/foreign_test_support.h"
#include "job/entry_names.h"
#include "job/output_paths.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

using namespace testing_support;
namespace fs = std::filesystem;

// Keeps what the extraction says and answers its questions from a queue
// (no answer, like a missing terminal, once the queue is empty).
class RecordingConsole final : public ExtractConsole {
 public:
  void write_line(std::string_view text) override { lines.emplace_back(text); }
  void write_warning(std::string_view text) override { warnings.emplace_back(text); }
  // The question is recorded before the queue is looked at, so unanswered questions count too.
  // OverwritePolicies relies on that when it expects two questions without a terminal.
  OverwriteAnswer read_answer(std::string_view question) override {
    questions.emplace_back(question);
    if (answers.empty()) return OverwriteAnswer::None;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
  std::vector<std::string> lines, warnings, questions;
  std::deque<OverwriteAnswer> answers;
};

// Stored paths are kept and the overwrite mode stays at its default. Tests that depend on a
// certain mode set it themselves.
JobOptions extract_job(const std::string& archive, const std::string& dest) {
  JobOptions job;
  job.archive_path = archive;
  job.destination_dir = dest;
  job.command = CommandCode::ExtractWithPaths;
  return job;
}

// A TAR archive ends with two 512-byte blocks of zeros, which are the 1024 bytes added here.
// RunEndingErrors cuts exactly these off again.
std::vector<std::uint8_t> tar_of(std::initializer_list<std::vector<std::uint8_t>> parts) {
  std::vector<std::uint8_t> out;
  for (const auto& p : parts) append(out, p);
  out.resize(out.size() + 1024, 0);
  return out;
}
// Type '0' is a regular file. The default time 0 counts as unknown, so the extracted file keeps
// the time of its writing.
std::vector<std::uint8_t> tar_file(const std::string& name, const std::string& data, std::uint64_t mtime = 0) {
  auto out = tar_header(name, '0', data.size(), mtime);
  append(out, tar_data(data));
  return out;
}
// Makes a link header by patching a finished one: type '1' is a hard link, '2' a symbolic link,
// and the target goes into the 100-byte field at offset 157. The checksum covers the target as
// well, so it has to be computed again afterwards.
std::vector<std::uint8_t> tar_link(const std::string& name, char type, const std::string& target) {
  TarHeaderSpec spec;
  spec.name = name;
  spec.type = type;
  auto out = tar_header(spec);
  std::memcpy(&out[157], target.data(), std::min<std::size_t>(target.size(), 100));
  // The TAR checksum is taken with its own 8 bytes read as spaces. The sum runs over all of out,
  // so the header must be a single 512-byte block. The largest sum such a block can give, 512 *
  // 255 = 130560, is 377000 in octal and fits the six digits.
  std::memset(&out[148], ' ', 8);
  unsigned sum = 0;
  for (auto b : out) sum += b;
  // Six digits and the closing NUL fill 7 bytes, and the eighth keeps its space from the line
  // above, which is the usual layout of this field.
  std::snprintf(reinterpret_cast<char*>(&out[148]), 8, "%06o", sum);
  return out;
}

// Every path below root, relative, sorted.
std::vector<std::string> tree(const std::string& root) {
  // Folders are listed with a slash at the end. A symbolic link is listed bare and is not entered,
  // even when it leads to a folder. The path is shortened lexically, because resolving it would
  // replace a link by its target.
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root, fs::directory_options::none))
    out.push_back(e.path().lexically_relative(root).string() + (e.is_directory() && !e.is_symlink() ? "/" : ""));
  // The iterator promises no order, and the expected lists are written sorted.
  std::sort(out.begin(), out.end());
  return out;
}

// Extraction agrees with unzip and GNU tar on archives made by every peer:
// contents (diff -r), file modes and file and folder times.
TEST(ForeignExtract, AgreesWithUnzipAndTar) {
  for (auto program : {"zip", "unzip", "tar", "bsdtar", "pigz", "7zz", "diff"}) require_program(program);
  ScratchDir dir;
  // The tree holds an empty folder, an empty file, a name with a space and two unusual modes. The
  // touch comes last, as creating files changes the times of their folders. Its even second also
  // fits the DOS times in a ZIP, which count in steps of two seconds.
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && mkdir -p src/a/b src/emptydir && cd src && "
                      "seq 1 30000 > a/b/text.txt && head -c 100000 /dev/urandom > a/random.bin && : > empty && "
                      "echo x > 'sp ace.txt' && chmod 0750 a/random.bin && chmod 0600 empty && "
                      "find . -exec touch -d '2023-02-03 04:05:06' {} +")
                .status,
            0);
  struct Case { std::string archive, make, peer; };
  const Case cases[] = {
      {"t.zip", "cd src && zip -qr ../t.zip .", "unzip -q t.zip -d peer"},
      {"t0.zip", "cd src && zip -0 -qr ../t0.zip .", "unzip -q t0.zip -d peer"},
      {"t7.zip", "cd src && 7zz a -tzip -bso0 ../t7.zip .", "unzip -q t7.zip -d peer"},
      {"t.tar.gz", "cd src && tar --format=gnu -czf ../t.tar.gz .", "tar -xf t.tar.gz -C peer"},
      {"t.tar", "cd src && tar --format=pax -cf ../t.tar .", "tar -xf t.tar -C peer"},
      {"tu.tar", "cd src && tar --format=ustar -cf ../tu.tar .", "tar -xf tu.tar -C peer"},
      {"tv7.tar", "cd src && tar --format=v7 -cf ../tv7.tar .", "tar -xf tv7.tar -C peer"},
      // GNU tar sets a folder's time when it leaves the folder, which bsdtar's order
      // of entries spoils; bsdtar itself sets them last, as we do.
      {"tb.tar", "cd src && bsdtar -cf ../tb.tar .", "bsdtar -xf tb.tar -C peer"},
      {"tp.tgz", "cd src && tar -cf - . | pigz > ../tp.tgz", "tar -xf tp.tgz -C peer"},
  };
  // The first list gives type and time of each path below the root, the second the permission bits
  // of files only, so folder modes are not compared.
  const auto stamp = "find . -mindepth 1 -printf '%P %y %T@\\n' -o -true | sort; find . -type f -printf '%P %m\\n' | sort";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string peer = dir / "peer";
    // The make command runs in a subshell, so its cd into src does not carry over to the peer
    // command, which expects to start in the scratch folder.
    ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && rm -rf peer && mkdir peer && (" + c.make + ") && " + c.peer)
                  .status,
              0);
    const std::string out = dir / ("ours-" + c.archive);
    RecordingConsole console;
    auto outcome = extract_foreign_archive(extract_job(dir / c.archive, out), nullptr, console);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, 0);
    EXPECT_TRUE(console.warnings.empty());
    EXPECT_EQ(run_shell("diff -r " + sh_quote(peer) + " " + sh_quote(out)).status, 0);
    auto ours = run_shell("cd " + sh_quote(out) + " && { " + stamp + "; }");
    auto theirs = run_shell("cd " + sh_quote(peer) + " && { " + stamp + "; }");
    EXPECT_EQ(ours.out, theirs.out);
    ASSERT_FALSE(console.lines.empty());
    // The numbers 1 to 30000 with their newlines take 18 + 270 + 3600 + 45000 + 120006 = 168894
    // bytes. With 100000 random bytes, the empty file and the 2 bytes of 'sp ace.txt' that makes
    // 268896, which is 262.6 KiB.
    EXPECT_TRUE(console.lines.back().starts_with("Done. 4 files extracted, 262.6 KiB, ")) << console.lines.back();
    // The total comes from the listing and is fixed before copying, while the count grows with
    // each piece. Their equality shows that both took in the same entries and sizes.
    EXPECT_EQ(BYTES_DONE.load(), BYTES_TOTAL.load());
    EXPECT_EQ(FILES_DONE.load(), 4u);
  }
}

// Names and links that try to reach outside the destination. Nothing may be
// written outside it, and each refusal is a counted warning.
TEST(ForeignExtract, HostileEntriesStayInside) {
  ScratchDir dir;
  const std::string outside = dir / "outside";
  const std::string dest = dir / "dest";
  fs::create_directories(outside);
  fs::create_directories(dest);
  fs::create_symlink(outside, dest + "/planted");  // a link already in the destination
  write_file(outside + "/victim", "keep me");

  auto tar = tar_of({
      tar_file("../escape.txt", "e"),
      tar_file("a/../../escape2.txt", "e"),
      tar_file("/abs/rooted.txt", "r"),                // lands below the destination
      tar_link("lnk", '2', outside),                   // never created
      tar_file("lnk/through.txt", "t"),                // so this is a plain folder and file
      tar_link("hard", '1', "/etc/passwd"),
      tar_file("planted/x.txt", "x"),                  // through the planted link: refused
      tar_file("planted", "not through the link"),     // a link at the final path is refused too
      tar_file("dup.txt", "first"),
      tar_file("dup.txt", "second"),
  });
  save(dir / "hostile.tar", tar);
  // A backslash counts as a separator, so the second name lands in a folder called ok. The upper
  // 16 bits of the last value are the Unix mode: 0xA1FF is 0120777 in octal, a symbolic link.
  auto zip = hand_zip({{"..\\zip-escape.txt", "z"}, {"ok\\inside.txt", "i"}, {"zl", "/etc", 0, 0xA1FF0000}});
  save(dir / "hostile.zip", zip);

  // All four runs share one destination. In Ask mode the queue of answers is empty, so the second
  // dup.txt leaves the first one in place; the Overwrite run then replaces it.
  for (auto mode : {OverwriteMode::Ask, OverwriteMode::Overwrite}) {
    SCOPED_TRACE(static_cast<int>(mode));
    for (auto archive : {"hostile.tar", "hostile.zip"}) {
      RecordingConsole console;
      auto job = extract_job(dir / archive, dest);
      job.overwrite_mode = mode;
      auto outcome = extract_foreign_archive(job, nullptr, console);
      ASSERT_TRUE(outcome) << outcome.error().message;
      EXPECT_EQ(*outcome, 1);
      EXPECT_FALSE(console.warnings.empty());
    }
  }
  // The listing starts at the scratch folder and not at dest, so a file that got out, such as
  // escape.txt beside dest, would show up. There is no folder dest/a either: a/../../escape2.txt
  // is refused as a whole, before its first component is created.
  EXPECT_EQ(tree(dir.path()), (std::vector<std::string>{"dest/", "dest/abs/", "dest/abs/rooted.txt", "dest/dup.txt",
                                                        "dest/lnk/", "dest/lnk/through.txt", "dest/ok/",
                                                        "dest/ok/inside.txt", "dest/planted", "hostile.tar",
                                                        "hostile.zip", "outside/", "outside/victim"}));
  EXPECT_EQ(read_text(outside + "/victim"), "keep me");
  // Overwrite mode may replace files, but a link at the entry's own path is neither followed nor
  // replaced.
  EXPECT_TRUE(fs::is_symlink(dest + "/planted"));
  EXPECT_EQ(read_text(dest + "/dup.txt"), "second");  // overwrite mode: the later copy wins
}

// Four of the five entries are refused, each for a different reason. The last one, plain, shows
// that the run goes on after them.
TEST(ForeignExtract, WarningTexts) {
  ScratchDir dir;
  const std::string dest = dir / "dest";
  fs::create_directories(dest + "/taken");
  // The link leads to the root folder, so following it would put f there.
  fs::create_symlink("/", dest + "/sl");
  save(dir / "w.tar", tar_of({tar_file("../up", "u"), tar_link("l", '2', "x"), tar_file("sl/f", "f"),
                              tar_file("taken", "t"), tar_file("plain", "p")}));
  RecordingConsole console;
  auto job = extract_job(dir / "w.tar", dest);
  job.overwrite_mode = OverwriteMode::Overwrite;
  job.quiet = true;
  auto outcome = extract_foreign_archive(job, nullptr, console);
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, 1);
  // The warnings come in the order of the entries, and quiet does not hold them back.
  EXPECT_EQ(console.warnings, (std::vector<std::string>{
                                  "Skipping unsafe entry '../up': path traversal ('..')",
                                  "Skipping the link 'l': links are not created when extracting.",
                                  "Skipping 'sl/f': '" + dest + "/sl' is a symbolic link",
                                  "'taken': cannot replace the existing file: a folder with that name exists",
                              }));
  EXPECT_TRUE(console.lines.empty());  // quiet: no per-file lines, no summary
  EXPECT_EQ(read_text(dest + "/plain"), "p");
}

// The warnings about what stands in a file's way, worded as for foreign
// archives (the native extraction words them its own way), from archives
// the peers made.
TEST(ForeignExtract, WarningsAboutWhatStandsInTheWay) {
  for (auto program : {"zip", "tar"}) require_program(program);
  ScratchDir dir;
  // The files are named one by one, so the archives hold no entries for the folders, and the order
  // of the names is the order of the warnings expected below. $L stays unquoted so that the shell
  // splits it into the five names.
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && mkdir -p src/sub src/blocker src/made && "
                      "echo a > src/a.txt && echo b > src/sub/b.txt && echo c > src/blocker/c.txt && "
                      "echo d > src/made/d.txt && echo p > src/plain.txt && "
                      "L='src/a.txt src/sub/b.txt src/blocker/c.txt src/made/d.txt src/plain.txt' && "
                      "zip -q z.zip $L && tar -cf t.tar $L && tar -czf t.tgz $L")
                .status,
            0);
  for (auto archive : {"z.zip", "t.tar", "t.tgz"}) {
    SCOPED_TRACE(archive);
    // Each archive gets its own destination, with the four obstacles set up in it before the run.
    const std::string dest = dir / (std::string("out-") + archive);
    fs::create_directories(dest + "/src/a.txt");           // a folder where a file goes
    fs::create_directories(dir / "elsewhere");
    fs::create_symlink(dir / "elsewhere", dest + "/src/sub");  // a link on the way
    write_file(dest + "/src/blocker", "a file where a folder goes");
    fs::create_directories(dest + "/src/made");
    ::chmod((dest + "/src/made").c_str(), 0500);  // a folder that takes no file
    RecordingConsole console;
    auto job = extract_job(dir / archive, dest);
    job.overwrite_mode = OverwriteMode::Overwrite;
    job.quiet = true;
    auto outcome = extract_foreign_archive(job, nullptr, console);
    ::chmod((dest + "/src/made").c_str(), 0700);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, 1);
    std::vector<std::string> expected = {
        "'src/a.txt': cannot replace the existing file: a folder with that name exists",
        "Skipping 'src/sub/b.txt': '" + dest + "/src/sub' is a symbolic link",
        "Cannot create folder '" + dest + "/src/blocker': Not a directory",
    };
    if (::geteuid() != 0)  // root writes into any folder
      expected.push_back("Cannot create '" + dest + "/src/made/d.txt': Permission denied - skipped");
    EXPECT_EQ(console.warnings, expected);
    // This file is last in the archive, so it is written only if none of the entries before it
    // ended the run.
    EXPECT_EQ(read_text(dest + "/src/plain.txt"), "p\n");
    // Following the link at src/sub would have put b.txt here.
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
  }
}

// Both files exist beforehand and the archive brings new contents for both, so the contents, the
// number of questions and the status together tell the policies apart. A fresh folder for each
// case keeps the results of one policy out of the next.
TEST(ForeignExtract, OverwritePolicies) {
  struct Case {
    std::string label;
    OverwriteMode mode;
    std::deque<OverwriteAnswer> answers;
    std::string a, b;  // contents of a.txt and b.txt afterwards
    std::size_t questions;
    bool renamed;
    int status;  // 1 when a file was left alone, with its warning
  };
  // All and SkipAll settle the remaining files too, hence one question instead of two. A missing
  // answer settles only the file at hand, so b.txt is asked about again.
  const Case cases[] = {
      {"ask without a terminal", OverwriteMode::Ask, {}, "old a", "old b", 2, false, 1},
      {"ask, yes then no", OverwriteMode::Ask, {OverwriteAnswer::Yes, OverwriteAnswer::No}, "new a", "old b", 2, false, 1},
      {"ask, all", OverwriteMode::Ask, {OverwriteAnswer::All}, "new a", "new b", 1, false, 0},
      {"ask, skip all", OverwriteMode::Ask, {OverwriteAnswer::SkipAll}, "old a", "old b", 1, false, 1},
      {"overwrite", OverwriteMode::Overwrite, {}, "new a", "new b", 0, false, 0},
      {"skip", OverwriteMode::Skip, {}, "old a", "old b", 0, false, 1},
      {"rename", OverwriteMode::Rename, {}, "old a", "old b", 0, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ScratchDir dir;
    save(dir / "o.tar", tar_of({tar_file("a.txt", "new a"), tar_file("b.txt", "new b")}));
    fs::create_directories(dir / "d");
    write_file(dir / "d/a.txt", "old a");
    write_file(dir / "d/b.txt", "old b");
    RecordingConsole console;
    console.answers = c.answers;
    auto job = extract_job(dir / "o.tar", dir / "d");
    job.overwrite_mode = c.mode;
    auto outcome = extract_foreign_archive(job, nullptr, console);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(*outcome, c.status);
    // Old contents mean that the file was left alone, except under Rename, where the new version
    // went to another name. For "yes then no" this gives 0 + 1, so one warning is expected.
    const std::size_t left_alone = c.renamed ? 0 : (c.a == "old a") + (c.b == "old b");
    EXPECT_EQ(console.warnings.size(), left_alone);  // one "already exists (skipped)" each
    EXPECT_EQ(read_text(dir / "d/a.txt"), c.a);
    EXPECT_EQ(read_text(dir / "d/b.txt"), c.b);
    EXPECT_EQ(console.questions.size(), c.questions);
    if (c.questions > 0) {
      EXPECT_EQ(console.questions[0], "'" + dir / "d/a.txt" + "' already exists. Overwrite?");
    }
    EXPECT_EQ(fs::exists(dir / "d/a (1).txt"), c.renamed);
    if (c.renamed) {
      EXPECT_EQ(read_text(dir / "d/b (1).txt"), "new b");
    }
  }
}

TEST(ForeignExtract, FlattenModesAndTimes) {
  ScratchDir dir;
  // Mode 0200 lets the owner write but not read. The extracted file is expected with 0600, which
  // is 0200 with the owner's read bit 0400 added.
  TarHeaderSpec zero_mode;
  zero_mode.name = "a/b/secret.txt";
  zero_mode.mode = 0200;
  zero_mode.size = 1;
  // 07755 has the setuid, setgid and sticky bits above 0755. Only the nine ordinary permission
  // bits are expected to reach the disk.
  TarHeaderSpec setuid;
  setuid.name = "a/b/tool";
  setuid.mode = 07755;
  setuid.size = 1;
  // This entry stands first in the archive. If its time were set at once, the files written into
  // the folder afterwards would change it again.
  TarHeaderSpec folder;
  folder.name = "a/b/";
  folder.type = '5';
  folder.mtime = 1000000000;
  auto tar = tar_of({tar_header(folder), tar_header(zero_mode), tar_data("s"), tar_header(setuid), tar_data("t"),
                     tar_file("a/b/dated.txt", "d", 1200000000)});
  save(dir / "f.tar", tar);
  for (auto command : {CommandCode::ExtractWithPaths, CommandCode::ExtractFlat}) {
    const std::string dest = dir / (command == CommandCode::ExtractFlat ? "flat" : "full");
    // Flattening drops a/b from the names of the files, so they are looked for directly in dest.
    const std::string files = command == CommandCode::ExtractFlat ? dest : dest + "/a/b";
    RecordingConsole console;
    auto job = extract_job(dir / "f.tar", dest);
    job.command = command;
    auto outcome = extract_foreign_archive(job, nullptr, console);
    ASSERT_TRUE(outcome) << outcome.error().message;
    struct stat st;
    ASSERT_EQ(::stat((files + "/secret.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);  // the owner can always read
    ASSERT_EQ(::stat((files + "/tool").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((files + "/dated.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1200000000);
    // The folder entry is created even when flattening, and its time is set
    // after the files inside it were written.
    ASSERT_EQ(::stat((dest + "/a/b").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 1000000000);
    ASSERT_EQ(::stat((files + "/secret.txt").c_str(), &st), 0);
    // 1600000000 lies in September 2020, later than both times stored in the archive, so only the
    // clock at the time of writing can give a larger value.
    EXPECT_GT(st.st_mtime, 1600000000);  // time 0 leaves the file's time as written
  }
}

TEST(ForeignExtract, NoPermissionBitsStillLeavesTheFileReadable) {
  ScratchDir dir;
  // The upper half of each value is the Unix mode. 0x8000 is 0100000 in octal, a regular file
  // without permission bits, which must still come out as 0400. 0x83ED is 0101755, that is 0755
  // with the sticky bit, which must be dropped.
  save(dir / "p.zip", hand_zip({{"none", "n", 0, 0x80000000}, {"sticky", "s", 0, 0x83ED0000}}));
  RecordingConsole console;
  ASSERT_TRUE(extract_foreign_archive(extract_job(dir / "p.zip", dir / "d"), nullptr, console));
  struct stat st;
  ASSERT_EQ(::stat((dir / "d/none").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0400u);
  ASSERT_EQ(::stat((dir / "d/sticky").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(ForeignExtract, RunEndingErrors) {
  require_program("zip");
  ScratchDir dir;
  // A long run of one letter is easy to find again in the bytes of the archive.
  std::string data(20000, 'd');
  write_file(dir / "1-first.txt", "first");
  write_file(dir / "2-second.txt", data);
  // With -0 the data is stored uncompressed, which the search below needs. The second call adds to
  // plain.zip with a password, so its first entry stays readable and is extracted before the
  // encrypted one ends the run.
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && zip -q -0 stored.zip 1-first.txt 2-second.txt && "
                      "zip -q plain.zip 1-first.txt && zip -q -P pw plain.zip 2-second.txt")
                .status,
            0);
  auto flipped = read_file(dir / "stored.zip");
  const std::size_t at = static_cast<std::size_t>(std::search(flipped.begin(), flipped.end(), data.begin(), data.begin() + 100) - flipped.begin());
  // This lies 5000 bytes into the 20000 bytes of data. Headers and sizes stay as they were, so
  // only the checksum can reveal the change.
  flipped[at + 5000] = 'X';
  save(dir / "flipped.zip", flipped);
  // The second header promises 5000 bytes, but only 1000 and their padding follow.
  auto cut = tar_of({tar_file("whole.txt", "w"), tar_header("cut.txt", '0', 5000), tar_data(std::string(1000, 'c'))});
  cut.resize(cut.size() - 1024);  // no end blocks: the data simply stops
  save(dir / "cut.tar", cut);
  write_file(dir / "not-a-folder", "");

  struct Case { std::string archive, dest; CommandErrorKind kind; std::string message; std::vector<std::string> left; };
  // The first three runs fail at their second entry, after one file was finished. The last fails
  // at the check of the destination, before any entry is read for extraction.
  const Case cases[] = {
      {"flipped.zip", "d1", CommandErrorKind::Damaged,
       "CRC mismatch in '2-second.txt': the archive is damaged. The file was not kept.", {"1-first.txt"}},
      {"plain.zip", "d2", CommandErrorKind::Fatal,
       "'2-second.txt' is encrypted, and Oxtel reads encrypted archives only in the .qob format.", {"1-first.txt"}},
      {"cut.tar", "d3", CommandErrorKind::Damaged, "Unexpected end of the TAR archive (truncated?).", {"whole.txt"}},
      {"stored.zip", "not-a-folder", CommandErrorKind::Fatal, "Destination '" + dir / "not-a-folder" + "' is not a folder.", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    RecordingConsole console;
    auto outcome = extract_foreign_archive(extract_job(dir / c.archive, dir / c.dest), nullptr, console);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, c.kind);
    EXPECT_EQ(outcome.error().message, c.message);
    // In the last case the destination is a file, so there is nothing to list.
    if (fs::is_directory(dir / c.dest)) {
      std::vector<std::string> left;
      // The iterator gives no fixed order, but the lists expected here hold at most one name, so
      // they need no sorting.
      for (auto& e : fs::directory_iterator(dir / c.dest)) left.push_back(e.path().filename().string());
      EXPECT_EQ(left, c.left);  // finished files stay; the broken one is removed
    }
  }
}

TEST(ForeignExtract, SelectionsPatternsAndGzip) {
  require_program("gzip");
  ScratchDir dir;
  // An appended TAR: the same names twice. With a selection of two names the
  // run must not stop before both were written, however many copies come.
  save(dir / "app.tar", tar_of({tar_file("docs/a.txt", "a1"), tar_file("docs/a.txt", "a2"), tar_file("docs/x.txt", "x"),
                                tar_file("docs/b.txt", "b"), tar_file("docs/Sub/c.txt", "c")}));
  write_file(dir / "file.txt", "gzip payload");
  // The first call stores the name file.txt in the GZIP header. With -n no name is stored, so the
  // output is named after the archive, without its .gz.
  ASSERT_EQ(run_shell("cd " + sh_quote(dir.path()) + " && gzip -c file.txt > data.gz && gzip -n -c file.txt > only.txt.gz").status, 0);
  {
    // The folder is matched without regard to case and is taken off the output paths, so
    // docs/a.txt is written as a.txt. docs/x.txt lies in the folder too but is not among the
    // chosen names.
    EntrySelection selection{"DOCS/", {"docs/a.txt", "docs/b.txt"}};
    RecordingConsole console;
    auto job = extract_job(dir / "app.tar", dir / "sel");
    // Lets the second copy of a.txt replace the first, so that its contents a2 show that both
    // copies were handled.
    job.overwrite_mode = OverwriteMode::Overwrite;
    job.names = {"nothing-matches-this"};  // not consulted with a selection
    auto outcome = extract_foreign_archive(job, &selection, console);
    ASSERT_TRUE(outcome) << outcome.error().message;
    EXPECT_EQ(tree(dir / "sel"), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(read_text(dir / "sel/a.txt"), "a2");
  }
  struct Case {
    std::string archive;
    std::vector<std::string> names, excludes;
    std::vector<std::string> tree;
    bool no_match;
  };
  // In the first case the exclusion takes docs/Sub/c.txt back out of what *.txt matches. In the
  // second a plain folder name matches despite its different case and brings in what lies below
  // it. In the last the name matches, but excluding * leaves nothing over, and that is reported
  // like a name that is missing.
  const Case cases[] = {
      {"app.tar", {"*.txt"}, {"docs/Sub"}, {"docs/", "docs/a.txt", "docs/b.txt", "docs/x.txt"}, false},
      {"app.tar", {"docs/sub"}, {}, {"docs/", "docs/Sub/", "docs/Sub/c.txt"}, false},
      {"app.tar", {"missing"}, {}, {}, true},
      {"data.gz", {}, {}, {"file.txt"}, false},
      {"only.txt.gz", {}, {}, {"only.txt"}, false},
      {"data.gz", {"file.txt"}, {"*"}, {}, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive + " " + std::to_string(n));
    const std::string dest = dir / ("case" + std::to_string(n++));
    RecordingConsole console;
    auto job = extract_job(dir / c.archive, dest);
    job.names = c.names;
    job.excludes = c.excludes;
    auto outcome = extract_foreign_archive(job, nullptr, console);
    if (c.no_match) {
      ASSERT_FALSE(outcome);
      EXPECT_EQ(outcome.error().kind, CommandErrorKind::NoMatch);
      EXPECT_EQ(outcome.error().message, "No files in the archive match the given names.");
    } else {
      ASSERT_TRUE(outcome) << outcome.error().message;
    }
    // This holds for the failing cases too: the destination has been created by the time the
    // missing match is reported, and it is empty.
    EXPECT_EQ(tree(dest), c.tree);
  }
  // The cases are numbered from 0, so case3 is data.gz.
  EXPECT_EQ(read_text(dir / "case3/file.txt"), "gzip payload");

  // Only links, no names: status 1 and an empty summary.
  save(dir / "links.tar", tar_of({tar_link("l1", '2', "x"), tar_link("l2", '1', "y")}));
  RecordingConsole console;
  auto outcome = extract_foreign_archive(extract_job(dir / "links.tar", dir / "links"), nullptr, console);
  ASSERT_TRUE(outcome);
  // The two skipped links give warnings and so status 1. As the job has no names, extracting
  // nothing is not reported as a missing match.
  EXPECT_EQ(*outcome, 1);
  ASSERT_EQ(console.lines.size(), 2u);
  EXPECT_EQ(console.lines[0], "");
  EXPECT_TRUE(console.lines[1].starts_with("Done. 0 files extracted, 0 B, ")) << console.lines[1];
}

// The windows stop a running job through the process-wide cancel flag; the
// foreign listing and extraction read that same flag.
TEST(ForeignExtract, TheProcessCancelFlagStopsIt) {
  ScratchDir dir;
  save(dir / "c.tar", tar_of({tar_file("a", "1"), tar_file("b", "2")}));
  save(dir / "c.zip", hand_zip({{"a", "1"}, {"b", "2"}}));
  // Clears the flag however the test is left, including the early return of a failed ASSERT. If it
  // stayed set, later extractions in this process would be cancelled as well.
  struct ResetFlag {
    ~ResetFlag() { CANCEL_REQUESTED.store(false); }
  } reset;
  CANCEL_REQUESTED.store(true);
  for (auto archive : {"c.tar", "c.zip"}) {
    SCOPED_TRACE(archive);
    RecordingConsole console;
    auto outcome = extract_foreign_archive(extract_job(dir / archive, dir / "d"), nullptr, console);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().kind, CommandErrorKind::Fatal);
    EXPECT_EQ(outcome.error().message, "Cancelled.");
    // The flag can stop the run during the listing, before the destination is made, or during the
    // extraction, after it. Either is accepted as long as nothing was written.
    EXPECT_TRUE(!fs::exists(dir / "d") || tree(dir / "d").empty());
  }
}

// None of x, y and z exists beforehand.
TEST(ForeignExtract, CreatesTheDestinationWithParents) {
  ScratchDir dir;
  save(dir / "one.tar", tar_of({tar_file("f", "1")}));
  RecordingConsole console;
  auto outcome = extract_foreign_archive(extract_job(dir / "one.tar", dir / "x/y/z"), nullptr, console);
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(console.lines.at(0), "Extracting  " + dir / "x/y/z/f" + "   OK");
  // The name of the last entry remains set after the run has ended.
  EXPECT_EQ(current_entry_name(), dir / "x/y/z/f");
}

// The core's path services, as the foreign extraction relies on them: one
// rule for native and foreign archives.
TEST(ForeignExtract, PathServicesItWritesThrough) {
  struct Match { std::string_view pattern, name; bool result; };
  const Match matches[] = {
      {"docs", "docs", true},       {"docs", "docs/a.txt", true}, {"docs", "DOCS/a.txt", true},
      {"docs", "x/docs", true},     {"docs", "docs2/a.txt", false}, {"docs", "xdocs", false},
      {"*.txt", "a/b/c.txt", true}, {"*.TXT", "c.txt", false},    {"a\\b", "a/b", true},
      {"", "anything", true},       {"docs/", "docs/a", true},    {"x/*.txt", "y/x/a.txt", false},
      {"x/*.txt", "x/sub/a.txt", true}, {"[", "[", true},         {".*", ".hidden", true},
  };
  for (const auto& m : matches) EXPECT_EQ(match_entry_name(m.pattern, m.name), m.result) << m.pattern << " " << m.name;

  struct Sanitize { std::string name; std::vector<std::string> parts; std::string refusal; };
  // A leading slash and empty or single-dot components drop out, while two dots are refused only
  // as a whole component, so ..b passes. The lengths 5 and 23 are given because a NUL inside the
  // literal would otherwise end the string. The refusal quotes just the component at fault, not
  // the whole path.
  const Sanitize sanitized[] = {
      {"/etc/passwd", {"etc", "passwd"}, ""}, {"a//./b/", {"a", "b"}, ""}, {"a\\..\\b", {}, "path traversal ('..')"},
      {".", {}, "empty name"}, {"a/..b", {"a", "..b"}, ""}, {std::string("a/b\0c", 5), {}, std::string("invalid file name 'b\0c'", 23)},
  };
  for (const auto& s : sanitized) {
    auto result = sanitize_entry_path(s.name);
    if (s.refusal.empty()) {
      ASSERT_TRUE(result) << s.name;
      EXPECT_EQ(*result, s.parts);
    } else {
      ASSERT_FALSE(result) << s.name;
      EXPECT_EQ(result.error(), s.refusal);
    }
  }

  ScratchDir dir;
  write_file(dir / "report (1).pdf", "");
  write_file(dir / "report.pdf", "");
  // Its target does not exist, so a check that follows links would take the name for free.
  fs::create_symlink("nowhere", dir / "dangling (1).txt");
  struct Unique { std::string in, out; };
  // The number goes before the last dot, but a leading dot does not start an extension, hence
  // .bashrc (1). Names already taken are passed over, including that of the dangling link. A
  // number is added even when the plain name is free, as with archive.tar.gz, so callers must
  // first find out whether they need one.
  const Unique uniques[] = {
      {"report.pdf", "report (2).pdf"}, {".bashrc", ".bashrc (1)"}, {"archive.tar.gz", "archive.tar (1).gz"},
      {"name.", "name (1)."}, {"dangling.txt", "dangling (2).txt"},
  };
  for (const auto& u : uniques) EXPECT_EQ(make_unique_path(dir / u.in), dir / u.out);

  EXPECT_EQ(format_size_binary(0), "0 B");
  EXPECT_EQ(format_size_binary(1023), "1023 B");
  EXPECT_EQ(format_size_binary(1536), "1.5 KiB");
  EXPECT_EQ(format_size_binary(5ull << 40), "5.0 TiB");
  // TiB is the largest unit used: 5 << 50 bytes are shown as 5 * 1024 = 5120 TiB.
  EXPECT_EQ(format_size_binary(5ull << 50), "5120.0 TiB");

  fs::create_directories(dir / "real");
  fs::create_symlink(dir / "real", dir / "link");
  // Components that do not exist yet pass, since an extraction creates them later.
  EXPECT_TRUE(check_no_symlink_in_path(dir.path(), {"not", "there", "yet"}));
  // The message names the component that is the link, not the full path that was asked about.
  auto through = check_no_symlink_in_path(dir.path(), {"link", "x"});
  ASSERT_FALSE(through);
  EXPECT_EQ(through.error(), "'" + dir / "link" + "' is a symbolic link");
  // A link without a target is refused as well, because opening it for writing could create the
  // file it points to.
  auto dangling = check_no_symlink_in_path(dir.path(), {"dangling (1).txt"});
  ASSERT_FALSE(dangling);
  EXPECT_EQ(dangling.error(), "'" + dir / "dangling (1).txt" + "' is a symbolic link");
}

}  // namespace
}  // namespace quobra
