// Where a new archive takes its name: the one finish of the writer stack,
// under each naming, with a file already standing at the name.

#include "qob_archive/archive_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;

// Builds the smallest plan that can be opened: no header or stub bytes and no lock. The fixed text
// "taken" lets a test tell the refusal of an occupied name from other errors.
ArchiveOutputPlan plan_for(const std::string& path, ArchiveNaming naming) {
  return {.path = path,
          .header = {},
          .stub = {},
          .naming = naming,
          .name_taken_message = [](const std::string&) { return std::string("taken"); },
          .quiet = true,
          .read_lock = {}};
}

// Writes a stored archive body through the whole stack and places it.
std::expected<std::uint32_t, CommandError> write_and_place(const ArchiveOutputPlan& plan) {
  // A failure at any step returns that step's own error, so a caller sees one result whether
  // open(), the writer or place() refused.
  auto output = ArchiveOutput::open(plan, NewArchiveProtection{});
  if (!output) return std::unexpected(output.error());
  auto writer = output->take_writer({});
  if (!writer) return std::unexpected(writer.error());
  const std::uint8_t body[] = {1, 2, 3};
  if (auto put = (*writer)->write_all(body); !put) return fail_write(put.error());
  // finish() consumes the writer and ends its stream; place() gets the finished result, so a body
  // that could not be completed is not put at the name.
  auto whole = ArchiveOutput::finish(std::move(*writer));
  if (!whole) return std::unexpected(whole.error());
  return output->place(std::move(*whole));
}

bool is_native_archive(const std::string& path) {
  const auto bytes = testing::read_file(path);
  // The size is compared first, because std::equal would otherwise read past the end of a shorter
  // file. A file holding the signature alone does not count.
  return bytes.size() > kArchiveSignature.size() &&
         std::equal(kArchiveSignature.begin(), kArchiveSignature.end(), bytes.begin());
}

TEST(ArchiveOutputTest, EachNamingDecidesWhatBecomesOfAFileAtTheName) {
  const struct {
    ArchiveNaming naming;
    bool replaces;
  } cases[] = {
      {ArchiveNaming::ClaimNewName, false},
      {ArchiveNaming::OverwriteName, true},
      {ArchiveNaming::ReplaceArchiveRead, true},
  };
  for (const auto& c : cases) {
    // A new folder for each case, so the listing at the end can show only what this naming left
    // behind.
    TempDir dir;
    const std::string path = dir / "a.qob";
    testing::write_file(path, std::string("there first"));
    auto placed = write_and_place(plan_for(path, c.naming));
    if (c.replaces) {
      ASSERT_TRUE(placed) << placed.error().message;
      EXPECT_EQ(*placed, 1u);
      EXPECT_TRUE(is_native_archive(path));
    } else {
      ASSERT_FALSE(placed);
      EXPECT_EQ(placed.error().message, "taken");
      // The refusal must also leave the old bytes in place, not merely report an error.
      EXPECT_EQ(testing::read_text(path), "there first");
    }
    EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"a.qob"});  // no temporary left
  }
}

TEST(ArchiveOutputTest, AFreeNameIsClaimedAndAMissingFolderNamedByTheNaming) {
  TempDir dir;
  ASSERT_TRUE(write_and_place(plan_for(dir / "new.qob", ArchiveNaming::ClaimNewName)));
  EXPECT_TRUE(is_native_archive(dir / "new.qob"));

  const std::string missing = dir / "no-such-folder/x.qob";
  auto created = ArchiveOutput::open(plan_for(missing, ArchiveNaming::ClaimNewName), NewArchiveProtection{});
  ASSERT_FALSE(created);
  // Only the start of the message is compared, since the system's reason follows the colon. The
  // refusal comes from open(), before a writer exists.
  EXPECT_TRUE(created.error().message.starts_with("Cannot create '" + missing + "': ")) << created.error().message;
  auto rewritten = ArchiveOutput::open(plan_for(missing, ArchiveNaming::ReplaceArchiveRead), NewArchiveProtection{});
  ASSERT_FALSE(rewritten);
  EXPECT_TRUE(rewritten.error().message.starts_with("Cannot write '" + missing + "': ")) << rewritten.error().message;
}

// A rewrite holds the archive it read: a second writer is refused while it
// does, an overwrite meets the same refusal, and a rewrite whose archive was
// replaced meanwhile by another program does not put itself over that one.
TEST(ArchiveOutputTest, TheLockOfTheArchiveReadKeepsOtherWritersOut) {
  TempDir dir;
  const std::string path = dir / "a.qob";
  const std::string refusal = "'" + path + "' is being changed by another program.";
  testing::write_file(path, std::string("read by the rewrite"));
  auto lock = ArchiveLock::take(path);
  ASSERT_TRUE(lock) << lock.error().message;
  // The second request comes from the same process and is refused too, so the lock cannot be of a
  // kind that one process may take twice.
  auto second = ArchiveLock::take(path);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, CommandErrorKind::Fatal);
  EXPECT_EQ(second.error().message, refusal);
  // This plan carries no read_lock, so it meets the lock still held above like a stranger would.
  auto overwrite = write_and_place(plan_for(path, ArchiveNaming::OverwriteName));
  ASSERT_FALSE(overwrite);
  EXPECT_EQ(overwrite.error().message, refusal);

  ArchiveOutputPlan rewrite = plan_for(path, ArchiveNaming::ReplaceArchiveRead);
  // The lock moves into the plan and stays held, so the refusal below cannot come from having let
  // go of it.
  rewrite.read_lock = std::make_shared<const ArchiveLock>(std::move(*lock));
  // After this the name belongs to another file than the one that was locked, which the rewrite
  // has to notice before it places its result.
  ASSERT_EQ(::rename((dir / "a.qob").c_str(), (dir / "old").c_str()), 0);
  testing::write_file(path, std::string("another program's"));
  auto replaced = write_and_place(rewrite);
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().message, refusal);
  EXPECT_EQ(testing::read_text(path), "another program's");
  EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"a.qob", "old"}));
}

}  // namespace
}  // namespace quobra
