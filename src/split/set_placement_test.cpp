// Placing a volume set in one step: stopped dead after any number of name
// changes, as a kill would stop it, the names show the old set whole, the
// new set whole, or nothing, and settling then leaves exactly one whole set
// and nothing of the placement's own. Files of somebody else's at the names
// are never taken without overwriting, and never removed by a settling.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "qob_format/archive_format.h"
#include "split/set_journal.h"
#include "split/set_placement.h"
#include "split/volume_format.h"
#include "util/exclusive_rename.h"
#include "util/file_io.h"
#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

// What a first volume starts with: the archive signature and a header that
// says whether the archive is split, then the marker.
Bytes archive_like(bool split, const std::string& marker) {
  Bytes b(kArchiveSignature.begin(), kArchiveSignature.end());
  b.push_back(kFormatVersion);
  b.push_back(split ? kFlagVolumeSize : 0);
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), marker.begin(), marker.end());
  return b;
}

// A set as a writer makes it: every volume but the last as long as the
// first, the last shorter.
std::vector<Bytes> set_of(const std::string& which, std::size_t count) {
  std::vector<Bytes> set;
  for (std::size_t n = 1; n <= count; ++n) {
    const std::string marker = fmt::format("{} volume {}", which, n);
    set.push_back(n == 1 ? archive_like(count > 1, marker) : testing::bytes_of(marker));
    if (n > 1 && n < count) set.back().resize(set.front().size(), '.');
  }
  return set;
}

void plant_set(const std::string& first, const std::vector<Bytes>& set) {
  for (std::size_t n = 1; n <= set.size(); ++n)
    testing::write_file(volume_file_name(first, static_cast<std::uint32_t>(n)), set[n - 1]);
}

// The files under the set's names: the first, then every volume name while
// one is there.
std::vector<Bytes> set_at(const std::string& first) {
  std::vector<Bytes> found;
  for (std::uint32_t n = 1; testing::exists(volume_file_name(first, n)); ++n)
    found.push_back(testing::read_file(volume_file_name(first, n)));
  return found;
}

std::vector<std::string> names_of(const std::string& first, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t n = 1; n <= count; ++n)
    names.emplace_back(path_last_component(volume_file_name(first, static_cast<std::uint32_t>(n))));
  std::sort(names.begin(), names.end());
  return names;
}

// The new set's files as a writer holds them when it places them.
struct NewFiles {
  std::vector<FileHandle> handles;
  std::vector<NewSetFile> files;
};

NewFiles make_new_files(const std::string& first, const std::vector<Bytes>& set, bool named) {
  NewFiles made;
  for (std::size_t n = 1; n <= set.size(); ++n) {
    if (named) {
      const std::string temp = volume_file_name(first, static_cast<std::uint32_t>(n)) + own_temporary_tag();
      testing::write_file(temp, set[n - 1]);
      made.files.push_back({-1, temp});
      continue;
    }
    auto file = create_nameless_file(std::string(path_parent_folder(first)));
    EXPECT_TRUE(file);
    EXPECT_TRUE(FdWriter(file->get()).write_all(set[n - 1]));
    made.files.push_back({file->get(), {}});
    made.handles.push_back(std::move(*file));
  }
  return made;
}

struct StopSeam {
  explicit StopSeam(int steps) { stop_placements_after_for_tests(steps); }
  ~StopSeam() { stop_placements_after_for_tests(-1); }
};

// A file system without the exclusive rename: moves are a link and a removal.
int rename_without_noreplace(const char* from, const char* to, unsigned int flags) {
  if (flags != 0) {
    errno = EINVAL;
    return -1;
  }
  return ::rename(from, to);
}

struct NoExclusiveRename {
  explicit NoExclusiveRename(bool on) {
    if (on) set_rename_function_for_tests(&rename_without_noreplace);
  }
  ~NoExclusiveRename() { set_rename_function_for_tests(nullptr); }
};

// A folder that holds no nameless files: the journal is made at its name.
struct NoNamelessFiles {
  explicit NoNamelessFiles(bool on) { set_nameless_files_refused_for_tests(on); }
  ~NoNamelessFiles() { set_nameless_files_refused_for_tests(false); }
};

TEST(SetPlacement, StoppedAfterAnyStepLeavesOneWholeSetOnceSettled) {
  struct Case {
    const char* name;
    std::size_t old_count;  // 0: nothing at the names
    std::size_t new_count;
    SetNaming naming;
  };
  const Case cases[] = {
      {"five volumes overwritten by three", 5, 3, SetNaming::Overwrite},
      {"three volumes rewritten into five", 3, 5, SetNaming::ReplaceRead},
      {"a new set of four", 0, 4, SetNaming::Claim},
      {"one file replaced by one file", 1, 1, SetNaming::Overwrite},
      {"a split set rewritten into one file", 3, 1, SetNaming::ReplaceRead},
  };
  for (const Case& c : cases) {
    for (int mode = 0; mode < 3; ++mode) {
      const bool named = mode == 1;
      NoExclusiveRename linking(mode == 2);
      NoNamelessFiles refused(named);
      SCOPED_TRACE(fmt::format("{}, {}", c.name,
                               mode == 0 ? "nameless files" : mode == 1 ? "named temporaries" : "no exclusive rename"));
      const std::vector<Bytes> old_set = set_of("old", c.old_count), new_set = set_of("new", c.new_count);
      bool completed_seen = false, undone_seen = false;
      for (int steps = 0;; ++steps) {
        SCOPED_TRACE(fmt::format("stopped after {} steps", steps));
        ASSERT_LT(steps, 100);
        TempDir dir;
        const std::string first = dir / "x.qob";
        plant_set(first, old_set);
        IoResult<void> placed;
        {
          NewFiles made = make_new_files(first, new_set, named);
          StopSeam stop(steps);
          placed = place_volume_set(first, made.files, c.naming);
        }
        if (placed) {
          EXPECT_EQ(set_at(first), new_set);
          EXPECT_EQ(testing::list_folder(dir.path()), names_of(first, c.new_count));
          break;
        }
        ASSERT_EQ(placed.error().message(), "stopped for tests");
        // At the instant of the stop: the old set, the new set, or nothing.
        const std::vector<Bytes> shown = set_at(first);
        EXPECT_TRUE(shown.empty() || shown == old_set || shown == new_set) << shown.size() << " files";
        ASSERT_TRUE(testing::exists(set_journal_path(first)));

        const PlacementSettling settled = settle_interrupted_placement(dir / "x.q01");
        ASSERT_TRUE(settled.outcome == SettledPlacement::Completed || settled.outcome == SettledPlacement::Undone);
        ASSERT_EQ(settled.notes.size(), 1u);
        const bool completed = settled.outcome == SettledPlacement::Completed;
        (completed ? completed_seen : undone_seen) = true;
        // Once every new file has a name the set is completed, never lost.
        if (named) EXPECT_TRUE(completed);
        EXPECT_EQ(set_at(first), completed ? new_set : old_set);
        EXPECT_EQ(testing::list_folder(dir.path()), names_of(first, completed ? c.new_count : c.old_count));
        EXPECT_NE(settled.notes[0].find("'" + first + "'"), std::string::npos) << settled.notes[0];
        EXPECT_EQ(settle_interrupted_placement(first).outcome, SettledPlacement::None);
      }
      EXPECT_TRUE(completed_seen);
      if (!named) EXPECT_TRUE(undone_seen);
    }
  }
}

// A reader of a set named through a symbolic link settles the placement
// that was journaled beside the file the link leads to, where a writer
// through the same link placed it.
TEST(SetPlacement, AReaderThroughALinkSettlesTheJournalWhereTheLinkLeads) {
  const std::vector<Bytes> old_set = set_of("old", 3), new_set = set_of("new", 4);
  int stopped = 0;
  for (int steps = 0;; ++steps) {
    SCOPED_TRACE(fmt::format("stopped after {} steps", steps));
    ASSERT_LT(steps, 100);
    TempDir dir;
    ASSERT_EQ(::mkdir((dir / "store").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "links").c_str(), 0755), 0);
    const std::string first = dir / "store/x.qob";
    ASSERT_EQ(::symlink("../store/x.qob", (dir / "links/y.qob").c_str()), 0);
    plant_set(first, old_set);
    IoResult<void> placed;
    {
      NewFiles made = make_new_files(first, new_set, false);
      StopSeam stop(steps);
      placed = place_volume_set(first, made.files, SetNaming::ReplaceRead);
    }
    if (placed) break;
    ++stopped;
    ASSERT_TRUE(testing::exists(set_journal_path(first)));
    settle_before_reading(dir / "links/y.qob");
    EXPECT_FALSE(testing::exists(set_journal_path(first)));
    const std::vector<Bytes> shown = set_at(first);
    EXPECT_TRUE(shown == old_set || shown == new_set) << shown.size() << " files";
    EXPECT_EQ(testing::list_folder(dir / "links"), std::vector<std::string>{"y.qob"});
  }
  EXPECT_GT(stopped, 1);
}

// Stopped between the link and the removal that stand for a move where the
// file system has no exclusive rename: the file under both names is still
// one file, and settling leaves it under one: the old first file half put
// aside, and the new last volume half placed.
TEST(SetPlacement, AMoveStoppedBetweenItsLinkAndRemovalIsSettled) {
  for (bool placing : {false, true}) {
    SCOPED_TRACE(placing ? "placing the new last volume" : "putting the old first file aside");
    TempDir dir;
    const std::string first = dir / "x.qob";
    const std::vector<Bytes> old_set = set_of("old", 3), new_set = set_of("new", 3);
    plant_set(first, old_set);
    {
      NewFiles made = make_new_files(first, new_set, false);
      StopSeam stop(placing ? 3 + 3 + 1 : 3 + 1);  // staged, then one or four moves
      ASSERT_FALSE(place_volume_set(first, made.files, SetNaming::Overwrite));
    }
    std::string tag;
    for (const std::string& name : testing::list_folder(dir.path()))
      if (name.starts_with("x.qob.quobra-") && name.ends_with(".old")) tag = name.substr(13, 16);
    ASSERT_EQ(tag.size(), 16u);
    if (placing) {
      ASSERT_EQ(::link((dir / "x.q02").c_str(), (dir / ("x.q02.quobra-" + tag + ".new")).c_str()), 0);
    } else {
      ASSERT_EQ(::link((dir / ("x.qob.quobra-" + tag + ".old")).c_str(), first.c_str()), 0);
    }
    const PlacementSettling settled = settle_interrupted_placement(first);
    ASSERT_EQ(settled.outcome, SettledPlacement::Completed);
    EXPECT_EQ(set_at(first), new_set);
    EXPECT_EQ(testing::list_folder(dir.path()), names_of(first, 3));
  }
}

// A name another program took while the placement was stopped: settling
// never moves or removes that file, and says what it kept aside.
TEST(SetPlacement, SettlingLeavesAFileThatTookANameMeanwhile) {
  TempDir dir;
  const std::string first = dir / "x.qob";
  const std::vector<Bytes> old_set = set_of("old", 3), new_set = set_of("new", 3);
  plant_set(first, old_set);
  {
    NewFiles made = make_new_files(first, new_set, false);
    StopSeam stop(3 + 3);  // staged and put aside, no new name given yet
    ASSERT_FALSE(place_volume_set(first, made.files, SetNaming::Overwrite));
  }
  ASSERT_FALSE(testing::exists(first));
  testing::write_file(first, std::string("somebody's"));
  const PlacementSettling settled = settle_interrupted_placement(first);
  EXPECT_EQ(settled.outcome, SettledPlacement::Undone);
  EXPECT_EQ(testing::read_text(first), "somebody's");
  EXPECT_EQ(testing::read_file(dir / "x.q01"), old_set[1]);
  ASSERT_EQ(settled.notes.size(), 2u);
  // The earlier first file stays under its aside name, and is named.
  std::vector<std::string> names = testing::list_folder(dir.path());
  ASSERT_EQ(names.size(), 4u);
  const std::string aside = dir / names[3];
  EXPECT_TRUE(names[3].starts_with("x.qob.quobra-") && names[3].ends_with(".old")) << names[3];
  EXPECT_EQ(testing::read_file(aside), old_set[0]);
  EXPECT_NE(settled.notes[1].find(aside), std::string::npos) << settled.notes[1];
}

// Without overwriting, a file at any name the new set needs is somebody's:
// the placement is refused with that name before anything moves.
TEST(SetPlacement, AFileAtAVolumeNameIsTakenOnlyWhenOverwriting) {
  struct Case {
    SetNaming naming;
    bool archive_there;  // x.qob holds a one-file archive
    bool refused;
  };
  const Case cases[] = {
      {SetNaming::Claim, false, true},
      {SetNaming::ReplaceRead, true, true},
      {SetNaming::Overwrite, false, false},
      {SetNaming::Overwrite, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("naming {}, archive there {}", static_cast<int>(c.naming), c.archive_there));
    TempDir dir;
    const std::string first = dir / "x.qob";
    if (c.archive_there) testing::write_file(first, archive_like(false, "one file"));
    for (const char* mine : {"x.q01", "x.q02", "x.q03"}) testing::write_file(dir / mine, std::string("mine"));
    const std::vector<std::string> before = testing::list_folder(dir.path());
    const std::vector<Bytes> new_set = set_of("new", 3);
    NewFiles made = make_new_files(first, new_set, false);
    std::string taken;
    auto placed = place_volume_set(first, made.files, c.naming, &taken);
    if (c.refused) {
      ASSERT_FALSE(placed);
      EXPECT_EQ(placed.error().os_errno(), EEXIST);
      EXPECT_EQ(taken, dir / "x.q01");
      EXPECT_EQ(testing::list_folder(dir.path()), before);
      EXPECT_EQ(testing::read_text(dir / "x.q02"), "mine");
      continue;
    }
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ(set_at(first).size(), 4u);  // the new three, then x.q03 which it did not need
    EXPECT_EQ(testing::read_file(dir / "x.q02"), new_set[2]);
    EXPECT_EQ(testing::read_text(dir / "x.q03"), "mine");
    EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"x.q01", "x.q02", "x.q03", "x.qob"}));
  }
}

// The old set's volumes are those its reader follows: a file past a gap, or
// right after its last (short) volume, is somebody's. Rewriting, such a file
// at a name the new set needs refuses; past the new set it stays.
TEST(SetPlacement, AFileAfterTheOldSetsLastVolumeIsNotItsOwn) {
  struct Case {
    const char* name;
    std::size_t new_count;
    bool refused;
  };
  const Case cases[] = {{"past the new set", 2, false}, {"at a name the new set needs", 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string first = dir / "x.qob";
    plant_set(first, set_of("old", 3));
    testing::write_file(dir / "x.q03", std::string("mine, after the last volume"));
    testing::write_file(dir / "x.q05", std::string("mine, past a gap"));
    NewFiles made = make_new_files(first, set_of("new", c.new_count), false);
    std::string taken;
    auto placed = place_volume_set(first, made.files, SetNaming::ReplaceRead, &taken);
    EXPECT_EQ(testing::read_text(dir / "x.q03"), "mine, after the last volume");
    EXPECT_EQ(testing::read_text(dir / "x.q05"), "mine, past a gap");
    if (c.refused) {
      ASSERT_FALSE(placed);
      EXPECT_EQ(taken, dir / "x.q03");
      EXPECT_EQ(set_at(first).size(), 4u);  // the old three and the file after them
      continue;
    }
    ASSERT_TRUE(placed) << placed.error().message();
    EXPECT_EQ(testing::read_file(first), set_of("new", 2)[0]);
    EXPECT_EQ(testing::list_folder(dir.path()), (std::vector<std::string>{"x.q01", "x.q03", "x.q05", "x.qob"}));
  }
}

// The journal's name holding something that is not a journal of ours, or a
// journal whose placement still runs: nothing is touched.
TEST(SetPlacement, AForeignOrLiveJournalIsLeftAlone) {
  TempDir dir;
  const std::string first = dir / "x.qob";
  const std::vector<Bytes> old_set = set_of("old", 2);
  plant_set(first, old_set);
  testing::write_file(set_journal_path(first), std::string("notes of somebody's"));
  EXPECT_EQ(settle_interrupted_placement(first).outcome, SettledPlacement::Foreign);
  EXPECT_EQ(testing::read_text(set_journal_path(first)), "notes of somebody's");
  const std::vector<Bytes> new_set = set_of("new", 2);
  NewFiles made = make_new_files(first, new_set, false);
  auto placed = place_volume_set(first, made.files, SetNaming::Overwrite);
  ASSERT_FALSE(placed);
  EXPECT_NE(placed.error().message().find("x.quobra-journal"), std::string::npos) << placed.error().message();
  EXPECT_EQ(set_at(first), old_set);
  ::unlink(set_journal_path(first).c_str());

  // A journal locked by a placement that runs: busy, and left as it is.
  SetJournal journal{static_cast<std::uint32_t>(::getpid()), "x.qob", {}};
  testing::write_file(set_journal_path(first), encode_set_journal(journal));
  const int fd = ::open(set_journal_path(first).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  FileHandle held(fd);
  mark_as_being_written(fd);
  EXPECT_EQ(settle_interrupted_placement(first).outcome, SettledPlacement::Busy);
  EXPECT_TRUE(testing::exists(set_journal_path(first)));
  held.reset();
  EXPECT_NE(settle_interrupted_placement(first).outcome, SettledPlacement::Busy);
  EXPECT_FALSE(testing::exists(set_journal_path(first)));
  EXPECT_EQ(set_at(first), old_set);
}

TEST(SetJournal, ReadsBackWhatWasWrittenAndRefusesAnythingElse) {
  const SetJournal journal{4711,
                           "backup.qob",
                           {{JournalRole::New, 1, 2049, 77, "backup.qob.quobra-00000000000000ff.new"},
                            {JournalRole::Replaced, 2, 2049, 78, "backup.q01.quobra-00000000000000ff.old"}}};
  const Bytes bytes = encode_set_journal(journal);
  EXPECT_EQ(decode_set_journal(bytes), journal);
  for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    EXPECT_FALSE(decode_set_journal(std::span(bytes).first(cut))) << cut;
  Bytes longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(decode_set_journal(longer));
  for (const char* bad : {"", ".", "..", "a/b"}) {
    SetJournal named = journal;
    named.entries[0].name = bad;
    EXPECT_FALSE(decode_set_journal(encode_set_journal(named))) << bad;
  }
  SetJournal volume = journal;
  volume.entries[1].volume = 0;
  EXPECT_FALSE(decode_set_journal(encode_set_journal(volume)));
  EXPECT_TRUE(is_unwritten_set_journal({}));
  EXPECT_TRUE(is_unwritten_set_journal(std::span(bytes).first(5)));
  EXPECT_FALSE(is_unwritten_set_journal(bytes));
}

}  // namespace
}  // namespace quobra
