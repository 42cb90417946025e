// The listing, the entry preview and the job bodies on archives written at
// test time: by the core, byte by byte, and by zip, tar, gzip and python3.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "commands/add_command.h"
#include "commands/listing_test_support.h"
#include "engine/block_writer.h"
#include "engine/codec_spec.h"
#include "foreign/foreign_test_support.h"
#include "launch/read_job_options.h"
#include "oxtel/model/entry_preview.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/model/listing.h"
#include "oxtel/model/running_job.h"
#include "qob_format/archive_format.h"
#include "qob_format/entry_record_writer.h"
#include "settings/test_environment.h"
#include "util/crc32.h"
#include "util/le_bytes.h"
#include "util/memory_streams.h"
#include "util/path_parts.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

using testing_support::require_program;
using testing_support::run_shell;
using testing_support::ScratchDir;
using testing_support::sh_quote;

// Creates the parent folders as needed, so callers can pass nested paths at once; a file already
// there is overwritten.
void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A native archive of `files` (relative names) made by the core's add command.
std::string make_native(const ScratchDir& dir, const std::string& name, LevelMode mode,
                        const std::vector<std::pair<std::string, std::string>>& files) {
  // The add command is given top-level names, each once: "docs/a.txt" and "docs/b.txt" both reduce
  // to "docs", and the folder brings its files along. A name without a slash is used whole,
  // because find then returns npos.
  const std::string src = dir / (name + ".src");
  std::vector<std::string> names;
  for (const auto& [file, content] : files) {
    write_text(src + "/" + file, content);
    const std::string top = file.substr(0, file.find('/'));
    if (std::ranges::find(names, top) == names.end()) names.push_back(top);
  }
  JobOptions options;
  options.command = CommandCode::Add;
  options.archive_path = dir / name;
  options.names = names;
  options.level_mode = mode;
  options.zstd_level = 3;
  options.quiet = true;
  options.overwrite_mode = OverwriteMode::Overwrite;
  const auto here = std::filesystem::current_path();
  // The names are relative to the source folder, so the working directory is switched for the call
  // and put back before the result is checked. It belongs to the whole process, so no other thread
  // may depend on it meanwhile.
  std::filesystem::current_path(src);
  ::testing::internal::CaptureStdout();
  auto made = create_archive(options);
  ::testing::internal::GetCapturedStdout();
  std::filesystem::current_path(here);
  EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message);
  return dir / name;
}

// A failing command is reported together with its text, but the test goes on and gets whatever was
// printed.
std::string shell(const std::string& command) {
  auto run = run_shell(command);
  EXPECT_EQ(run.status, 0) << command;
  return run.out;
}

// For a message that is not Failed this returns a Usage error with a telling text, so a comparison
// on kind or message fails readably instead of reading a missing alternative.
CommandError failure(const JobMsg& msg) {
  const auto* failed = std::get_if<FailedMsg>(&msg);
  return failed ? failed->error : CommandError{CommandErrorKind::Usage, "(not Failed)"};
}

// The cancel flag and the warning list are shared by the whole process, so they are reset before
// and after each test; otherwise one test's cancel or warnings would show up in the next.
class OxtelJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    env.set("TMPDIR", dir.path());
    env.set("QUOBRA_GUI_SETTINGS", dir / "settings.txt");
  }
  void TearDown() override { reset(); }
  static void reset() {
    CANCEL_REQUESTED = false;
    clear_warnings();
  }
  ScratchDir dir;
  testing_support::ScopedEnv env;
};

TEST_F(OxtelJobsTest, NativeRowsNamesFiltersAndChecks) {
  testing::RawArchive raw;
  raw.folder("docs/", 100);
  // Two slashes at the end show that all of them are removed, not just one.
  raw.folder("a//", 200);
  raw.file("docs/x.txt", 300, "hello");
  raw.filtered("snd.raw", 400, 8, 1, {}, {8}, 0xDEADBEEF, 0x5A, 2);
  raw.filtered("pic.bmp", 500, 8, 2, {}, {8}, 1, 0x5A, 2);
  raw.end();
  const std::string path = dir / "raw.qob";
  raw.save(path);
  auto listing = list_for_browser(path, std::nullopt);
  ASSERT_TRUE(listing) << listing.error().message;
  ASSERT_EQ(listing->rows.size(), 5u);
  EXPECT_EQ(listing->rows[0].name, "docs");
  EXPECT_TRUE(listing->rows[0].is_folder);
  EXPECT_EQ(listing->rows[1].name, "a");
  EXPECT_EQ(listing->rows[2].crc, 0x3610A686u);  // crc32("hello")
  EXPECT_EQ(listing->rows[2].modified, 300);
  // The label depends on kind and method together: kind 1 with method 2 is "Shuffle", while kind 2
  // with method 2 matches no case of filter_label and gives "?" for the fifth row.
  EXPECT_EQ(listing->rows[3].method, "Shuffle");
  EXPECT_EQ(listing->rows[3].crc, 0xDEADBEEFu);  // a filtered CRC is taken as stored
  EXPECT_EQ(listing->rows[4].method, "?");
  // Lines are collected for block payloads only, and this archive is stored.
  EXPECT_TRUE(listing->method_lines.empty());
  EXPECT_TRUE(listing->format_name.empty());
  EXPECT_EQ(listing->archive_size, std::filesystem::file_size(path));
  EXPECT_EQ(listing->engine, PayloadEngine::Stored);
}

TEST_F(OxtelJobsTest, PlainDamageFailsTheListingFilteredDamageDoesNot) {
  testing::RawArchive raw;
  raw.file("good.txt", 1, "fine");
  raw.damaged_file("bad.txt", 1, "broken");
  raw.end();
  raw.save(dir / "bad.qob");
  auto listing = list_for_browser(dir / "bad.qob", std::nullopt);
  // good.txt was read without trouble before the damage was met, yet its row is not returned: an
  // error replaces the whole listing.
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().kind, CommandErrorKind::Damaged);
  EXPECT_EQ(listing.error().message, "CRC mismatch in 'bad.txt': the archive is damaged.");
}

TEST_F(OxtelJobsTest, CancelStopsBeforeTheNextRecord) {
  testing::RawArchive raw;
  raw.file("a", 1, "x");
  raw.end();
  raw.save(dir / "c.qob");
  // The flag is already set when the walk begins, so the listing stops at the look before the
  // first record. The preview has to answer with the same message.
  CANCEL_REQUESTED = true;
  auto listing = list_for_browser(dir / "c.qob", std::nullopt);
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().message, "Cancelled.");
  auto preview = read_entry_preview({dir / "c.qob", "a", std::nullopt, 1});
  EXPECT_EQ(failure(preview).message, "Cancelled.");
}

TEST_F(OxtelJobsTest, BlockArchivesNoteTheirCodersButNotTheEndBlock) {
  const std::string path = make_native(dir, "max.qob", LevelMode::Maximum,
                                       {{"a.txt", std::string(5000, 'a')}, {"b.txt", "some text\n"}});
  auto listing = list_for_browser(path, std::nullopt);
  ASSERT_TRUE(listing) << listing.error().message;
  EXPECT_EQ(listing->engine, PayloadEngine::Blocks);
  // Both entries lie in one block, so the second adds no line. The end block adds none either,
  // because the walk leaves its loop at the end record before it notes a block.
  ASSERT_EQ(listing->method_lines.size(), 1u);
  const std::string& line = listing->method_lines[0];
  // Maximum may settle on either coder, so the test accepts both.
  EXPECT_TRUE(line.starts_with("LZMA2, ") || line.starts_with("PPMd order ")) << line;
  auto zstd = list_for_browser(make_native(dir, "z.qob", LevelMode::Zstd, {{"f", "data"}}), std::nullopt);
  ASSERT_TRUE(zstd);
  // This mode writes one continuous zstd stream instead of blocks, so there is nothing to note.
  EXPECT_EQ(zstd->engine, PayloadEngine::ZstdStream);
  EXPECT_TRUE(zstd->method_lines.empty());
}

// A block is noted when an entry record is read in it, whichever thread
// decoded it: the PPMd block lies wholly inside b.txt's data, so it is not.
TEST_F(OxtelJobsTest, BlockNotesFollowTheRecordsAcrossBlocks) {
  const std::string a(3000, 'a'), b(90000, 'b'), c = "last file\n";
  VectorWriter payload;
  BlockEncoder blocks(payload);
  // The checksum goes in as four little-endian bytes right after the file's data, where the
  // listing reads it back.
  auto crc_of = [](const std::string& text) {
    std::vector<std::uint8_t> crc;
    put_le<std::uint32_t>(crc, crc32_of(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
    return crc;
  };
  // ASSERT_TRUE may only stand in a function returning void, and a failure leaves just this
  // lambda, not the test.
  auto put = [&](std::string_view text) {
    ASSERT_TRUE(blocks.write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  };
  ASSERT_TRUE(blocks.start_block(lzma2_codec(4 << 20, 3, 0, 2)));
  ASSERT_TRUE(write_entry_record(blocks, kRecordFile, "a.txt", 1, 0644, a.size()));
  put(a);
  ASSERT_TRUE(blocks.write_all(crc_of(a)));
  ASSERT_TRUE(write_entry_record(blocks, kRecordFile, "b.txt", 2, 0644, b.size()));
  // The 90000 bytes of b.txt are spread over three blocks: 1000 in the first, 50000 in the PPMd
  // block and the remaining 39000 in the third. The record of c.txt is then the first one read in
  // the third block.
  put(std::string_view(b).substr(0, 1000));
  ASSERT_TRUE(blocks.start_block(ppmd_codec(6, 16 << 20)));
  put(std::string_view(b).substr(1000, 50000));
  ASSERT_TRUE(blocks.start_block(zstd_codec(3)));
  put(std::string_view(b).substr(51000));
  ASSERT_TRUE(blocks.write_all(crc_of(b)));
  ASSERT_TRUE(write_entry_record(blocks, kRecordFile, "c.txt", 3, 0644, c.size()));
  put(c);
  ASSERT_TRUE(blocks.write_all(crc_of(c)));
  ASSERT_TRUE(blocks.start_block(kEndBlockCodec));
  ASSERT_TRUE(write_end_record(blocks, 3));
  ASSERT_TRUE(blocks.finish_block_stream());
  // The header is put in front by hand, since `payload` holds only what went through the block
  // encoder.
  std::vector<std::uint8_t> archive = {0x89, 'Q', 'O', 'B', 0x0D, 0x0A, 0x1A, 0x0A, 3, 0, 2, 0};
  archive.insert(archive.end(), payload.bytes.begin(), payload.bytes.end());
  const std::string path = dir / "blocks.qob";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()),
                                              static_cast<std::streamsize>(archive.size()));

  auto listing = list_for_browser(path, std::nullopt);
  ASSERT_TRUE(listing) << listing.error().message;
  ASSERT_EQ(listing->rows.size(), 3u);
  // The checksum covers data from all three blocks, so it matches only if they were decoded
  // completely and joined in order.
  EXPECT_EQ(listing->rows[1].crc, crc32_of(std::span(reinterpret_cast<const std::uint8_t*>(b.data()), b.size())));
  EXPECT_EQ(listing->method_lines, (std::vector<std::string>{"LZMA2, 4 MiB dictionary", "zstd 19"}));
}

TEST_F(OxtelJobsTest, ForeignListingsNameTheirFormat) {
  require_program("zip");
  require_program("tar");
  require_program("gzip");
  write_text(dir / "in/docs/a.txt", "alpha");
  const std::string in = sh_quote(dir / "in");
  // The same small file goes into all four archives; the GZIP holds the file alone, without its
  // folder.
  shell("cd " + in + " && zip -qr ../a.zip docs && tar cf ../a.tar docs && tar czf ../a.tar.gz docs && gzip -c docs/a.txt > ../a.txt.gz");
  const std::vector<std::pair<std::string, std::string>> cases{
      {"a.zip", "ZIP"}, {"a.tar", "TAR"}, {"a.tar.gz", "TAR.GZ"}, {"a.txt.gz", "GZIP"}};
  for (const auto& [file, format] : cases) {
    auto listing = list_for_browser(dir / file, std::nullopt);
    ASSERT_TRUE(listing) << file << ": " << listing.error().message;
    EXPECT_EQ(listing->format_name, format);
    EXPECT_EQ(listing->archive_size, std::filesystem::file_size(dir / file));
    EXPECT_FALSE(listing->rows.empty());
    // Foreign listings leave the engine at its default value.
    EXPECT_EQ(listing->engine, PayloadEngine::Stored);
    // The opening ring counted the file's bytes, all of them by the end.
    EXPECT_EQ(BYTES_DONE.load(), listing->archive_size) << file;
    EXPECT_EQ(BYTES_TOTAL.load(), listing->archive_size) << file;
    // A cancel the readers never looked at (a GZIP lists from its trailer)
    // still ends the opening.
    CANCEL_REQUESTED = true;
    auto cancelled = list_for_browser(dir / file, std::nullopt);
    // Cleared before the assertions, so the next format in the loop is listed normally.
    CANCEL_REQUESTED = false;
    ASSERT_FALSE(cancelled) << file;
    EXPECT_EQ(cancelled.error().message, "Cancelled.");
  }
  // A GZIP of nothing lists one empty entry; the progress total is the file.
  shell("gzip -c /dev/null > " + sh_quote(dir / "empty.gz"));
  // A leftover total from an earlier job. The listing has to replace it, or the check against the
  // file size below would fail.
  BYTES_TOTAL = 77;
  auto empty = list_for_browser(dir / "empty.gz", std::nullopt);
  ASSERT_TRUE(empty) << empty.error().message;
  EXPECT_EQ(empty->format_name, "GZIP");
  ASSERT_EQ(empty->rows.size(), 1u);
  EXPECT_EQ(empty->rows[0].size, 0u);
  EXPECT_EQ(BYTES_TOTAL.load(), std::filesystem::file_size(dir / "empty.gz"));
  // A file of no bytes at all is no archive of any kind.
  write_text(dir / "nothing.gz", "");
  EXPECT_FALSE(list_for_browser(dir / "nothing.gz", std::nullopt));
}

// Each archive kind holds an entry of exactly the limit and one a byte longer.
TEST_F(OxtelJobsTest, PreviewKeepsSixteenMebibytesInEveryKind) {
  require_program("zip");
  require_program("tar");
  std::string exact(kPreviewLimit, '\0');
  // Because 7919 leaves 15 when divided by 26, each byte moves 15 letters on: a, p, e, t and so
  // forth, with all 26 letters used before the pattern repeats. Most shifts or gaps in the data
  // would therefore break the comparison below.
  for (std::size_t i = 0; i < exact.size(); ++i) exact[i] = static_cast<char>('a' + (i * 7919 % 26));
  const std::string longer = exact + "z";
  write_text(dir / "in/exact.bin", exact);
  write_text(dir / "in/longer.bin", longer);
  const std::string in = sh_quote(dir / "in");
  shell("cd " + in + " && zip -q ../p.zip exact.bin longer.bin && tar cf ../p.tar exact.bin longer.bin && tar czf ../p.tgz exact.bin longer.bin");
  make_native(dir, "p.qob", LevelMode::Store, {{"exact.bin", exact}, {"longer.bin", longer}});
  for (const std::string archive : {"p.qob", "p.zip", "p.tar", "p.tgz"}) {
    const std::vector<std::pair<std::string, const std::string*>> entries{{"exact.bin", &exact}, {"longer.bin", &longer}};
    for (const auto& [name, content] : entries) {
      JobMsg msg = read_entry_preview({dir / archive, name, std::nullopt, content->size()});
      const auto* loaded = std::get_if<PreviewLoadedMsg>(&msg);
      ASSERT_TRUE(loaded) << archive << " " << name << ": " << failure(msg).message;
      // Both entries yield exactly the limit, so the length cannot tell them apart; only
      // `truncated` does, and it must stay false for the entry that just fits.
      EXPECT_EQ(loaded->data.size(), kPreviewLimit) << archive << " " << name;
      EXPECT_EQ(loaded->truncated, content->size() > kPreviewLimit) << archive << " " << name;
      // The comparison runs over the kept bytes, so for longer.bin it covers everything but the
      // final "z".
      EXPECT_TRUE(std::equal(loaded->data.begin(), loaded->data.end(), content->begin())) << archive;
      EXPECT_EQ(loaded->size, content->size());
      EXPECT_EQ(loaded->entry_name, name);
    }
  }
  shell("gzip -c " + sh_quote(dir / "in/longer.bin") + " > " + sh_quote(dir / "p.gz"));
  // A GZIP is read whatever name is asked for, and the size of 0 passed in does not limit what is
  // kept.
  JobMsg msg = read_entry_preview({dir / "p.gz", "any name at all", std::nullopt, 0});
  const auto* loaded = std::get_if<PreviewLoadedMsg>(&msg);
  ASSERT_TRUE(loaded) << failure(msg).message;
  EXPECT_EQ(loaded->data.size(), kPreviewLimit);
  EXPECT_TRUE(loaded->truncated);
}

TEST_F(OxtelJobsTest, PreviewChecksTheWholeNativeEntry) {
  testing::RawArchive raw;
  raw.folder("docs", 1);
  raw.file("empty", 1, "");
  // At 20 MiB the entry goes 4 MiB past what a preview keeps. The CRC error can only be found by
  // reading on to the end, so the kept part alone is not enough for success.
  raw.damaged_file("big.bin", 1, std::string(20u << 20, 'q'));
  raw.end();
  raw.save(dir / "d.qob");
  // A second archive without the damaged entry, so that the folder and empty-file cases cannot run
  // into its CRC error.
  testing::RawArchive folders;
  folders.folder("docs", 1);
  folders.file("empty", 1, "");
  folders.end();
  folders.save(dir / "f.qob");
  EXPECT_EQ(failure(read_entry_preview({dir / "d.qob", "big.bin", std::nullopt, 20u << 20})).message,
            "CRC mismatch in 'big.bin': the archive is damaged.");
  // The folder does exist, but a preview needs a file, so it is reported as NoMatch like a name
  // that is absent.
  const CommandError folder = failure(read_entry_preview({dir / "f.qob", "docs", std::nullopt, 0}));
  EXPECT_EQ(folder.kind, CommandErrorKind::NoMatch);
  EXPECT_EQ(folder.message, "'docs' is not in the archive.");
  // An entry of no bytes is a successful preview with empty data, not a failure.
  JobMsg empty = read_entry_preview({dir / "f.qob", "empty", std::nullopt, 0});
  ASSERT_TRUE(std::holds_alternative<PreviewLoadedMsg>(empty)) << failure(empty).message;
  EXPECT_TRUE(std::get<PreviewLoadedMsg>(empty).data.empty());
  EXPECT_FALSE(std::get<PreviewLoadedMsg>(empty).truncated);
  require_program("tar");
  // The same rule for folders has to hold for the foreign readers.
  write_text(dir / "t/dir/f", "x");
  shell("cd " + sh_quote(dir / "t") + " && tar cf ../t.tar dir");
  EXPECT_EQ(failure(read_entry_preview({dir / "t.tar", "dir", std::nullopt, 0})).message,
            "'dir' is not in the archive.");
}

TEST(CappedBuffer, KeepsTheLimitCountsEverythingAndStopsOnCancel) {
  CappedBuffer buffer(4);
  const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  // Four bytes fill the buffer exactly, which is not yet a truncation. The next two exceed it:
  // keep returns false and stores neither, but both still count in `written` and in the checksum,
  // giving 4 kept and 6 seen.
  EXPECT_TRUE(buffer.keep(std::span(bytes).first(4)));
  EXPECT_FALSE(buffer.truncated);
  EXPECT_FALSE(buffer.keep(std::span(bytes).subspan(4)));
  EXPECT_TRUE(buffer.truncated);
  EXPECT_EQ(buffer.data.size(), 4u);
  EXPECT_EQ(buffer.written, 6u);
  EXPECT_EQ(buffer.crc.value(), crc32_of(bytes));
  CANCEL_REQUESTED = true;
  EXPECT_FALSE(buffer.write_all(bytes));
  // This test has no fixture to reset the flag, so it must clear it itself or later tests would
  // start cancelled.
  CANCEL_REQUESTED = false;
}

TEST_F(OxtelJobsTest, ZipCrcFailuresFailTheTestWithTheNames) {
  require_program("zip");
  write_text(dir / "z/ok.txt", "fine content");
  write_text(dir / "z/bad.txt", "PAYLOAD-TO-BREAK");
  // Option -0 stores the files uncompressed, so the text can be found and changed directly in the
  // archive's bytes.
  shell("cd " + sh_quote(dir / "z") + " && zip -q0 ../c.zip ok.txt bad.txt");
  std::string bytes = testing_support::read_text(dir / "c.zip");
  const auto at = bytes.find("PAYLOAD-TO-BREAK");
  ASSERT_NE(at, std::string::npos);
  // One byte is replaced by another, so sizes and offsets stay right and only the checksum of
  // bad.txt no longer fits.
  bytes[at] = 'X';
  testing_support::write_file(dir / "c.zip", bytes);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  JobMsg msg = run_test_job(build_read_job_options(dir / "c.zip", std::nullopt));
  const std::string printed = ::testing::internal::GetCapturedStdout() + ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(failure(msg).kind, CommandErrorKind::Damaged);
  // ok.txt is neither counted nor named.
  EXPECT_EQ(failure(msg).message, "1 file(s) failed the CRC check.\nbad.txt");
  EXPECT_EQ(printed, "");  // quiet: recorded, not printed
  // Drops the CRC warning of the first run, so the good archive is tested with an empty list.
  clear_warnings();
  const std::string good = make_native(dir, "g.qob", LevelMode::Store, {{"f", "x"}});
  EXPECT_TRUE(std::holds_alternative<TestedMsg>(run_test_job(build_read_job_options(good, std::nullopt))));
}

TEST_F(OxtelJobsTest, DeleteReportsTheDeletionEvenWhenRelistingFails) {
  const std::string path = make_native(dir, "del.qob", LevelMode::Store,
                                       {{"docs/a.txt", "a"}, {"docs/b.txt", "b"}, {"docsx/c.txt", "c"}});
  EntrySelection docs;
  // "docs" is also the beginning of "docsx". If names were compared as plain text prefixes, the
  // docsx folder and its file would go too and the count would be 5 instead of 3.
  docs.names = {"docs"};
  JobMsg msg = run_delete_job({build_read_job_options(path, std::nullopt), docs, path, std::nullopt});
  ASSERT_TRUE(std::holds_alternative<DeletedMsg>(msg)) << failure(msg).message;
  const auto& deleted = std::get<DeletedMsg>(msg);
  EXPECT_EQ(deleted.deleted, 3u);  // the folder record and its two files
  EXPECT_FALSE(deleted.relist_error);
  for (const ListingRow& row : deleted.listing.rows) EXPECT_FALSE(row.name.starts_with("docs/")) << row.name;
  // The archive was rewritten, but the listing afterwards fails: the deletion
  // is still reported, with the error.
  EntrySelection docsx;
  docsx.names = {"docsx"};
  // The options name the real archive while the path to list again names a file that does not
  // exist, so the deletion succeeds and only the second step fails.
  msg = run_delete_job({build_read_job_options(path, std::nullopt), docsx, dir / "missing.qob", std::nullopt});
  ASSERT_TRUE(std::holds_alternative<DeletedMsg>(msg)) << failure(msg).message;
  // The docsx folder record and c.txt.
  EXPECT_EQ(std::get<DeletedMsg>(msg).deleted, 2u);
  ASSERT_TRUE(std::get<DeletedMsg>(msg).relist_error);
  EXPECT_TRUE(std::get<DeletedMsg>(msg).listing.rows.empty());
}

TEST_F(OxtelJobsTest, SkippedFilesArriveAsWarnings) {
  const std::string path = make_native(dir, "s.qob", LevelMode::Store, {{"a", "1"}, {"b", "2"}, {"c", "3"}});
  // The three targets exist beforehand, so Skip passes over each of them and leaves one warning
  // per file.
  for (const char* name : {"a", "b", "c"}) write_text(dir / (std::string("out/") + name), "old");
  JobOptions options = build_read_job_options(path, std::nullopt);
  options.destination_dir = dir / "out";
  options.overwrite_mode = OverwriteMode::Skip;
  ::testing::internal::CaptureStderr();
  JobMsg msg = run_sfx_extract_job({std::move(options), dir / "out"});
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(std::holds_alternative<SfxExtractedMsg>(msg)) << failure(msg).message;
  EXPECT_EQ(std::get<SfxExtractedMsg>(msg).warnings.size(), 3u);
  EXPECT_EQ(std::get<SfxExtractedMsg>(msg).destination, dir / "out");
}

TEST_F(OxtelJobsTest, ForeignExtractionWarningsReachTheJob) {
  const std::string zip = dir / "unsafe.zip";
  // Python's zipfile writes the names as given, which makes it possible to build an archive with
  // paths that climb out of the destination.
  shell("python3 -c " + sh_quote("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n"
                                 "[z.writestr(n,'x') for n in ('../one','../two','/abs/../../three','fine.txt')]\n"
                                 "z.close()") + " " + sh_quote(zip));
  ExtractJob job{build_read_job_options(zip, std::nullopt), {}, dir / "xo", 4, false};
  job.options.destination_dir = dir / "xo";
  // All four entries are selected. The three climbing names each become a warning and only
  // fine.txt is written, yet the job ends as Extracted, not Failed.
  job.selection.names = {"../one", "../two", "/abs/../../three", "fine.txt"};
  ::testing::internal::CaptureStderr();
  JobMsg msg = run_extract_job(std::move(job));
  ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(std::holds_alternative<ExtractedMsg>(msg)) << failure(msg).message;
  EXPECT_EQ(std::get<ExtractedMsg>(msg).warnings.size(), 3u);
  EXPECT_TRUE(std::filesystem::exists(dir / "xo/fine.txt"));
}

class OpenCopyTest : public OxtelJobsTest {
 protected:
  // Builds a consistent job: `prefix` is the entry's folder part, so "docs/page.html" is extracted
  // as page.html directly in `folder`. `path` has to name that same place, because the job body
  // looks there for the copy.
  OpenCopyJob job_for(const std::string& archive, const std::string& entry, const std::string& folder, bool as_text) {
    OpenCopyJob job;
    job.options = build_read_job_options(archive, std::nullopt);
    job.options.destination_dir = folder;
    job.selection.names = {entry};
    job.selection.prefix = std::string(path_folder_prefix(entry));
    job.path = folder + "/" + std::string(path_last_component(entry));
    job.as_text = as_text;
    return job;
  }
};

TEST_F(OpenCopyTest, CopiesLandInPrivateFoldersAndNotepadOpensText) {
  const std::string path = make_native(dir, "o.qob", LevelMode::Store, {{"docs/page.html", "<p>hi</p>"}});
  const std::string root = dir / "Oxtel";
  JobMsg msg = run_open_copy_job(job_for(path, "docs/page.html", root + "/1-1", false));
  ASSERT_TRUE(std::holds_alternative<OpenCopyReadyMsg>(msg)) << failure(msg).message;
  EXPECT_EQ(std::get<OpenCopyReadyMsg>(msg).path, root + "/1-1/page.html");
  struct stat st {};
  ASSERT_EQ(::stat((root + "/1-1").c_str(), &st), 0);
  // The new folder must have exactly mode 0700, whereas the root is only checked for having no
  // group or other bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(root.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  // Each opening needs a folder name of its own, hence 1-2 after 1-1.
  msg = run_open_copy_job(job_for(path, "docs/page.html", root + "/1-2", true));
  ASSERT_TRUE(std::holds_alternative<OpenCopyReadyMsg>(msg)) << failure(msg).message;
  EXPECT_EQ(std::get<OpenCopyReadyMsg>(msg).path, root + "/1-2/page.html.txt");
  EXPECT_EQ(testing_support::read_text(root + "/1-2/page.html.txt"), "<p>hi</p>");
  // A folder that already exists was not made for this opening.
  EXPECT_EQ(failure(run_open_copy_job(job_for(path, "docs/page.html", root + "/1-2", false))).kind,
            CommandErrorKind::Fatal);
}

TEST_F(OpenCopyTest, RefusesARootSomeoneCouldSwapAndEntriesTheCoreRefused) {
  const std::string path = make_native(dir, "o.qob", LevelMode::Store, {{"f.txt", "x"}});
  std::filesystem::create_directories(dir / "elsewhere");
  // A link takes the root's name and leads to another folder. The job has to refuse it before
  // extracting, so that folder must still be empty afterwards.
  std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "Oxtel");
  EXPECT_EQ(failure(run_open_copy_job(job_for(path, "f.txt", dir / "Oxtel/1-1", false))).kind,
            CommandErrorKind::Fatal);
  EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
  // This removes the link and not its target, so the next case can have a real folder created
  // under that name.
  std::filesystem::remove(dir / "Oxtel");
  require_program("tar");
  write_text(dir / "l/target", "t");
  // Only the link is packed, without its target, so the archive holds nothing that could become a
  // regular file.
  shell("cd " + sh_quote(dir / "l") + " && ln -s target link && tar cf ../l.tar link");
  ::testing::internal::CaptureStderr();
  const CommandError link = failure(run_open_copy_job(job_for(dir / "l.tar", "link", dir / "Oxtel/2-1", false)));
  ::testing::internal::GetCapturedStderr();
  EXPECT_NE(link.message.find("link"), std::string::npos) << link.message;
  EXPECT_FALSE(std::filesystem::exists(dir / "Oxtel/2-1/link"));
  // The last component is ".." here, so the job is refused by the name check before any folder is
  // made.
  OpenCopyJob dots = job_for(path, "..", dir / "Oxtel/3-1", false);
  EXPECT_EQ(failure(run_open_copy_job(std::move(dots))).kind, CommandErrorKind::Fatal);
}

}  // namespace
}  // namespace quobra

namespace quobra {
namespace {

// The window is woken once for the start and once when the job ends, and
// a retired job is joined by the workers once its body has returned.
TEST(RunningJobWake, WakesOnceForTheStartAndOnceWhenTheBodyReturns) {
  // The body waits on this promise, so the test decides when the job ends and can look at it while
  // it is surely still running.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The wake callback holds this counter by reference and is also called at the job's end, so the
  // counter must outlive the job; declared before `workers`, it is destroyed after them.
  std::atomic<int> wakes{0};
  RunningJob job(JobStart{JobKind::Testing, "t",
                          [released]() {
                            released.wait();
                            return job_failed({CommandErrorKind::Fatal, "done"});
                          }},
                 [&wakes] { wakes.fetch_add(1); });
  EXPECT_EQ(wakes.load(), 1) << "the start";
  WindowWorkers workers;
  retire_running_job(workers, std::move(job));
  workers.reap_finished();  // still running: kept, and nothing blocks
  EXPECT_EQ(workers.size(), 1u);
  release.set_value();
  while (wakes.load() < 2) std::this_thread::yield();  // the end is woken for after the body returned
  workers.reap_finished();
  EXPECT_EQ(workers.size(), 0u);
  // Reaping the finished job does not wake the window a third time.
  EXPECT_EQ(wakes.load(), 2);
}

}  // namespace
}  // namespace quobra
