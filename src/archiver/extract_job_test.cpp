// The first look at an archive and the window's extraction, on archives the
// core writes at test time: volumes, self-extractors, encryption and legal
// statements, renaming on a second run, this job's warnings only, cancel, and
// statements that were never approved.

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "archiver/extract_job.h"
#include "archiver/extract_opening.h"
#include "commands/add_command.h"
#include "legal/legal_statement.h"
#include "qob_archive/protected_archive_for_tests.h"
#include "settings/test_environment.h"
#include "split/sfx_format.h"
#include "util/progress_state.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing_support::TempFolder;

// Creates missing parent folders and replaces an existing file. The stream is a temporary that
// closes at the end of its statement, so the bytes can be read back as soon as this returns.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_file(const fs::path& path) {
  return testing::read_text(path.string());
}

// A small archive of the given files (names relative to `from`), written by the add executor.
void make_archive(const fs::path& archive, const fs::path& from, const std::vector<std::string>& names,
                  std::optional<std::string> legal = std::nullopt) {
  // The function returns void because ASSERT_TRUE needs that. A failed assertion leaves only this
  // helper, and the calling test goes on.
  JobOptions o;
  o.archive_path = archive.string();
  for (const auto& n : names) o.names.push_back((from / n).string());
  o.legal_statement = std::move(legal);
  o.level_mode = LevelMode::Zstd;
  o.zstd_level = 1;
  o.quiet = true;
  // Entries are stored without their folders, so "in/a.txt" is later found as "a.txt" directly in
  // the destination.
  o.path_mode = PathMode::NamesOnly;
  // Lets a test write a second archive over the first at the same path, as the one with the
  // changed statement does.
  o.overwrite_mode = OverwriteMode::Overwrite;
  auto made = create_archive(o);
  ASSERT_TRUE(made) << made.error().message;
}

// Takes a request through its whole life: start, wait, collect. The registry must hold one worker
// while the job is known to it and none once the outcome is taken.
ExtractOutcome extract_now(ExtractRequest request, const ThreadLauncher& launch = {}) {
  WindowWorkers workers;
  auto running = spawn_extract_thread(workers, std::move(request), launch);
  EXPECT_TRUE(running);
  if (!running) return ExtractFailed{running.error()};
  EXPECT_EQ(workers.size(), 1u);
  // take_finished_extraction doesn't block, so without this wait it could find the job still
  // running and give nothing.
  running->thread->wait();
  auto outcome = take_finished_extraction(workers, *running);
  EXPECT_EQ(workers.size(), 0u);
  return outcome ? std::move(*outcome) : ExtractOutcome{ExtractFailed{"no outcome"}};
}

// Leaves the password empty and no statement approved; a test that needs either sets it
// afterwards.
ExtractRequest request_for(const fs::path& archive, const fs::path& destination) {
  ExtractRequest r;
  r.archive_path = archive.string();
  r.destination = destination.string();
  return r;
}

TEST(ExtractOpening, SizesVolumesAndSelfExtractors) {
  TempFolder tmp;
  const fs::path d = tmp.path();
  write_file(d / "a.qob", std::string(10, 'a'));
  write_file(d / "a.q01", std::string(20, 'a'));
  write_file(d / "a.q02", std::string(30, 'a'));
  write_file(d / "a.q04", std::string(40, 'a'));  // a.q03 is missing: not counted
  ExtractDialogState set = open_extract_dialog((d / "a.qob").string());
  EXPECT_EQ(set.volume_count, 3u);
  // 10 + 20 + 30 = 60. The count stops at the first gap, so the 40 bytes of a.q04 are left out.
  EXPECT_EQ(set.total_size, 60u);
  // Named through a link in another folder, the set is the one beside the
  // file the link leads to.
  fs::create_directories(d / "links");
  // The link's target is relative to the link's own folder, so it leads to a.qob one level up. The
  // link has another name, b.qob, so the volumes are found only by following it.
  fs::create_symlink("../a.qob", d / "links/b.qob");
  ExtractDialogState linked = open_extract_dialog((d / "links/b.qob").string());
  EXPECT_EQ(linked.volume_count, 3u);
  EXPECT_EQ(linked.total_size, 60u);
  // The path stays as the user named it, although the volumes were counted elsewhere.
  EXPECT_EQ(linked.archive_path, (d / "links/b.qob").string());

  // A self-extracting file counts the archive inside, not the program part.
  write_file(d / "in/x.txt", "x");
  make_archive(d / "inner.qob", d / "in", {"x.txt"});
  std::string archive = read_file(d / "inner.qob");
  std::string program(5000, 'P');
  auto trailer = encode_sfx_trailer(program.size(), archive.size());
  // The program comes first, then the archive, then a trailer that records both lengths. The
  // expected size is the archive's alone, without the 5000 bytes before it.
  write_file(d / "photos.run", program + archive + std::string(trailer.begin(), trailer.end()));
  ExtractDialogState sfx = open_extract_dialog((d / "photos.run").string());
  EXPECT_EQ(sfx.total_size, archive.size());
  EXPECT_EQ(sfx.volume_count, 1u);
  EXPECT_FALSE(sfx.encrypted);
  EXPECT_EQ(sfx.destination, (d / "photos").string());

  // An empty file: plain, approved, one volume, nothing.
  write_file(d / "empty.qob", "");
  ExtractDialogState empty = open_extract_dialog((d / "empty.qob").string());
  EXPECT_EQ(empty.total_size, 0u);
  EXPECT_EQ(empty.volume_count, 1u);
  EXPECT_FALSE(empty.encrypted);
  EXPECT_TRUE(empty.approved);
  EXPECT_FALSE(empty.legal_statement);
}

TEST(ExtractOpening, ProposedFolderIsNeverTheArchiveItself) {
  // The last extension is dropped to name the folder, so "a.b.qob" gives "a.b". "photos" and
  // ".hidden" have none to drop and would name the archive itself, so "-files" is added. The test
  // creates none of these paths: the proposal comes from the name.
  struct Case {
    const char* archive;
    const char* folder;
  } cases[] = {{"photos.qob", "photos"}, {"/home/u/Downloads/photos.qob", "/home/u/Downloads/photos"},
               {"/d/photos", "/d/photos-files"}, {"/d/.hidden", "/d/.hidden-files"}, {"/d/a.b.qob", "/d/a.b"}};
  for (const Case& c : cases) EXPECT_EQ(open_extract_dialog(c.archive).destination, c.folder) << c.archive;
}

TEST(ExtractOpening, EncryptionAndStatementWithoutAskingAnything) {
  TempFolder tmp;
  const fs::path d = tmp.path();
  const fs::path locked = d / "locked.qob";
  // Encrypted and with a statement: both must be seen without the password, which is never passed
  // to the dialog here.
  testing::write_protected_archive(locked.string(), {{"a.txt", testing::text_bytes("secret")}}, "correct horse",
                                   std::string("Terms of use"));
  ExtractDialogState look = open_extract_dialog(locked.string());
  EXPECT_TRUE(look.encrypted);
  EXPECT_EQ(look.legal_statement, "Terms of use");  // read behind the 47-byte block
  EXPECT_FALSE(look.approved);

  write_file(d / "in/a.txt", "a");
  const fs::path plain = d / "plain.qob";
  make_archive(plain, d / "in", {"a.txt"}, "Plain terms");
  ExtractDialogState first = open_extract_dialog(plain.string());
  EXPECT_FALSE(first.encrypted);
  EXPECT_EQ(first.legal_statement, "Plain terms");
  EXPECT_FALSE(first.approved);

  // Once approved and extracted, the same archive opens approved.
  ExtractRequest r = request_for(plain, d / "out");
  // The job records this approval before it runs the executor, and the record outlasts the job.
  // That's why the dialog opened below starts as approved.
  r.approved_statement = *first.legal_statement;
  auto outcome = extract_now(std::move(r));
  ASSERT_TRUE(std::holds_alternative<ExtractSucceeded>(outcome)) << std::get<ExtractFailed>(outcome).message;
  EXPECT_TRUE(open_extract_dialog(plain.string()).approved);

  // A foreign or unreadable file tells nothing and is left to the extraction.
  write_file(d / "x.zip", "PK\x03\x04 not really");
  ExtractDialogState zip = open_extract_dialog((d / "x.zip").string());
  EXPECT_FALSE(zip.encrypted);
  EXPECT_TRUE(zip.approved);
}

TEST(ExtractJob, RenamesOnASecondRunAndReportsOnlyItsOwnWarnings) {
  TempFolder tmp;
  const fs::path d = tmp.path();
  write_file(d / "in/a.txt", "first");
  write_file(d / "in/b.txt", "second");
  const fs::path archive = d / "two.qob";
  make_archive(archive, d / "in", {"a.txt", "b.txt"});

  // Left in the shared list on purpose: the job has to empty it first, or this text would show up
  // among its own warnings.
  record_warning("an earlier job's warning");
  auto once = extract_now(request_for(archive, d / "out"));
  ASSERT_TRUE(std::holds_alternative<ExtractSucceeded>(once)) << std::get<ExtractFailed>(once).message;
  EXPECT_EQ(std::get<ExtractSucceeded>(once).files, 2u);
  EXPECT_EQ(std::get<ExtractSucceeded>(once).destination, (d / "out").string());
  EXPECT_TRUE(std::get<ExtractSucceeded>(once).warnings.empty());

  // Different content makes an overwrite visible; with the original bytes, a replaced file would
  // look the same as a kept one.
  write_file(d / "out/a.txt", "changed by the user");
  auto twice = extract_now(request_for(archive, d / "out"));
  ASSERT_TRUE(std::holds_alternative<ExtractSucceeded>(twice)) << std::get<ExtractFailed>(twice).message;
  EXPECT_EQ(read_file(d / "out/a.txt"), "changed by the user");  // kept
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(d / "out")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 4u);  // both renamed beside the first ones
}

TEST(ExtractJob, PasswordsStatementsAndCancel) {
  TempFolder tmp;
  const fs::path d = tmp.path();
  const fs::path locked = d / "locked.qob";
  testing::write_protected_archive(locked.string(), {{"a.txt", testing::text_bytes("secret")}}, "correct horse");

  ExtractRequest wrong = request_for(locked, d / "wrong");
  // Differs from the right password in one word, so the refusal comes from checking it and not
  // from its being empty.
  wrong.password = SecretString("wrong horse");
  auto refused = extract_now(std::move(wrong));
  ASSERT_TRUE(std::holds_alternative<ExtractFailed>(refused));
  EXPECT_EQ(std::get<ExtractFailed>(refused).message, kWrongPasswordMessage);

  ExtractRequest right = request_for(locked, d / "right");
  right.password = SecretString("correct horse");
  auto opened = extract_now(std::move(right));
  ASSERT_TRUE(std::holds_alternative<ExtractSucceeded>(opened)) << std::get<ExtractFailed>(opened).message;
  EXPECT_EQ(read_file(d / "right/a.txt"), "secret");

  // The dialog looked at an archive without a statement; it gained one
  // before the extraction: refused, nothing written, nobody asked.
  write_file(d / "in/a.txt", "a");
  const fs::path changed = d / "changed.qob";
  make_archive(changed, d / "in", {"a.txt"});
  ExtractDialogState look = open_extract_dialog(changed.string());
  // Without a statement there is nothing to approve, so the dialog would let the user go on.
  ASSERT_TRUE(look.approved);
  // Same path and same file, now with a statement. The next request carries no approval, just as
  // the dialog would have sent it.
  make_archive(changed, d / "in", {"a.txt"}, "New terms");
  auto unseen = extract_now(request_for(changed, d / "unseen"));
  ASSERT_TRUE(std::holds_alternative<ExtractFailed>(unseen));
  EXPECT_FALSE(fs::exists(d / "unseen/a.txt"));
  // Approving some other text does not pass it either.
  ExtractRequest other = request_for(changed, d / "other");
  // This text is recorded as accepted for the archive, but it doesn't match "New terms", so the
  // executor still refuses.
  other.approved_statement = "Old terms";
  EXPECT_TRUE(std::holds_alternative<ExtractFailed>(extract_now(std::move(other))));
  EXPECT_FALSE(fs::exists(d / "other/a.txt"));

  // Cancel, whatever the executor says, reads "Cancelled.".
  auto cancelled = extract_now(request_for(changed, d / "cancelled"), [](std::function<void()> body) {
    return std::thread([body = std::move(body)] {
      // Set on the new thread, just before the body, because spawn_extract_thread clears the flag
      // before it calls the launcher; a cancel set earlier would be lost. The archive would be
      // refused for its statement anyway, so the message shows that a cancel outranks the
      // executor's own reason.
      CANCEL_REQUESTED.store(true);
      body();
    });
  });
  ASSERT_TRUE(std::holds_alternative<ExtractFailed>(cancelled));
  EXPECT_EQ(std::get<ExtractFailed>(cancelled).message, "Cancelled.");
  // The flag belongs to the whole process, so it is put back for whatever runs next.
  CANCEL_REQUESTED.store(false);
}

TEST(ExtractJob, OptionsAndARefusedThread) {
  ExtractRequest r;
  r.archive_path = "/a.qob";
  // Read before the request is moved away below. Its destination and password were never set,
  // which tests the empty case of both.
  JobOptions o = window_extract_options(r);
  EXPECT_EQ(o.destination_dir, "");  // passed on even when empty
  EXPECT_EQ(o.password.kind, PasswordRequestKind::Given);
  EXPECT_TRUE(o.password.given.empty());
  EXPECT_FALSE(o.accept_legal);
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.overwrite_mode, OverwriteMode::Rename);
  EXPECT_EQ(o.command, CommandCode::ExtractWithPaths);
  EXPECT_EQ(o.path_mode, PathMode::FullPaths);

  WindowWorkers workers;
  auto refused = spawn_extract_thread(workers, std::move(r), [](std::function<void()>) -> std::thread {
    // Stands in for a std::thread constructor that fails for lack of resources. The caller must
    // get the system's text as a value, not an exception.
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Resource temporarily unavailable");
  // The worker is added only after the thread has started, so a refused start leaves nothing to
  // cancel or join.
  EXPECT_EQ(workers.size(), 0u);
}

}  // namespace
}  // namespace quobra
