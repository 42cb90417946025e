// Placing a volume set in one step: stopped dead after any number of name
// changes, as a kill would stop it, the names show the old set whole, the
// new set whole, or nothing, and settling then leaves exactly one whole set
// and nothing of the placement's own. Files of somebody else's at the names
// are never taken without overwriting, and never removed by a settling.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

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
#include "util/progress_state.h"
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
  SetJournal journal{static_cast<std::uint32_t>(::getpid()),
                     "x.qob",
                     {{JournalRole::New, 1, 1, 1, staged_volume_name("x.qob", 7)}}};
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

JournalEntry entry_for(JournalRole role, std::uint32_t volume, const std::string& file, std::string name) {
  struct stat st {};
  EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
  return {role, volume, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), std::move(name)};
}

// Journals, checksum and all, that no placement of the set writes, planted
// beside an eight-volume archive a.qob, another archive c.qob and files of
// the user's in the folder and beside it. Settling, by a reader or a writer,
// touches none of them: every file keeps its bytes and its inode, the
// journal included; a reader is warned by the journal's name, a writer
// refused with it. One whose names are all the set's, at files none of them
// the one it recorded, is settled and moves nothing.
TEST(SetPlacement, AJournalNamingAnythingButItsOwnSetIsNotActedOn) {
  constexpr std::uint64_t kTag = 0x5f0c0000000000e1, kOtherTag = 0x5f0c0000000000e2;
  const auto staged = [](std::string_view name) { return staged_volume_name(name, kTag); };
  const auto aside = [](std::string_view name) { return aside_volume_name(name, kTag); };
  const std::uint32_t me = static_cast<std::uint32_t>(::getpid());
  struct Case {
    const char* name;
    const char* opened;   // the name the command is about
    const char* journal;  // the journal's stem
    std::function<SetJournal(const std::string& w)> make;
    bool acted_on = false;
    std::function<void(const std::string& w)> plant = nullptr;  // more files of somebody's
  };
  const auto old_set = [&](const std::string& w) {
    std::vector<JournalEntry> entries;
    for (std::uint32_t n = 1; n <= 8; ++n) {
      const std::string volume = volume_file_name(w + "a.qob", n);
      entries.push_back(entry_for(JournalRole::Replaced, n, volume, aside(path_last_component(volume))));
    }
    return entries;
  };
  // The old set put aside, and these new files.
  const auto over_old_set = [&](const std::string& w, std::vector<JournalEntry> news) {
    SetJournal journal{me, "a.qob", old_set(w)};
    journal.entries.insert(journal.entries.end(), news.begin(), news.end());
    return journal;
  };
  const auto plant_staged = [&](const std::string& w) {
    testing::write_file(w + staged("a.qob"), std::string("somebody's first"));
    testing::write_file(w + staged("a.q02"), std::string("somebody's third"));
  };
  const Case cases[] = {
      {"the user's file as the file replaced", "a.qob", "a",
       [&](const std::string& w) {
         return SetJournal{me, "a.qob",
                           {entry_for(JournalRole::New, 1, w + "a.qob", "a.qob"),
                            entry_for(JournalRole::Replaced, 1, w + "notes.txt", "notes.txt")}};
       }},
      {"the old set and no new one", "a.qob", "a",
       [&](const std::string& w) { return SetJournal{me, "a.qob", old_set(w)}; }},
      {"the user's file as the first name, another as the new file", "b.qob", "b",
       [&](const std::string& w) {
         return SetJournal{me, "notes.txt",
                           {entry_for(JournalRole::Replaced, 1, w + "notes.txt", aside("notes.txt")),
                            entry_for(JournalRole::New, 1, w + "other.txt", "other.txt")}};
       }},
      {"a name with a slash", "a.qob", "a",
       [&](const std::string& w) {
         return over_old_set(w, {entry_for(JournalRole::New, 1, w + "../beside/notes.txt", "../beside/notes.txt")});
       }},
      {"a first name of dots", "a.qob", "a",
       [&](const std::string& w) {
         return SetJournal{me, "..", {entry_for(JournalRole::New, 1, w + "other.txt", "other.txt")}};
       }},
      {"another stem's files", "a.qob", "a",
       [&](const std::string& w) {
         return SetJournal{me, "a.qob",
                           {entry_for(JournalRole::Replaced, 1, w + "a.qob", aside("a.qob")),
                            entry_for(JournalRole::New, 1, w + "c.qob", "c.qob"),
                            entry_for(JournalRole::New, 2, w + "c.q01", "c.q01")}};
       }},
      {"another stem's first name", "a.qob", "a",
       [&](const std::string& w) {
         return SetJournal{me, "c.qob",
                           {entry_for(JournalRole::Replaced, 1, w + "c.qob", aside("c.qob")),
                            entry_for(JournalRole::New, 1, w + "c.q01", "c.q01")}};
       }},
      {"a volume's name as the first name", "a.q01", "a",
       [&](const std::string& w) {
         testing::write_file(w + staged("a.q01"), std::string("somebody's"));
         return SetJournal{me, "a.q01",
                           {entry_for(JournalRole::Replaced, 1, w + "a.q01", aside("a.q01")),
                            entry_for(JournalRole::New, 1, w + staged("a.q01"), staged("a.q01"))}};
       }},
      {"a new set with a volume missing", "a.qob", "a",
       [&](const std::string& w) {
         return over_old_set(w, {entry_for(JournalRole::New, 1, w + staged("a.qob"), staged("a.qob")),
                                 entry_for(JournalRole::New, 3, w + staged("a.q02"), staged("a.q02"))});
       },
       false, plant_staged},
      {"a new volume named twice", "a.qob", "a",
       [&](const std::string& w) {
         return over_old_set(w, {entry_for(JournalRole::New, 1, w + staged("a.qob"), staged("a.qob")),
                                 entry_for(JournalRole::New, 1, w + staged("a.q02"), staged("a.qob"))});
       },
       false, plant_staged},
      {"a staged name of another placement's tag", "a.qob", "a",
       [&](const std::string& w) {
         const std::string other = staged_volume_name("a.q02", kOtherTag);
         testing::write_file(w + other, std::string("somebody's"));
         return over_old_set(w, {entry_for(JournalRole::New, 1, w + staged("a.qob"), staged("a.qob")),
                                 entry_for(JournalRole::New, 2, w + other, other)});
       },
       false, plant_staged},
      {"another process's temporary", "a.qob", "a",
       [&](const std::string& w) {
         const std::string other = "a.qob.quobra-" + std::to_string(me + 1) + ".tmp";
         testing::write_file(w + other, std::string("somebody's"));
         return over_old_set(w, {entry_for(JournalRole::New, 1, w + other, other)});
       }},
      {"the set's own names, none holding the file recorded", "a.qob", "a",
       [&](const std::string& w) {
         SetJournal journal = over_old_set(w, {entry_for(JournalRole::New, 1, w + staged("a.qob"), staged("a.qob"))});
         for (JournalEntry& entry : journal.entries) entry.inode += 1000000;
         return journal;
       },
       true, plant_staged},
  };
  for (const Case& c : cases) {
    for (const bool writing : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, {}", c.name, writing ? "a writer" : "a reader"));
      TempDir dir;
      ASSERT_EQ(::mkdir((dir / "work").c_str(), 0755), 0);
      ASSERT_EQ(::mkdir((dir / "beside").c_str(), 0755), 0);
      const std::string w = dir / "work/";
      plant_set(w + "a.qob", set_of("old", 8));
      plant_set(w + "c.qob", set_of("other", 2));
      testing::write_file(w + "notes.txt", std::string("the user's notes"));
      testing::write_file(w + "other.txt", std::string("another file"));
      testing::write_file(dir / "beside/notes.txt", std::string("notes beside"));
      if (c.plant) c.plant(w);
      const std::string journal = w + c.journal + ".quobra-journal";
      testing::write_file(journal, encode_set_journal(c.make(w)));
      const auto before = testing::files_held(dir.path());

      clear_warnings();
      const std::string opened = w + c.opened;
      if (writing) {
        auto settled = settle_before_writing(opened);
        EXPECT_EQ(settled.has_value(), c.acted_on);
        if (!settled) {
          EXPECT_NE(settled.error().message().find(journal), std::string::npos) << settled.error().message();
        }
      } else {
        settle_before_reading(opened);
      }
      const std::vector<std::string> warnings = warnings_snapshot();
      // A writer is refused with the journal's name instead.
      const std::string said = warnings.empty() ? "" : warnings[0];
      EXPECT_EQ(warnings.size(), writing && !c.acted_on ? 0u : 1u);
      auto expected = before;
      if (c.acted_on) {
        expected.erase(journal.substr(dir.path().size()));
        EXPECT_NE(said.find("stopped before it was done"), std::string::npos) << said;
      } else if (!writing) {
        EXPECT_NE(said.find("'" + journal + "'"), std::string::npos) << said;
        EXPECT_NE(said.find("it was left as it is."), std::string::npos) << said;
      }
      EXPECT_EQ(testing::files_held(dir.path()), expected);
    }
  }
}

// A link at the journal's name, symbolic or hard, is no journal a placement
// made, whatever it leads to: nothing is done, and the reader is told.
TEST(SetPlacement, AJournalThatIsALinkIsNotActedOn) {
  for (const bool symbolic : {true, false}) {
    SCOPED_TRACE(symbolic ? "symbolic link" : "hard link");
    TempDir dir;
    const std::string first = dir / "a.qob";
    plant_set(first, set_of("old", 3));
    // A journal that a placement of the set might have written: its first
    // file aside, the new one waiting.
    const std::string waiting = dir / staged_volume_name("a.qob", 1);
    testing::write_file(waiting, std::string("somebody's"));
    const SetJournal journal{static_cast<std::uint32_t>(::getpid()),
                             "a.qob",
                             {entry_for(JournalRole::Replaced, 1, first, aside_volume_name("a.qob", 1)),
                              entry_for(JournalRole::New, 1, waiting, staged_volume_name("a.qob", 1))}};
    testing::write_file(dir / "kept", encode_set_journal(journal));
    if (symbolic)
      ASSERT_EQ(::symlink("kept", set_journal_path(first).c_str()), 0);
    else
      ASSERT_EQ(::link((dir / "kept").c_str(), set_journal_path(first).c_str()), 0);
    const auto before = testing::files_held(dir.path());
    clear_warnings();
    settle_before_reading(first);
    EXPECT_EQ(testing::files_held(dir.path()), before);
    const std::vector<std::string> warnings = warnings_snapshot();
    EXPECT_EQ(warnings.size(), 1u);
    const std::string said = warnings.empty() ? "" : warnings[0];
    EXPECT_NE(said.find("'" + set_journal_path(first) + "'"), std::string::npos) << said;
  }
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

// The names a placement gives are the only ones a journal may hold: those
// of every form a writer uses are taken, as seen from any name of the set;
// any other name, tag or volume is refused.
TEST(SetJournal, NamesOnlyItsOwnSet) {
  constexpr std::uint64_t kTag = 0xfeed;
  const auto staged = [](std::string_view name) { return staged_volume_name(name, kTag); };
  const auto aside = [](std::string_view name) { return aside_volume_name(name, kTag); };
  const std::string tmp = ".quobra-4711.tmp";  // the writer's temporary tag
  const auto N = JournalRole::New, R = JournalRole::Replaced;
  // Volumes counted up in each role, in the order given.
  auto journal = [](std::string first, std::vector<std::pair<JournalRole, std::string>> names) {
    SetJournal made{4711, std::move(first), {}};
    std::uint32_t next[3] = {0, 1, 1};
    for (auto& [role, name] : names)
      made.entries.push_back({role, next[static_cast<int>(role)]++, 1, 1, std::move(name)});
    return made;
  };
  struct Case {
    const char* name;
    SetJournal journal;
    const char* opened;
    bool taken;
  };
  const Case cases[] = {
      {"nameless files staged over an old set",
       journal("x.qob", {{N, staged("x.qob")}, {N, staged("x.q01")}, {R, aside("x.qob")}, {R, aside("x.q01")},
                         {R, aside("x.q02")}}),
       "x.qob", true},
      {"seen from a later volume", journal("x.qob", {{N, staged("x.qob")}}), "x.q07", true},
      {"seen from the self-extractor's name", journal("x.qob", {{N, staged("x.qob")}}), "x.run", true},
      {"named temporaries", journal("x.qob", {{N, "x.qob" + tmp}, {N, "x.q01" + tmp}}), "x.qob", true},
      {"a named temporary beside a taken name", journal("x.qob", {{N, "x.qob.quobra-4711-2.tmp"}}), "x.qob", true},
      {"a self-extractor built under its temporary name", journal("x.run", {{N, "x.run.sfx" + tmp}, {N, "x.q01" + tmp}}),
       "x.qob", true},
      {"an archive of another extension, opened by its name", journal("x.dat", {{N, staged("x.dat")}}), "x.dat", true},
      {"an archive of another extension, opened by another", journal("x.dat", {{N, staged("x.dat")}}), "x.qob", false},
      {"a first name of another stem", journal("y.qob", {{N, staged("y.qob")}}), "x.qob", false},
      {"a later volume's name as the first", journal("x.q07", {{N, staged("x.q07")}}), "x.q07", false},
      {"the file of another volume", journal("x.qob", {{N, staged("x.q01")}}), "x.qob", false},
      {"a name of another stem", journal("x.qob", {{N, staged("x.qob")}, {R, aside("y.qob")}}), "x.qob", false},
      {"plain names", journal("x.qob", {{N, "x.qob"}, {R, "notes.txt"}}), "x.qob", false},
      {"a staged name put aside", journal("x.qob", {{N, staged("x.qob")}, {R, staged("x.qob")}}), "x.qob", false},
      {"two tags", journal("x.qob", {{N, staged("x.qob")}, {R, aside_volume_name("x.qob", kTag + 1)}}), "x.qob", false},
      {"a tag in capitals", journal("x.qob", {{N, "x.qob.quobra-000000000000FEED.new"}}), "x.qob", false},
      {"a short tag", journal("x.qob", {{N, "x.qob.quobra-feed.new"}}), "x.qob", false},
      {"another process's temporary", journal("x.qob", {{N, "x.qob.quobra-4712.tmp"}}), "x.qob", false},
      {"another process's temporary beside a taken name", journal("x.qob", {{N, "x.qob.quobra-4712-2.tmp"}}), "x.qob",
       false},
      {"a later volume as the self-extractor being built",
       journal("x.run", {{N, "x.run" + tmp}, {N, "x.q01.sfx" + tmp}}), "x.run", false},
      {"no new set", journal("x.qob", {{R, aside("x.qob")}}), "x.qob", false},
  };
  for (const Case& c : cases) EXPECT_EQ(journal_names_only_its_set(c.journal, c.opened), c.taken) << c.name;
  // The new set's volumes run from 1 to its last, each once; a file
  // replaced, of any volume, is there once.
  SetJournal set = journal("x.qob", {{N, staged("x.qob")}, {N, staged("x.q01")}, {R, aside("x.q04")}});
  set.entries[2].volume = 5;
  EXPECT_TRUE(journal_names_only_its_set(set, "x.qob"));
  SetJournal gap = set;
  gap.entries[1] = {N, 3, 1, 1, staged("x.q02")};
  EXPECT_FALSE(journal_names_only_its_set(gap, "x.qob"));
  SetJournal twice = set;
  twice.entries.push_back(twice.entries[2]);
  EXPECT_FALSE(journal_names_only_its_set(twice, "x.qob"));
}

}  // namespace
}  // namespace quobra
