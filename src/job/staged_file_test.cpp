#include "job/staged_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "util/owned_temporaries.h"
#include "util/nameless_file.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

using testing::bytes_of;

IoResult<void> write_text(StagedFile& file, std::string_view s) { return FdWriter(file.fd()).write_all(bytes_of(s)); }

// The injected renames: each fails in its own way, or behaves like a file
// system without RENAME_NOREPLACE.
int rename_fails_with_io_error(const char*, const char*, unsigned int) {
  errno = EIO;
  return -1;
}
int rename_without_noreplace(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return ::rename(from, to);
}
ssize_t write_finds_disk_full(int, const void*, std::size_t) {
  errno = ENOSPC;
  return -1;
}
int link_fails_with_io_error(int, const char*) {
  errno = EIO;
  return -1;
}

struct SeamsRestored {
  ~SeamsRestored() {
    set_staged_rename_for_tests(nullptr);
    set_nameless_link_for_tests(nullptr);
    set_nameless_files_refused_for_tests(false);
    set_file_write_hook(nullptr);
  }
};

// The two ways a staged file is kept: unnamed, and under a hidden name of
// ours on a file system that refuses unnamed files.
enum class Kept { Unnamed, Named };
constexpr Kept kBothWays[] = {Kept::Unnamed, Kept::Named};
const char* name_of(Kept kept) { return kept == Kept::Unnamed ? "unnamed" : "named temporary"; }

TEST(StagedFile, HasNoNameWhileItGrows) {
  TempDir dir;
  auto file = StagedFile::create(dir / "report.txt");
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_TRUE(file->temporary_path().empty());
  ASSERT_TRUE(write_text(*file, "complete"));
  file->seal(1000000000, 0640);
  EXPECT_TRUE(testing::list_folder(dir.path()).empty());
  ASSERT_TRUE(file->publish(Placement::KeepExisting));
  EXPECT_EQ(testing::read_file(dir / "report.txt"), bytes_of("complete"));
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"report.txt"});
  struct stat st {};
  ASSERT_EQ(::stat((dir / "report.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // Dropped before publishing, it leaves nothing.
  { auto dropped = StagedFile::create(dir / "gone.txt"); }
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"report.txt"});
}

TEST(StagedFile, WithoutUnnamedFilesWritesBesideTheTargetUnderAHiddenNameOfOurs) {
  SeamsRestored restored;
  set_nameless_files_refused_for_tests(true);
  TempDir dir;
  auto file = StagedFile::create(dir / "report.txt");
  ASSERT_TRUE(file) << file.error().message();
  const std::string temporary = file->temporary_path();
  EXPECT_EQ(temporary.substr(0, dir.path().size() + 9), dir.path() + "/.report.");
  EXPECT_TRUE(temporary.ends_with(own_temporary_tag()));
  EXPECT_TRUE(is_staged_file_name(temporary.substr(dir.path().size() + 1)));
  ASSERT_TRUE(write_text(*file, "complete"));
  EXPECT_FALSE(testing::exists(dir / "report.txt"));  // nothing under the real name while it grows
  ASSERT_TRUE(file->publish(Placement::KeepExisting));
  EXPECT_EQ(testing::read_file(dir / "report.txt"), bytes_of("complete"));
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"report.txt"});

  // Two files of one name at once get temporaries of their own.
  auto first = StagedFile::create(dir / "twice");
  auto second = StagedFile::create(dir / "twice");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->temporary_path(), second->temporary_path());
}

TEST(StagedFile, ALongNameIsShortenedInTheTemporaryOnly) {
  // 254 bytes that end in a two-byte character, so the cut has to avoid it.
  std::string name(240, 'n');
  for (int i = 0; i < 7; ++i) name += "\xC3\xA9";
  for (Kept kept : kBothWays) {
    SCOPED_TRACE(name_of(kept));
    SeamsRestored restored;
    set_nameless_files_refused_for_tests(kept == Kept::Named);
    TempDir dir;
    testing::write_file(dir / name, std::string("old"));  // replacing takes a temporary name either way
    auto file = StagedFile::create(dir / name);
    ASSERT_TRUE(file) << file.error().message();
    if (kept == Kept::Named) {
      std::string temporary_name = file->temporary_path().substr(dir.path().size() + 1);
      EXPECT_LE(temporary_name.size(), 255u);
      EXPECT_TRUE(is_staged_file_name(temporary_name));
    }
    ASSERT_TRUE(write_text(*file, "x"));
    ASSERT_TRUE(file->publish(Placement::ReplaceExisting));
    EXPECT_EQ(testing::read_file(dir / name), bytes_of("x"));
    EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{name});
  }
}

// Every way a file can fail before or while it takes its name leaves the
// folder as it was: the old file whole, no temporary.
TEST(StagedFile, AFailureLeavesTheOldFileAndNoTemporary) {
  struct Case {
    const char* what;
    WriteHook write;
    StagedRenameFunction rename;
    NamelessLinkFunction link;
    Placement placement;
    bool dropped_unpublished;  // the caller gives up before publishing
    int error;                 // 0: the publish succeeds
  };
  const Case cases[] = {
      {"disk full while writing", &write_finds_disk_full, nullptr, nullptr, Placement::ReplaceExisting, true, 0},
      {"cancelled before publishing", nullptr, nullptr, nullptr, Placement::ReplaceExisting, true, 0},
      {"interrupted rename over the old file", nullptr, &rename_fails_with_io_error, nullptr,
       Placement::ReplaceExisting, false, EIO},
      {"interrupted link beside the old file", nullptr, nullptr, &link_fails_with_io_error,
       Placement::ReplaceExisting, false, EIO},
      {"interrupted naming of a new file", nullptr, &rename_fails_with_io_error, &link_fails_with_io_error,
       Placement::KeepExisting, false, EIO},
      {"never-overwrite meets a file that appeared", nullptr, nullptr, nullptr, Placement::KeepExisting, false,
       EEXIST},
      {"the same without RENAME_NOREPLACE", nullptr, &rename_without_noreplace, nullptr, Placement::KeepExisting,
       false, EEXIST},
  };
  for (Kept kept : kBothWays) {
    for (const auto& c : cases) {
      // A named temporary takes its name by a rename: no link to fail.
      if (kept == Kept::Named && c.link && !c.rename) continue;
      SCOPED_TRACE(fmt::format("{}, {}", name_of(kept), c.what));
      SeamsRestored restored;
      set_nameless_files_refused_for_tests(kept == Kept::Named);
      TempDir dir;
      const std::string target = dir / "data.bin";
      {
        auto file = StagedFile::create(target);
        ASSERT_TRUE(file);
        testing::write_file(target, std::string("old"));  // there before, or appeared meanwhile
        set_file_write_hook(c.write);
        set_staged_rename_for_tests(c.rename);
        set_nameless_link_for_tests(c.link);
        auto written = write_text(*file, "new and complete");
        EXPECT_EQ(written.has_value(), c.write == nullptr);
        if (!c.dropped_unpublished) {
          auto placed = file->publish(c.placement);
          ASSERT_FALSE(placed);
          EXPECT_EQ(placed.error().os_errno(), c.error) << placed.error().message();
        }
      }
      EXPECT_EQ(testing::read_file(target), bytes_of("old"));
      EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"data.bin"});
    }
  }
}

TEST(StagedFile, ReplacingSwapsTheOldFileForTheCompleteOne) {
  for (Kept kept : kBothWays) {
    for (StagedRenameFunction rename : {StagedRenameFunction(nullptr), &rename_without_noreplace}) {
      SCOPED_TRACE(name_of(kept));
      SeamsRestored restored;
      set_nameless_files_refused_for_tests(kept == Kept::Named);
      set_staged_rename_for_tests(rename);
      TempDir dir;
      const std::string target = dir / "data.bin";
      testing::write_file(target, std::string("old"));
      auto file = StagedFile::create(target);
      ASSERT_TRUE(file);
      ASSERT_TRUE(write_text(*file, "new"));
      ASSERT_EQ(::fchmod(file->fd(), 0640), 0);
      EXPECT_EQ(testing::read_file(target), bytes_of("old"));  // until the rename
      ASSERT_TRUE(file->publish(Placement::ReplaceExisting));
      EXPECT_EQ(testing::read_file(target), bytes_of("new"));
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u);
      EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"data.bin"});
    }
  }
}

TEST(StagedFile, WithoutNoReplaceANewNameIsTakenByALink) {
  SeamsRestored restored;
  set_nameless_files_refused_for_tests(true);
  set_staged_rename_for_tests(&rename_without_noreplace);
  TempDir dir;
  auto file = StagedFile::create(dir / "fresh");
  ASSERT_TRUE(file);
  ASSERT_TRUE(write_text(*file, "data"));
  ASSERT_TRUE(file->publish(Placement::KeepExisting));
  EXPECT_EQ(testing::read_file(dir / "fresh"), bytes_of("data"));
  EXPECT_EQ(testing::list_folder(dir.path()), std::vector<std::string>{"fresh"});
}

// A file refused its name because the name was taken takes another beside
// it, which leaves the file that stood there as it was.
TEST(StagedFile, ARefusedFileIsPublishedUnderAnotherName) {
  for (Kept kept : kBothWays) {
    SCOPED_TRACE(name_of(kept));
    SeamsRestored restored;
    set_nameless_files_refused_for_tests(kept == Kept::Named);
    TempDir dir;
    testing::write_file(dir / "a.txt", std::string("theirs"));
    auto file = StagedFile::create(dir / "a.txt");
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_text(*file, "ours"));
    file->seal(-1, 0644);
    auto refused = file->publish(Placement::KeepExisting);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().os_errno(), EEXIST);
    ASSERT_TRUE(file->publish_as(dir / "a (1).txt", Placement::KeepExisting));
    EXPECT_EQ(file->target(), dir / "a (1).txt");
    EXPECT_EQ(testing::read_file(dir / "a.txt"), bytes_of("theirs"));
    EXPECT_EQ(testing::read_file(dir / "a (1).txt"), bytes_of("ours"));
    EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"a (1).txt", "a.txt"}));
  }
}

// What a killed run left is named, never removed, and only where this run
// could have left such a file itself: a file of that form in a folder that
// holds unnamed files is nobody's leftover of ours (the user's, or planted).
TEST(LeftoverCheck, NamesLeftoversWithoutRemovingAnything) {
  TempDir dir;
  const pid_t dead = testing::dead_pid();
  const std::string leftover = fmt::format(".big.bin.0123abcd.quobra-{}.tmp", dead);
  testing::write_file(dir / leftover, std::string("61 MB of 500"));
  // Another extraction that still runs, one whose writer holds its lock
  // (seen from a host or namespace where its process id means nothing), and
  // names that only look alike.
  const std::string running = fmt::format(".other.bin.89abcdef.quobra-{}.tmp", ::getppid());
  testing::write_file(dir / running, std::string("growing"));
  const std::string locked = fmt::format(".far.bin.fedcba98.quobra-{}.tmp", dead);
  testing::write_file(dir / locked, std::string("written elsewhere"));
  FileHandle writer(::open((dir / locked).c_str(), O_WRONLY | O_CLOEXEC));
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(writer.get(), F_OFD_SETLK, &lock), 0);
  const std::vector<std::string> alike = {fmt::format("plain.quobra-{}.tmp", dead),
                                          fmt::format(".x.0123ABCD.quobra-{}.tmp", dead), "big.bin"};
  for (const auto& name : alike) testing::write_file(dir / name, std::string("not ours"));
  const std::vector<std::string> everything = testing::list_folder(dir.path());

  {
    LeftoverCheck check;
    EXPECT_TRUE(check.first_visit(dir.path()).empty());
  }
  {
    SeamsRestored restored;
    set_nameless_files_refused_for_tests(true);
    LeftoverCheck check;
    EXPECT_EQ(check.first_visit(dir.path()), std::vector<std::string>{dir / leftover});
    EXPECT_TRUE(check.first_visit(dir.path()).empty());  // once per folder

    // Another user's is named too (root can make one).
    TempDir other;
    const std::string theirs = other / leftover;
    testing::write_file(theirs, std::string("theirs"));
    if (::chown(theirs.c_str(), 4242, 4242) == 0) {
      EXPECT_EQ(check.first_visit(other.path()), std::vector<std::string>{theirs});
    }
  }
  EXPECT_EQ(testing::list_folder(dir.path()), everything);
  EXPECT_EQ(fmt::format(kLeftoverWarning, "./" + leftover),
            "'./" + leftover + "' is left over from an interrupted extraction: it is incomplete and can be deleted.");
}

// A named temporary carries its lock while it is open, and seal() lets it go.
TEST(StagedFile, ANamedTemporaryIsMarkedAsBeingWrittenUntilSealed) {
  SeamsRestored restored;
  set_nameless_files_refused_for_tests(true);
  TempDir dir;
  auto file = StagedFile::create(dir / "f");
  ASSERT_TRUE(file);
  FileHandle look(::open(file->temporary_path().c_str(), O_RDONLY | O_CLOEXEC));
  auto held = [&] {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(look.get(), F_OFD_GETLK, &lock), 0);
    return lock.l_type != F_UNLCK;
  };
  EXPECT_TRUE(held());
  file->seal(1000000000, 0);
  EXPECT_FALSE(held());
  struct stat st {};
  ASSERT_EQ(::stat(file->temporary_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 1000000000);
  EXPECT_EQ(st.st_mode & 07777, 0400u);
}

}  // namespace
}  // namespace quobra
