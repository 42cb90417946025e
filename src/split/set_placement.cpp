#include "split/set_placement.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "split/set_journal.h"
#include "split/sfx_format.h"
#include "split/volume_format.h"
#include "split/volume_lookup.h"
#include "util/display_text.h"
#include "util/exclusive_rename.h"
#include "util/file_io.h"
#include "util/nameless_file.h"
#include "util/owned_temporaries.h"
#include "util/path_parts.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

std::atomic<int> g_stop_after{-1};

// Counts the changes of names for the test seam; false once it says stop.
class StepBudget {
 public:
  explicit StepBudget(int left) : left_(left) {}
  bool take() {
    if (left_ < 0) return true;
    if (left_ == 0) return false;
    --left_;
    return true;
  }

 private:
  int left_;
};

IoError stopped_for_tests() { return IoError::other("stopped for tests"); }

std::uint64_t random_tag() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, 0) != static_cast<ssize_t>(sizeof value))
    value = (static_cast<std::uint64_t>(::getpid()) << 32) ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return value;
}

bool holds(const std::string& path, const JournalEntry& entry) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == entry.device &&
         static_cast<std::uint64_t>(st.st_ino) == entry.inode;
}

void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (::fsync(fd) != 0 && errno == EINTR) {
  }
  ::close(fd);
}

// A journal read back, with the paths its names stand for.
struct Placement {
  std::string folder;
  std::string first_path;
  SetJournal journal;
  std::string final_path(const JournalEntry& entry) const {
    return volume_file_name(first_path, entry.volume);
  }
  std::string waiting_path(const JournalEntry& entry) const { return path_joined(folder, entry.name); }
  bool replaces_something() const {
    return std::any_of(journal.entries.begin(), journal.entries.end(),
                       [](const JournalEntry& e) { return e.role == JournalRole::Replaced; });
  }
  std::vector<const JournalEntry*> in_order(JournalRole role, bool descending) const {
    std::vector<const JournalEntry*> chosen;
    for (const JournalEntry& entry : journal.entries)
      if (entry.role == role) chosen.push_back(&entry);
    std::stable_sort(chosen.begin(), chosen.end(), [&](const JournalEntry* a, const JournalEntry* b) {
      return descending ? a->volume > b->volume : a->volume < b->volume;
    });
    return chosen;
  }
  // Every file of the new set is at its name or where it waits.
  bool new_set_present() const {
    for (const JournalEntry* entry : in_order(JournalRole::New, false))
      if (!holds(final_path(*entry), *entry) && !holds(waiting_path(*entry), *entry)) return false;
    return true;
  }
};

// Steps 3 to 5, from wherever an earlier run of them stopped: what the new
// set replaces goes aside (the first file first), the new files take their
// names (the first file last), and what went aside is removed.
IoResult<void> complete(const Placement& p, StepBudget& budget, std::string* taken) {
  // A move where the file system has no exclusive rename is a link and a
  // removal; one stopped between the two left the file under both names.
  for (const JournalEntry* entry : p.in_order(JournalRole::Replaced, false)) {
    const std::string at = p.final_path(*entry), aside = p.waiting_path(*entry);
    if (!holds(at, *entry)) continue;  // aside already, or gone
    if (!budget.take()) return io_fail(stopped_for_tests());
    if (holds(aside, *entry)) {
      ::unlink(at.c_str());
    } else if (auto moved = rename_without_replacing(at, aside); !moved) {
      return moved;
    }
  }
  for (const JournalEntry* entry : p.in_order(JournalRole::New, true)) {
    const std::string at = p.final_path(*entry), waiting = p.waiting_path(*entry);
    if (holds(at, *entry)) {
      if (holds(waiting, *entry)) ::unlink(waiting.c_str());
      continue;
    }
    // Only the file recorded is moved, never one put at its waiting name since.
    if (!holds(waiting, *entry)) return io_fail(IoError::from_errno(ENOENT));
    if (!budget.take()) return io_fail(stopped_for_tests());
    if (auto moved = rename_without_replacing(waiting, at); !moved) {
      if (taken && moved.error().os_errno() == EEXIST) *taken = at;
      return moved;
    }
  }
  for (const JournalEntry* entry : p.in_order(JournalRole::Replaced, false)) {
    const std::string aside = p.waiting_path(*entry);
    if (!holds(aside, *entry)) continue;
    if (!budget.take()) return io_fail(stopped_for_tests());
    ::unlink(aside.c_str());
  }
  return {};
}

// The way back: the new set's files lose every name they were given, and
// what went aside takes its name again (the first file last). Answers the
// files that stay aside because another file holds their name now.
// Said of an old file left under its aside name by an undo.
std::string kept_aside_note(const std::string& aside) {
  return fmt::format("'{}' was kept under that name: it is a file of the earlier archive, whose name another file has "
                     "taken meanwhile.",
                     display_text(aside));
}

IoResult<std::vector<std::string>> undo(const Placement& p, StepBudget& budget) {
  for (const JournalEntry* entry : p.in_order(JournalRole::New, false)) {
    for (const std::string& at : {p.final_path(*entry), p.waiting_path(*entry)}) {
      if (!holds(at, *entry)) continue;
      if (!budget.take()) return io_fail(stopped_for_tests());
      ::unlink(at.c_str());
    }
  }
  std::vector<std::string> kept_aside;
  for (const JournalEntry* entry : p.in_order(JournalRole::Replaced, true)) {
    const std::string aside = p.waiting_path(*entry), at = p.final_path(*entry);
    if (!holds(aside, *entry)) continue;
    if (!budget.take()) return io_fail(stopped_for_tests());
    if (holds(at, *entry)) ::unlink(aside.c_str());
    else if (!rename_without_replacing(aside, at)) kept_aside.push_back(aside);
  }
  return kept_aside;
}

bool lock_whole(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

bool locks_unsupported(int err) { return err == EINVAL || err == ENOLCK || err == EOPNOTSUPP || err == ENOSYS; }

bool same_file(int fd, const std::string& path) {
  struct stat by_fd {}, by_name {};
  return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
         by_fd.st_ino == by_name.st_ino;
}

IoResult<std::vector<std::uint8_t>> read_bounded(int fd) {
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_fail(IoError::from_errno(errno));
    }
    if (n == 0) return bytes;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > kMaxSetJournalSize) return bytes;
  }
}

std::string settled_note(const Placement& p, bool completed) {
  const std::string shown = display_text(p.first_path);
  if (p.replaces_something())
    return completed ? fmt::format("The program that was replacing '{}' stopped before it was done; its new archive "
                                   "has now been put in place.",
                                   shown)
                     : fmt::format("The program that was replacing '{}' stopped before it was done; the earlier "
                                   "archive has been put back.",
                                   shown);
  return completed ? fmt::format("The program that was writing '{}' stopped before it was done; its archive has now "
                                 "been put in place.",
                                 shown)
                   : fmt::format("The program that was writing '{}' stopped before it was done; what it had placed "
                                 "has been removed.",
                                 shown);
}

// The journal's file, opened and locked by its creator.
struct HeldJournal {
  FileHandle file;
  std::string path;
};

enum class Taking { Taken, Retry, Failed };

// Makes the stem's journal, empty and locked, under its name: nameless and
// linked, or created at the name where the folder holds no nameless files.
Taking take_journal(const std::string& folder, const std::string& path, HeldJournal& held, IoError& error) {
  auto nameless = create_nameless_file(folder, 0600);
  FileHandle file;
  if (nameless) {
    file = std::move(*nameless);
    if (!lock_whole(file.get()) && !locks_unsupported(errno)) {
      error = IoError::from_errno(errno);
      return Taking::Failed;
    }
    if (auto named = name_nameless_file(file.get(), path); !named) {
      if (named.error().os_errno() == EEXIST) return Taking::Retry;
      error = named.error();
      return Taking::Failed;
    }
  } else if (nameless_files_refused(nameless.error())) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST || errno == EINTR) return Taking::Retry;
      error = IoError::from_errno(errno);
      return Taking::Failed;
    }
    file = FileHandle(fd);
    // A settling run that locked it first finds it unwritten and removes it.
    if (!lock_whole(fd) && !locks_unsupported(errno)) return Taking::Retry;
  } else {
    error = nameless.error();
    return Taking::Failed;
  }
  if (!same_file(file.get(), path)) return Taking::Retry;
  held = HeldJournal{std::move(file), path};
  return Taking::Taken;
}

IoResult<void> write_journal(const HeldJournal& held, const SetJournal& journal, const std::string& folder) {
  const std::vector<std::uint8_t> bytes = encode_set_journal(journal);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(held.file.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return io_fail(IoError::from_errno(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(held.file.get()) != 0) return io_fail(IoError::from_errno(errno));
  sync_folder(folder);
  return {};
}

JournalEntry entry_for(JournalRole role, std::uint32_t volume, const struct stat& st, std::string name) {
  return JournalEntry{role, volume, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      std::move(name)};
}

// Step 1's decision, taken while the journal is held: the new files with
// where they wait, and the files at the names that go.
IoResult<SetJournal> decide(const std::string& first_path, std::span<const NewSetFile> files, SetNaming naming,
                            std::uint64_t tag, std::string* taken) {
  SetJournal journal;
  journal.writer = static_cast<std::uint32_t>(::getpid());
  journal.first_name = std::string(path_last_component(first_path));
  const auto k = static_cast<std::uint32_t>(files.size());
  for (std::uint32_t n = 1; n <= k; ++n) {
    const NewSetFile& file = files[n - 1];
    struct stat st {};
    const bool known = file.temp_path.empty() ? ::fstat(file.fd, &st) == 0 : ::lstat(file.temp_path.c_str(), &st) == 0;
    if (!known) return io_fail(IoError::from_errno(errno));
    const std::string waiting = file.temp_path.empty()
                                    ? staged_volume_name(path_last_component(volume_file_name(first_path, n)), tag)
                                    : std::string(path_last_component(file.temp_path));
    journal.entries.push_back(entry_for(JournalRole::New, n, st, waiting));
  }
  auto refuse_taken = [&](const std::string& path) {
    if (taken) *taken = path;
    return io_fail(IoError::from_errno(EEXIST));
  };
  auto put_aside = [&](std::uint32_t n, const struct stat& st) {
    journal.entries.push_back(entry_for(JournalRole::Replaced, n, st,
                                        aside_volume_name(path_last_component(volume_file_name(first_path, n)), tag)));
  };
  struct stat first {};
  const bool first_exists = ::lstat(first_path.c_str(), &first) == 0;
  if (first_exists) {
    if (naming == SetNaming::Claim) return refuse_taken(first_path);
    if (S_ISDIR(first.st_mode)) return io_fail(IoError::from_errno(EISDIR));
    put_aside(1, first);
  }
  const bool old_split = first_exists && header_names_volume_size(first_path);
  if (k > 1 || old_split) {
    if (auto owner = find_other_volume_owner(first_path, k > 1)) return io_fail(volume_names_owned_by(first_path, *owner));
  }
  // The old set's volumes are those its reader follows: from the second
  // name on, each regular file while the one before held at least the first
  // volume's share of the archive (past the new set's end too, where they
  // are the tail of a longer set); a shorter one is its last. A file after
  // a gap or after the last volume is not the old set's.
  std::uint32_t old_count = 1;
  if (old_split) {
    const auto sfx = probe_sfx_trailer(first_path);
    const std::uint64_t share = sfx ? sfx->archive_length : static_cast<std::uint64_t>(first.st_size);
    for (std::uint32_t n = 2; share > 0 && n <= kMaxVolumes; ++n) {
      struct stat st {};
      if (::lstat(volume_file_name(first_path, n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) break;
      put_aside(n, st);
      old_count = n;
      if (static_cast<std::uint64_t>(st.st_size) < share) break;
    }
  }
  for (std::uint32_t n = old_count + 1; n <= k; ++n) {
    const std::string at = volume_file_name(first_path, n);
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0) continue;
    if (naming != SetNaming::Overwrite || S_ISDIR(st.st_mode)) return refuse_taken(at);
    put_aside(n, st);
  }
  return journal;
}

// Waits while a placement of the stem runs, a moment at a time.
PlacementSettling settle_waiting(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    PlacementSettling settled = settle_interrupted_placement(path);
    if (settled.outcome != SettledPlacement::Busy || std::chrono::steady_clock::now() >= deadline) return settled;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Said of whatever stands at the journal's name that settling may not act
// on: a file that is no journal of ours, or one naming files that are not
// of its own set.
std::string untrusted_journal_text(const std::string& path) {
  return fmt::format("'{}' stands where this program keeps the journal of a volume set it places, and it is not "
                     "one it can act on",
                     display_text(set_journal_path(path)));
}

IoError foreign_journal(const std::string& path) {
  return IoError::other(untrusted_journal_text(path) + "; move or rename it");
}

// What a reader tells of a settling: its notes, and a journal left alone.
void report_to_reader(const PlacementSettling& settled, const std::string& path) {
  for (const std::string& note : settled.notes) print_warning(note);
  if (settled.outcome == SettledPlacement::Foreign)
    print_warning(untrusted_journal_text(path) + "; it was left as it is.");
}

}  // namespace

IoError volume_names_owned_by(const std::string& first_path, const std::string& owner) {
  return IoError::other(fmt::format(
      "its volume names ({} onwards) belong to the archive '{}'; remove or rename that archive, or choose "
      "another name",
      display_text(volume_file_name(first_path, 2)), display_text(owner)));
}

IoResult<void> place_volume_set(const std::string& first_path, std::span<const NewSetFile> files, SetNaming naming,
                                std::string* taken) {
  const std::string folder(path_parent_folder(first_path));
  const std::string journal_path = set_journal_path(first_path);
  HeldJournal held;
  for (int attempt = 0;; ++attempt) {
    if (auto settled = settle_before_writing(first_path); !settled) return settled;
    IoError error = IoError::other("");
    const Taking took = take_journal(folder, journal_path, held, error);
    if (took == Taking::Taken) break;
    if (took == Taking::Failed) return io_fail(error);
    if (attempt >= 100) return io_fail(IoError::from_errno(EBUSY));
  }
  StepBudget budget(g_stop_after.load());
  const std::uint64_t tag = random_tag();
  auto journal = decide(first_path, files, naming, tag, taken);
  auto release = [&] {
    ::unlink(journal_path.c_str());
    held.file.reset();
  };
  if (!journal) {
    release();
    return io_fail(journal.error());
  }
  if (auto written = write_journal(held, *journal, folder); !written) {
    release();
    return written;
  }
  const Placement placement{folder, first_path, std::move(*journal)};
  auto fail_back = [&](IoError error) -> IoResult<void> {
    StepBudget unlimited(-1);
    // An old file that could not take its name back stays where it went
    // aside, and the user is told where.
    if (auto kept = undo(placement, unlimited))
      for (const std::string& aside : *kept) print_warning(kept_aside_note(aside));
    release();
    return io_fail(std::move(error));
  };
  // Step 2: the new set named as a whole before any name moves.
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!files[i].temp_path.empty()) continue;
    if (!budget.take()) return io_fail(stopped_for_tests());
    const JournalEntry& entry = placement.journal.entries[i];
    if (auto staged = name_nameless_file(files[i].fd, placement.waiting_path(entry)); !staged)
      return fail_back(staged.error());
  }
  if (auto done = complete(placement, budget, taken); !done) {
    if (done.error().message() == stopped_for_tests().message()) return done;
    return fail_back(done.error());
  }
  if (!budget.take()) return io_fail(stopped_for_tests());
  release();
  return {};
}

PlacementSettling settle_interrupted_placement(const std::string& path) {
  PlacementSettling settled;
  const std::string journal_path = set_journal_path(path);
  const int fd = ::open(journal_path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT && errno != ENOTDIR) settled.outcome = SettledPlacement::Foreign;
    return settled;
  }
  FileHandle file(fd);
  struct stat st {};
  // A placement makes its journal with one name; a second one is a link
  // somebody else made.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
    settled.outcome = SettledPlacement::Foreign;
    return settled;
  }
  bool locked = lock_whole(fd);
  if (!locked && !locks_unsupported(errno)) {
    settled.outcome = SettledPlacement::Busy;
    return settled;
  }
  // Another settling run may have finished it between the open and the lock.
  if (!same_file(fd, journal_path)) return settled;
  auto bytes = read_bounded(fd);
  if (!bytes) {
    settled.outcome = SettledPlacement::Foreign;
    return settled;
  }
  // Killed while making the journal, before any name moved.
  if (is_unwritten_set_journal(*bytes)) {
    ::unlink(journal_path.c_str());
    return settled;
  }
  // Settling moves and removes what the journal names: one naming anything
  // but its own set's files, or no whole new set, is not acted on.
  auto journal = decode_set_journal(*bytes);
  if (!journal || !journal_names_only_its_set(*journal, path_last_component(path))) {
    settled.outcome = SettledPlacement::Foreign;
    return settled;
  }
  if (!locked && journal->writer != static_cast<std::uint32_t>(::getpid()) &&
      process_is_alive(static_cast<pid_t>(journal->writer))) {
    settled.outcome = SettledPlacement::Busy;
    return settled;
  }
  const std::string folder(path_parent_folder(journal_path));
  const Placement placement{folder, path_joined(folder, journal->first_name), std::move(*journal)};
  StepBudget budget(-1);
  bool completed = false;
  if (placement.new_set_present()) completed = complete(placement, budget, nullptr).has_value();
  if (!completed) {
    auto kept = undo(placement, budget);
    for (const std::string& aside : kept ? *kept : std::vector<std::string>{})
      settled.notes.push_back(kept_aside_note(aside));
  }
  settled.notes.insert(settled.notes.begin(), settled_note(placement, completed));
  settled.outcome = completed ? SettledPlacement::Completed : SettledPlacement::Undone;
  ::unlink(journal_path.c_str());
  return settled;
}

IoResult<void> settle_before_writing(const std::string& path) {
  PlacementSettling settled = settle_waiting(path);
  for (const std::string& note : settled.notes) print_warning(note);
  if (settled.outcome == SettledPlacement::Busy) return io_fail(IoError::from_errno(EBUSY));
  if (settled.outcome == SettledPlacement::Foreign) return io_fail(foreign_journal(path));
  return {};
}

// A set reached through a link was placed, journal and all, beside the file
// the link leads to; that file is missing while it is put aside.
void settle_before_reading(const std::string& path) {
  const std::string end = link_end_path(path);
  report_to_reader(settle_waiting(end), end);
}

void settle_before_looking(const std::string& path) {
  const std::string end = link_end_path(path);
  report_to_reader(settle_interrupted_placement(end), end);
}

void stop_placements_after_for_tests(int steps) { g_stop_after.store(steps); }

}  // namespace quobra
