// Volumes and self-extracting output through the quobra program itself: a set
// written with -v64k is read by every reading command from its first volume,
// a missing or cut middle volume is reported, -sfx puts the extractor found
// beside quobra in front of the archive, and an add never takes over the
// volume names of another archive of the same stem.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fmt/format.h>

#include "split/set_journal.h"
#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "util/child_process_for_tests.h"
#include "util/open_files_for_tests.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using testing::has_ended;
using testing::ProgramRun;
using testing::size_of;
using testing::TempDir;
using Bytes = std::vector<std::uint8_t>;

const std::string kQuobra = std::string(QUOBRA_BINARY_DIR) + "/bin/quobra";

// Runs a program in cwd with a home of its own, which holds its output too.
testing::ProgramPlace place_in(const std::string& cwd, const std::string& home) {
  return {cwd, home, home + "/.run"};
}

std::vector<std::string> temp_leftovers(const std::string& folder) {
  std::vector<std::string> found;
  for (const auto& name : testing::list_folder(folder))
    if (name.ends_with(".tmp")) found.push_back(name);
  return found;
}

// Commands that another part of the program brings; until it is there they
// answer that they are not available, and the checks that need them are left
// out.
bool not_built_yet(const ProgramRun& run) { return run.err.find("not available yet") != std::string::npos; }

// A work folder with an input tree and a home of its own.
class VolumeCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ::mkdir(home().c_str(), 0700);
    ::mkdir((work() + "/data").c_str(), 0755);
    ::mkdir((work() + "/data/sub").c_str(), 0755);
  }
  std::string home() const { return dir_ / "home"; }
  std::string work() const { return dir_.path(); }
  std::string at(const std::string& name) const { return dir_ / name; }
  ProgramRun quobra(const std::vector<std::string>& args) const { return run(kQuobra, args); }
  ProgramRun run(const std::string& program, const std::vector<std::string>& args) const {
    return testing::run_program(program, args, place_in(work(), home()));
  }
  void put(const std::string& name, const Bytes& bytes) const { testing::write_file(at(name), bytes); }

  TempDir dir_;
};

TEST_F(VolumeCommands, SplitSetIsReadByEveryCommandFromItsFirstVolume) {
  // Stored, so that the set's length is known: over 6.5 MB reaches x.100.
  const Bytes big = testing::noise_bytes(6700000, 1), small = testing::noise_bytes(1000, 2);
  put("data/big.bin", big);
  put("data/sub/small.bin", small);
  ProgramRun add = quobra({"a", "-v64k", "-m0", "x.qob", "data"});
  ASSERT_EQ(add.status, 0) << add.err;

  std::uint32_t volumes = 1;
  while (size_of(volume_file_name(at("x.qob"), volumes + 1)) > 0) ++volumes;
  ASSERT_GE(volumes, 102u);
  EXPECT_TRUE(testing::exists(at("x.q99")));
  EXPECT_TRUE(testing::exists(at("x.100")));
  std::uint64_t total = 0;
  for (std::uint32_t n = 1; n <= volumes; ++n) {
    std::uint64_t size = size_of(volume_file_name(at("x.qob"), n));
    total += size;
    if (n < volumes) {
      EXPECT_EQ(size, 65536u) << "volume " << n;
    }
  }
  EXPECT_GT(total, big.size() + small.size());
  EXPECT_FALSE(testing::exists(volume_file_name(at("x.qob"), volumes + 1)));
  EXPECT_NE(add.out.find(fmt::format("The archive is split into {} files of 65.5 KB.", volumes)), std::string::npos)
      << add.out;
  EXPECT_TRUE(temp_leftovers(work()).empty());

  // coreutils split, cutting the joined volumes into pieces of 65,536 bytes,
  // gives back the very same files.
  ::mkdir(at("oracle").c_str(), 0755);
  Bytes joined;
  for (std::uint32_t n = 1; n <= volumes; ++n) {
    Bytes part = testing::read_file(volume_file_name(at("x.qob"), n));
    joined.insert(joined.end(), part.begin(), part.end());
  }
  put("oracle/joined", joined);
  ProgramRun cut = testing::run_program("/usr/bin/split", {"-b", "65536", "-d", "-a", "3", "joined", "piece."},
                                        place_in(at("oracle"), home()));
  ASSERT_EQ(cut.status, 0) << cut.err;
  for (std::uint32_t n = 1; n <= volumes; ++n)
    ASSERT_EQ(testing::read_file(at(fmt::format("oracle/piece.{:03}", n - 1))),
              testing::read_file(volume_file_name(at("x.qob"), n)))
        << "volume " << n;
  EXPECT_FALSE(testing::exists(at(fmt::format("oracle/piece.{:03}", volumes))));

  ProgramRun test = quobra({"t", "x.qob"});
  EXPECT_EQ(test.status, 0) << test.err;
  ProgramRun with_paths = quobra({"x", "x.qob", "-d", "out"});
  ASSERT_EQ(with_paths.status, 0) << with_paths.err;
  EXPECT_EQ(testing::read_file(at("out/data/big.bin")), big);
  EXPECT_EQ(testing::read_file(at("out/data/sub/small.bin")), small);
  ProgramRun flat = quobra({"e", "x.qob", "flat/"});
  ASSERT_EQ(flat.status, 0) << flat.err;
  EXPECT_EQ(testing::read_file(at("flat/small.bin")), small);
  for (const char* listing : {"l", "v", "lb"}) {
    ProgramRun listed = quobra({listing, "x.qob"});
    if (not_built_yet(listed)) continue;
    EXPECT_EQ(listed.status, 0) << listing << ": " << listed.err;
    EXPECT_NE(listed.out.find("small.bin"), std::string::npos) << listing;
  }
  ProgramRun printed = quobra({"p", "x.qob", "data/sub/small.bin"});
  if (!not_built_yet(printed)) {
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.out, std::string(small.begin(), small.end()));
  }
  // Deleting rewrites the set in volumes of the same size.
  ProgramRun deleted = quobra({"d", "x.qob", "data/sub/small.bin"});
  if (!not_built_yet(deleted)) {
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(size_of(at("x.qob")), 65536u);
    EXPECT_EQ(size_of(at("x.q99")), 65536u);
    EXPECT_TRUE(temp_leftovers(work()).empty());
    EXPECT_EQ(quobra({"t", "x.qob"}).status, 0);
  }
}

TEST_F(VolumeCommands, MissingOrCutMiddleVolumeIsReported) {
  put("data/a.bin", testing::noise_bytes(600000, 3));
  ASSERT_EQ(quobra({"a", "-v64k", "-m0", "x.qob", "data"}).status, 0);
  ASSERT_EQ(size_of(at("x.q05")), 65536u);

  ASSERT_EQ(::rename(at("x.q05").c_str(), at("moved").c_str()), 0);
  ProgramRun missing = quobra({"t", "x.qob"});
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find("The archive continues in 'x.q05', which is missing."), std::string::npos) << missing.err;
  ProgramRun missing_x = quobra({"x", "x.qob", "-d", "out"});
  EXPECT_NE(missing_x.status, 0);
  EXPECT_NE(missing_x.err.find("The archive continues in 'x.q05', which is missing."), std::string::npos);

  // A cut volume ends the stream early; the reader does not skip to x.q06.
  ASSERT_EQ(::rename(at("moved").c_str(), at("x.q05").c_str()), 0);
  ASSERT_EQ(::truncate(at("x.q05").c_str(), 30000), 0);
  ProgramRun cut = quobra({"t", "x.qob"});
  EXPECT_EQ(cut.status, 3) << cut.err;
  EXPECT_NE(cut.err.find("ERROR: "), std::string::npos);
}

TEST_F(VolumeCommands, ArchiveOfExactlyTwoVolumesEndsWithAnEmptyThird) {
  // The stored archive's overhead is found with a first try (its header also
  // carries a volume size), then the file is sized so that the archive is
  // exactly 131,072 bytes.
  put("data/f", testing::noise_bytes(100000, 4));
  ASSERT_EQ(quobra({"a", "-m0", "-v1g", "probe.qob", "data/f"}).status, 0);
  const std::uint64_t overhead = size_of(at("probe.qob")) - 100000;
  put("data/f", testing::noise_bytes(131072 - overhead, 5));
  ProgramRun add = quobra({"a", "-m0", "-v64k", "x.qob", "data/f"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_EQ(size_of(at("x.qob")), 65536u);
  EXPECT_EQ(size_of(at("x.q01")), 65536u);
  ASSERT_TRUE(testing::exists(at("x.q02")));
  EXPECT_EQ(size_of(at("x.q02")), 0u);
  EXPECT_EQ(quobra({"t", "x.qob"}).status, 0);

  ASSERT_EQ(::unlink(at("x.q02").c_str()), 0);
  ProgramRun broken = quobra({"t", "x.qob"});
  EXPECT_NE(broken.status, 0);
  EXPECT_NE(broken.err.find("The archive continues in 'x.q02', which is missing."), std::string::npos) << broken.err;
}

TEST_F(VolumeCommands, ShorterSetReplacesALongerOneWholly) {
  put("data/a.bin", testing::noise_bytes(400000, 6));
  ASSERT_EQ(quobra({"a", "-v64k", "-m0", "x.qob", "data"}).status, 0);
  ASSERT_TRUE(testing::exists(at("x.q06")));
  put("data/a.bin", testing::noise_bytes(150000, 7));
  ASSERT_EQ(quobra({"a", "-v64k", "-m0", "-o+", "x.qob", "data"}).status, 0);
  EXPECT_TRUE(testing::exists(at("x.q02")));
  EXPECT_FALSE(testing::exists(at("x.q03")));
  EXPECT_FALSE(testing::exists(at("x.q06")));
  EXPECT_EQ(quobra({"t", "x.qob"}).status, 0);
}

// The temporary names beside an archive can be guessed (the old plain ".tmp"
// ones, and those of a process that has ended, which the add looks at); a
// link planted at one is never followed, and the file it points to is never
// written.
TEST_F(VolumeCommands, LinksPlantedAtTemporaryNamesAreNotFollowed) {
  put("data/a.bin", testing::noise_bytes(200000, 21));
  put("victim", testing::noise_bytes(100, 22));
  const Bytes victim = testing::read_file(at("victim"));
  const std::string dead_tag = fmt::format(".quobra-{}.tmp", testing::dead_pid());
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "single");
    ::unlink(at("x.qob").c_str());
    ::unlink(at("x.q01").c_str());
    for (const std::string& name : {std::string("x.qob.tmp"), std::string("x.q01.tmp"), "x.qob" + dead_tag,
                                    "x.q01" + dead_tag, "x.qob.part0" + dead_tag}) {
      ::unlink(at(name).c_str());
      ASSERT_EQ(::symlink(at("victim").c_str(), at(name).c_str()), 0);
    }
    std::vector<std::string> args = {"a", "-m0", "-y", "x.qob", "data"};
    if (split) args.insert(args.begin() + 1, "-v64k");
    ProgramRun add = quobra(args);
    EXPECT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(testing::read_file(at("victim")), victim);
    EXPECT_EQ(quobra({"t", "x.qob"}).status, 0);
  }
}

// A journal at a stem's name that names files not of its set, checksum and
// all: the user's own file as the file replaced (t), the old set with no
// new one (l), the user's file as the first name of another stem (l of an
// archive that is not there). The command touches nothing, says which
// journal it left, and does its work (or fails) as without it.
TEST_F(VolumeCommands, AJournalNamingOtherFilesIsLeftAlone) {
  put("data/a.bin", testing::noise_bytes(500000, 31));
  ASSERT_EQ(quobra({"a", "-v64k", "-m0", "a.qob", "data"}).status, 0);
  ASSERT_TRUE(testing::exists(at("a.q07")));
  put("notes.txt", testing::bytes_of("the user's notes"));
  put("other.txt", testing::bytes_of("another file"));
  auto entry = [&](JournalRole role, std::uint32_t volume, const std::string& file, std::string name) {
    struct stat st {};
    EXPECT_EQ(::lstat(at(file).c_str(), &st), 0) << file;
    return JournalEntry{role, volume, st.st_dev, st.st_ino, std::move(name)};
  };
  const auto me = static_cast<std::uint32_t>(::getpid());
  struct Case {
    std::vector<std::string> args;
    std::string journal;
    SetJournal planted;
    int status;
  };
  std::vector<JournalEntry> old_set;
  for (std::uint32_t n = 1; n <= 8; ++n) {
    const std::string volume = volume_file_name("a.qob", n);
    old_set.push_back(entry(JournalRole::Replaced, n, volume, aside_volume_name(volume, 0x5f0c)));
  }
  const Case cases[] = {
      {{"t", "a.qob"},
       "a.quobra-journal",
       {me, "a.qob",
        {entry(JournalRole::New, 1, "a.qob", "a.qob"), entry(JournalRole::Replaced, 1, "notes.txt", "notes.txt")}},
       0},
      {{"l", "a.qob"}, "a.quobra-journal", {me, "a.qob", old_set}, 0},
      {{"l", "b.qob"},
       "b.quobra-journal",
       {me, "notes.txt",
        {entry(JournalRole::Replaced, 1, "notes.txt", aside_volume_name("notes.txt", 0x5f0c)),
         entry(JournalRole::New, 1, "other.txt", "other.txt")}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    put(c.journal, encode_set_journal(c.planted));
    auto held = [&] {
      auto files = testing::files_held(work());
      std::erase_if(files, [](const auto& file) { return file.first.starts_with("/home"); });
      return files;
    };
    const auto before = held();
    ProgramRun run = quobra(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    const std::string warning = "WARNING: '" + c.journal + "' stands where this program keeps the journal";
    EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
    EXPECT_EQ(held(), before);
    ::unlink(at(c.journal).c_str());
  }
}

TEST_F(VolumeCommands, InterruptedAddLeavesNoPartAndTheEarlierArchive) {
  put("data/a.bin", testing::noise_bytes(8000000, 12));
  put("x.qob", testing::noise_bytes(1000, 13));
  put("x.q01", testing::noise_bytes(1000, 14));
  const Bytes earlier = testing::read_file(at("x.qob"));
  for (bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "single");
    std::vector<std::string> args = {"a", "-m5", "-mt1", "-o+", "x.qob", "data"};
    if (split) args.insert(args.begin() + 1, "-v64k");
    const testing::StartedProgram started = testing::start_program(kQuobra, args, place_in(work(), home()));
    const pid_t pid = started.pid;
    ASSERT_GT(pid, 0);
    // Interrupt once the first part is being written, nameless or named.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (temp_leftovers(work()).empty() && testing::largest_nameless_file(pid, work()) == 0 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::kill(pid, SIGINT);
    ProgramRun add = testing::finish_program(started);
    // The add reports the cancel, then the signal ends the process.
    EXPECT_EQ(add.status, -1);
    EXPECT_NE(add.err.find("ERROR: Cancelled."), std::string::npos) << add.err;
    EXPECT_TRUE(temp_leftovers(work()).empty());
    EXPECT_EQ(testing::read_file(at("x.qob")), earlier);
    EXPECT_EQ(size_of(at("x.q01")), 1000u);
  }
}

// Two adds of one name started together, neither with -o+: whichever
// finishes second is refused as an existing archive is, the first one's
// archive stays whole, and neither leaves a temporary. The rounds in which
// both were seen writing at once show that the race itself was run.
TEST_F(VolumeCommands, TwoAddsRacingForOneNameLeaveOneArchiveAndOneRefusal) {
  put("data/a.bin", testing::noise_bytes(6000000, 21));
  const std::string refusal =
      "ERROR: Archive 'same.qob' already exists. Adding to an existing archive is not supported;\nuse -o+ to "
      "overwrite it, or choose another name.\n";
  const std::vector<std::string> homes = {at("home-1"), at("home-2")};
  for (const auto& h : homes) ::mkdir(h.c_str(), 0700);
  int overlapping_rounds = 0;
  for (bool split : {false, true}) {
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(::testing::Message() << (split ? "split" : "single") << " round " << round);
      for (const auto& name : testing::list_folder(work()))
        if (name.starts_with("same.")) ::unlink(at(name).c_str());
      std::vector<std::string> args = {"a", "-m3", "-mt2", "same.qob", "data"};
      if (split) args.insert(args.begin() + 1, "-v1m");
      const testing::StartedProgram runs_started[] = {
          testing::start_program(kQuobra, args, place_in(work(), homes[0])),
          testing::start_program(kQuobra, args, place_in(work(), homes[1]))};
      const pid_t first = runs_started[0].pid;
      const pid_t second = runs_started[1].pid;
      ASSERT_GT(first, 0);
      ASSERT_GT(second, 0);
      bool overlapped = false;
      for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           std::chrono::steady_clock::now() < deadline;) {
        int parts_of_volume_one = 0;
        for (const auto& name : temp_leftovers(work())) parts_of_volume_one += name.starts_with("same.qob.") ? 1 : 0;
        overlapped = overlapped || parts_of_volume_one == 2 ||
                     (testing::largest_nameless_file(first, work()) > 0 &&
                      testing::largest_nameless_file(second, work()) > 0);
        if (has_ended(first) && has_ended(second)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      overlapping_rounds += overlapped ? 1 : 0;
      const ProgramRun runs[] = {testing::finish_program(runs_started[0]), testing::finish_program(runs_started[1])};
      const int winners = (runs[0].status == 0 ? 1 : 0) + (runs[1].status == 0 ? 1 : 0);
      EXPECT_EQ(winners, 1) << runs[0].err << runs[1].err;
      for (const auto& run : runs)
        if (run.status != 0) EXPECT_EQ(run.err, refusal);
      EXPECT_EQ(temp_leftovers(work()), std::vector<std::string>{});
      ProgramRun test = quobra({"t", "same.qob"});
      EXPECT_EQ(test.status, 0) << test.err;
    }
  }
  EXPECT_GT(overlapping_rounds, 0);
}

// A copy of quobra in a folder of its own, with a stand-in extractor beside it
// under the name the archiver looks for.
class SelfExtractorCommands : public VolumeCommands {
 protected:
  void SetUp() override {
    VolumeCommands::SetUp();
    ::mkdir(at("bin").c_str(), 0755);
    std::error_code ec;
    fs::create_hard_link(kQuobra, program(), ec);
    if (ec) fs::copy_file(kQuobra, program(), ec);
    ASSERT_FALSE(ec) << ec.message();
    const std::string script = "#!/bin/sh\necho 'stand-in extractor'\nexit 0\n";
    stub_ = Bytes(script.begin(), script.end());
    testing::write_file(at("bin/oxtel"), stub_);
    ::chmod(at("bin/oxtel").c_str(), 0755);
  }
  std::string program() const { return at("bin/quobra"); }
  ProgramRun local_quobra(const std::vector<std::string>& args) const { return run(program(), args); }

  Bytes stub_;
};

TEST_F(SelfExtractorCommands, ExtractorThenArchiveThenTrailer) {
  const Bytes content = testing::noise_bytes(50000, 8);
  put("data/c.bin", content);
  ProgramRun add = local_quobra({"a", "-sfx", "-m1", "x.qob", "data"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_NE(add.out.find("Self-extracting archive: x.run"), std::string::npos) << add.out;
  EXPECT_FALSE(testing::exists(at("x.qob")));
  const Bytes run_file = testing::read_file(at("x.run"));
  ASSERT_GT(run_file.size(), stub_.size() + kSfxTrailerSize);
  EXPECT_EQ(Bytes(run_file.begin(), run_file.begin() + static_cast<std::ptrdiff_t>(stub_.size())), stub_);
  auto found = probe_sfx_trailer(at("x.run"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->archive_offset, stub_.size());
  EXPECT_EQ(found->archive_offset + found->archive_length + kSfxTrailerSize, run_file.size());
  EXPECT_TRUE(temp_leftovers(work()).empty());

  // The file starts the program it carries.
  ProgramRun started = run(at("x.run"), {});
  EXPECT_EQ(started.status, 0);
  EXPECT_EQ(started.out, "stand-in extractor\n");

  EXPECT_EQ(quobra({"t", "x.run"}).status, 0);
  ASSERT_EQ(quobra({"x", "x.run", "-d", "out"}).status, 0);
  EXPECT_EQ(testing::read_file(at("out/data/c.bin")), content);
  ASSERT_EQ(quobra({"e", "x.run", "flat/"}).status, 0);
  EXPECT_EQ(testing::read_file(at("flat/c.bin")), content);
  ProgramRun printed = quobra({"p", "x.run", "data/c.bin"});
  if (!not_built_yet(printed)) {
    EXPECT_EQ(printed.out, std::string(content.begin(), content.end()));
  }

  // One byte more, or one trailer byte changed: no longer self-extracting,
  // and the program part in front is no archive.
  Bytes appended = run_file;
  appended.push_back(0);
  put("appended.run", appended);
  Bytes changed = run_file;
  changed[changed.size() - 30] ^= 0x01;
  put("changed.run", changed);
  for (const char* name : {"appended.run", "changed.run"}) {
    EXPECT_FALSE(probe_sfx_trailer(at(name))) << name;
    ProgramRun test = quobra({"t", name});
    EXPECT_NE(test.status, 0) << name;
    EXPECT_NE(test.err.find("is not a .qob archive"), std::string::npos) << test.err;
  }

  // Deleting from a self-extractor rewrites it in place with its program part.
  put("data/d.bin", testing::noise_bytes(2000, 15));
  ASSERT_EQ(local_quobra({"a", "-sfx", "-m1", "-o+", "x.qob", "data"}).status, 0);
  ProgramRun deleted = quobra({"d", "x.run", "data/d.bin"});
  if (!not_built_yet(deleted)) {
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    const Bytes after = testing::read_file(at("x.run"));
    ASSERT_GT(after.size(), stub_.size());
    EXPECT_EQ(Bytes(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(stub_.size())), stub_);
    EXPECT_TRUE(probe_sfx_trailer(at("x.run")));
    EXPECT_TRUE(temp_leftovers(work()).empty());
    ProgramRun kept = quobra({"p", "x.run", "data/c.bin"});
    EXPECT_EQ(kept.out, std::string(content.begin(), content.end()));
  }
}

TEST_F(SelfExtractorCommands, WithVolumesTheRestFollowTheRunFile) {
  const Bytes content = testing::noise_bytes(300000, 9);
  put("data/c.bin", content);
  put("data/e.bin", testing::noise_bytes(100, 16));
  // A one-file x.qob first: it claims no volumes, and it keeps reading as one
  // file when x.run's volumes appear beside it.
  ASSERT_EQ(quobra({"a", "-m0", "x.qob", "data"}).status, 0);
  ProgramRun add = local_quobra({"a", "-sfx", "-v64k", "-m0", "x", "data"});
  ASSERT_EQ(add.status, 0) << add.err;
  auto found = probe_sfx_trailer(at("x.run"));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->archive_length, 65536u);
  EXPECT_EQ(size_of(at("x.q01")), 65536u);
  EXPECT_TRUE(testing::exists(at("x.q04")));
  ASSERT_EQ(quobra({"x", "x.run", "-d", "out"}).status, 0);
  EXPECT_EQ(testing::read_file(at("out/data/c.bin")), content);

  ProgramRun plain_test = quobra({"t", "x.qob"});  // ends where x.qob ends
  EXPECT_EQ(plain_test.status, 0) << plain_test.err;
  // Deleting from it rewrites one file again and leaves x.run's volumes be.
  const Bytes run_q01 = testing::read_file(at("x.q01"));
  ProgramRun deleted = quobra({"d", "x.qob", "data/e.bin"});
  if (!not_built_yet(deleted)) {
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(quobra({"t", "x.qob"}).status, 0);
    EXPECT_EQ(testing::read_file(at("x.q01")), run_q01);
    EXPECT_EQ(quobra({"t", "x.run"}).status, 0);
  }
  ::unlink(at("x.qob").c_str());

  // A new split x.qob would overwrite x.run's volumes: refused. A one-file
  // x.qob is written beside it and sweeps nothing.
  const Bytes q01 = testing::read_file(at("x.q01"));
  ProgramRun clash = quobra({"a", "-m0", "-v64k", "x.qob", "data"});
  EXPECT_EQ(clash.status, 2);
  EXPECT_NE(clash.err.find("ERROR: Cannot create 'x.qob': its volume names (x.q01 onwards) belong to the archive "
                           "'x.run'"),
            std::string::npos)
      << clash.err;
  EXPECT_FALSE(testing::exists(at("x.qob")));
  ProgramRun beside = quobra({"a", "-m0", "x.qob", "data"});
  EXPECT_EQ(beside.status, 0) << beside.err;
  EXPECT_EQ(quobra({"t", "x.qob"}).status, 0);
  EXPECT_EQ(testing::read_file(at("x.q01")), q01);
  EXPECT_EQ(quobra({"t", "x.run"}).status, 0);
  EXPECT_TRUE(temp_leftovers(work()).empty());
}

// A split archive and a split self-extractor named through symbolic links
// kept in another folder: every reading command finds the volumes beside the
// file the link leads to, whatever the link and its chain look like.
TEST_F(SelfExtractorCommands, SplitSetBehindALinkIsReadWhereTheLinkLeads) {
  const Bytes big = testing::noise_bytes(200000, 21), small = testing::noise_bytes(700, 22);
  put("data/big.bin", big);
  put("data/sub/small.bin", small);
  ::mkdir(at("store").c_str(), 0755);
  ::mkdir(at("links").c_str(), 0755);
  ASSERT_EQ(quobra({"a", "-v64k", "-m0", "store/plain.qob", "data"}).status, 0);
  ASSERT_EQ(local_quobra({"a", "-sfx", "-v64k", "-m0", "store/self", "data"}).status, 0);
  ASSERT_TRUE(testing::exists(at("store/plain.q03")));
  ASSERT_TRUE(testing::exists(at("store/self.q03")));
  struct Link {
    const char* name;
    std::string target;
  };
  const Link links[] = {
      {"rel.qob", "../store/plain.qob"},
      {"abs.qob", at("store/plain.qob")},
      {"chain.qob", "rel.qob"},              // relative, to a relative link
      {"chain_abs.qob", at("links/abs.qob")},  // absolute, to an absolute link
      {"self.run", "../store/self.run"},
      {"chain.run", at("links/self.run")},
  };
  for (const Link& link : links) ASSERT_EQ(::symlink(link.target.c_str(), at(std::string("links/") + link.name).c_str()), 0);

  for (const Link& link : links) {
    const std::string typed = std::string("links/") + link.name;
    SCOPED_TRACE(typed);
    ProgramRun test = quobra({"t", typed});
    EXPECT_EQ(test.status, 0) << test.err;
    for (const char* listing : {"l", "v", "lb"}) {
      ProgramRun listed = quobra({listing, typed});
      EXPECT_EQ(listed.status, 0) << listing << ": " << listed.err;
      EXPECT_NE(listed.out.find("small.bin"), std::string::npos) << listing;
    }
    ProgramRun printed = quobra({"p", typed, "data/big.bin"});
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(printed.out == std::string(big.begin(), big.end()));
    const std::string out = std::string("out-") + link.name;
    ProgramRun with_paths = quobra({"x", typed, "-d", out});
    EXPECT_EQ(with_paths.status, 0) << with_paths.err;
    EXPECT_EQ(testing::read_file(at(out + "/data/big.bin")), big);
    ProgramRun flat = quobra({"e", typed, "flat-" + out + "/"});
    EXPECT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(testing::read_file(at("flat-" + out + "/small.bin")), small);
  }
  // Nothing was looked for, or left, beside the links.
  EXPECT_EQ(testing::list_folder(at("links")).size(), std::size(links));

  // A link that leads nowhere is refused as the missing file it names.
  ASSERT_EQ(::symlink("../store/none.qob", at("links/gone.qob").c_str()), 0);
  ProgramRun gone = quobra({"t", "links/gone.qob"});
  EXPECT_EQ(gone.status, 2);
  EXPECT_NE(gone.err.find("Cannot open 'links/gone.qob': file not found."), std::string::npos) << gone.err;
}

TEST_F(SelfExtractorCommands, WithoutTheExtractorNothingIsWritten) {
  put("data/c.bin", testing::noise_bytes(1000, 10));
  ASSERT_EQ(::unlink(at("bin/oxtel").c_str()), 0);
  testing::write_file(at("bin/oxtel.bin"), stub_);  // the whole name must match
  ProgramRun add = local_quobra({"a", "-sfx", "x.qob", "data"});
  EXPECT_EQ(add.status, 2);
  EXPECT_NE(add.err.find("the extractor program (oxtel) is not next to quobra"), std::string::npos) << add.err;
  EXPECT_FALSE(testing::exists(at("x.run")));
  EXPECT_FALSE(testing::exists(at("x.qob")));
  EXPECT_TRUE(temp_leftovers(work()).empty());
}

TEST_F(SelfExtractorCommands, ExtractorNameMatchesInAnyCase) {
  put("data/c.bin", testing::noise_bytes(1000, 11));
  ASSERT_EQ(::rename(at("bin/oxtel").c_str(), at("bin/OxTeL").c_str()), 0);
  ProgramRun add = local_quobra({"a", "-sfx", "-m1", "x.qob", "data"});
  ASSERT_EQ(add.status, 0) << add.err;
  EXPECT_TRUE(probe_sfx_trailer(at("x.run")));
}

}  // namespace
}  // namespace quobra
