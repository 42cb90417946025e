/*
 * Lets processes started at about the same time for one folder and mode act as one. The process
 * that creates the leader file in a common batch folder collects; the others publish their paths
 * there as item files and finish. The leader waits for the arrivals to stop, renames the folder so
 * that later items start a new batch, and merges the paths. run_shell_add feeds absolute paths
 * into this, and the merged list leads to one destination and one archive window. A process that
 * gets neither a private root nor a role in a batch goes on with its own paths.
 */
#include "desktop/shell_batching.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "launch/archive_naming.h"
#include "launch/archiver_launch.h"
#include "settings/settings_file.h"
#include "util/display_text.h"
#include "util/user_folders.h"

namespace quobra {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One follower hands over the paths of one selection; even a huge selection
// stays far below these, and a leader never loads more than this in all.
constexpr std::size_t kMaxItemBytes = 16u << 20;
constexpr std::size_t kMaxBatchBytes = 64u << 20;


void pause_for(std::chrono::nanoseconds span) {
  // sleep_for resumes with the remaining time when a signal interrupts it.
  if (span > std::chrono::nanoseconds::zero()) std::this_thread::sleep_for(span);
}

// Accepts "412-99.item" but not "412-99.item.part", so an item still being written is neither
// counted nor read. A name that is only ".item" has its dot at 0 and is refused.
bool has_item_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "item";
}

bool is_own_regular_file(const struct stat& st) { return S_ISREG(st.st_mode) && st.st_uid == ::geteuid(); }

// A folder inside the private root: created when missing and accepted only as
// a real folder of ours.
bool ensure_own_folder(const fs::path& folder) {
  // An existing entry is no failure yet: the lstat below decides, and refuses a link because it
  // does not follow it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// Only a file strictly older than the limit goes. A modification time in the future gives a
// negative age, so that file stays.
void remove_stale_leader(const fs::path& leader, std::chrono::seconds stale_after) {
  struct stat st {};
  if (::lstat(leader.c_str(), &st) != 0) return;
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // The nanosecond part may be negative and still adds up: now 10.1 s and file 7.9 s give 3 s -
  // 0.8 s = 2.2 s.
  auto age = std::chrono::seconds(now.tv_sec - st.st_mtim.tv_sec) +
             std::chrono::nanoseconds(now.tv_nsec - st.st_mtim.tv_nsec);
  if (age > stale_after) ::unlink(leader.c_str());
}

std::uint64_t now_nanoseconds() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  if (now.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u + static_cast<std::uint64_t>(now.tv_nsec);
}

}  // namespace

std::string spool_item_text(std::span<const fs::path> paths) {
  std::string text;
  for (const fs::path& p : paths) {
    text += p.native();
    text += '\n';
  }
  return text;
}

// Reads back what spool_item_text wrote, and tolerates more: "/a\r\n\n/b" gives /a and /b, as a
// trailing \r is dropped, empty lines are skipped and the last line needs no newline.
std::vector<fs::path> spool_item_paths(std::string_view content) {
  std::vector<fs::path> out;
  while (!content.empty()) {
    std::size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view{} : content.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) out.emplace_back(std::string(line));
  }
  return out;
}

namespace {

// The content of one item, or nothing when it is not a regular file of ours,
// cannot be read or is too large.
std::optional<std::string> read_item(const fs::path& item, std::size_t budget) {
  // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from hanging on a pipe without a
  // writer before the type check can reject it.
  int fd = ::open(item.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::size_t limit = std::min(kMaxItemBytes, budget);
  // Checking the open descriptor rather than the path means that the file tested is the file read.
  if (::fstat(fd, &st) != 0 || !is_own_regular_file(st) || static_cast<std::uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The size is checked again while reading, because the file can grow after fstat.
    if (got < 0 || bytes.size() + static_cast<std::size_t>(got) > limit) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

void remove_repeated(std::vector<fs::path>& paths) {
  std::vector<std::vector<std::string_view>> seen;
  std::vector<fs::path> kept;
  for (fs::path& p : paths) {
    auto key = path_components(p.native());
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(std::move(key));
    kept.push_back(std::move(p));
  }
  paths = std::move(kept);
}

// A link whose target is gone counts as missing, as does a path that stat cannot reach.
bool exists_following_links(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

// With /home/x as the current folder, "a.txt" becomes /home/x/a.txt. Empty arguments and those
// starting with "--" are dropped, and without a current folder a relative path stays as it was
// given.
std::vector<fs::path> collect_absolute_paths(std::span<const std::string> args) {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  bool have_current = !ec;
  std::vector<fs::path> paths;
  for (const std::string& arg : args) {
    if (arg.empty() || arg.starts_with("--")) continue;
    if (arg.starts_with('/') || !have_current) paths.emplace_back(arg);
    else paths.push_back(current / arg);
  }
  return paths;
}

fs::path shell_spool_root() {
  return fs::path(temporary_folder()) / fmt::format("quobra-shell-{}", ::geteuid());
}

bool prepare_spool_root(const fs::path& root) {
  std::error_code ec;
  if (root.has_parent_path()) fs::create_directories(root.parent_path(), ec);
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // The owner check and the fchmod both work on this descriptor, so they concern the same folder
  // even if the path is replaced meanwhile.
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;  // a link, or not a folder
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // Any group or other bit triggers the change: 0755 & 077 is 055, so the folder is set to 0700.
  if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

// The second choice matters when the first path is already a link or belongs to another user.
std::optional<fs::path> usable_spool_root() {
  fs::path shared = shell_spool_root();
  if (prepare_spool_root(shared)) return shared;
  if (auto runtime = base_directory("XDG_RUNTIME_DIR")) {
    fs::path own = fs::path(*runtime) / "quobra-shell";
    if (prepare_spool_root(own)) return own;
  }
  return std::nullopt;
}

std::uint64_t shell_batch_key(const fs::path& first_path, std::string_view mode_word) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  auto feed = [&](std::string_view bytes) {
    for (char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 0x100000001b3ull;
    }
  };
  feed(display_text(parent_folder(first_path).native()));
  feed(mode_word);
  return hash;
}

std::string shell_batch_name(const fs::path& first_path, std::string_view mode_word) {
  return fmt::format("{}-{:016x}", mode_word, shell_batch_key(first_path, mode_word));
}

// The order is whatever the directory yields, so a caller that needs a fixed one must sort. A
// folder that cannot be opened gives an empty list.
std::vector<fs::path> list_spool_items(const fs::path& folder) {
  std::vector<fs::path> items;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return items;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (!has_item_extension(it->path().filename().native())) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !is_own_regular_file(st)) continue;
    items.push_back(it->path());
  }
  return items;
}

std::size_t count_spool_items(const fs::path& folder) { return list_spool_items(folder).size(); }

// Writing to `part` and then renaming makes the item appear whole or not at all. If the leader has
// renamed the batch folder in the meantime, the rename here fails and the caller knows that its
// paths were not taken.
bool publish_spool_item(const fs::path& part, const fs::path& item, std::string_view content) {
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  while (ok && !content.empty()) {
    // A write may take only part of the content; the rest goes into the next round, and a write of
    // 0 bytes ends the loop as a failure.
    ssize_t put = ::write(fd, content.data(), content.size());
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) content.remove_prefix(static_cast<std::size_t>(put));
  }
  // close comes first in the expression so that it also runs after a failed write.
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(part.c_str(), item.c_str()) == 0;
}

// Returns nothing when another process has taken over the paths, and otherwise the list that this
// process must act on. The caller must stop on nothing, or the same files would be handled twice.
std::optional<std::vector<fs::path>> gather_shell_batch(std::string_view mode_word, std::vector<fs::path> own,
                                                        const ShellBatchOptions& options) {
  const ShellBatchTiming& t = options.timing;
  if (own.empty()) return own;  // nothing to hand over, and no batch key
  // Without a private root there is no safe hand-over: act alone.
  const auto usable_root = usable_spool_root();
  if (!usable_root) return own;
  const fs::path root = *usable_root;
  const std::string batch_name = shell_batch_name(own.front(), mode_word);
  const fs::path batch = root / batch_name;
  const fs::path leader = batch / "leader";

  bool is_leader = false;
  for (int attempt = 0; attempt < t.attempts && !is_leader; ++attempt) {
    if (attempt > 0) pause_for(t.retry_pause);
    if (attempt > 0 && !prepare_spool_root(root)) return own;
    if (!ensure_own_folder(batch)) continue;
    // Must come before the exclusive create: a leader file left by a process that died would
    // otherwise keep turning newcomers into followers of nobody.
    remove_stale_leader(leader, t.stale_leader);
    // O_EXCL lets just one process create the file, and that one leads. A failed open leads to the
    // hand-over below.
    int fd = ::open(leader.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      is_leader = true;
      break;
    }
    // Process id and time keep the names of different followers and of repeated attempts apart.
    const std::string item_name = fmt::format("{}-{}.item", ::getpid(), now_nanoseconds());
    const fs::path item = batch / item_name;
    fs::path part = item;
    part += ".part";
    if (options.publish(part, item, spool_item_text(own))) return std::nullopt;
    ::unlink(part.c_str());
  }
  if (!is_leader) return own;  // gave up batching: this process acts alone

  // Wait until no new item has arrived for the quiet period, or the limit.
  const auto start = Clock::now();
  auto last_change = start;
  std::size_t count = count_spool_items(batch);
  for (;;) {
    // The elapsed time is cut to whole seconds, so a limit of 10 s ends the wait once 11 s have
    // passed.
    if (std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start) > t.wait_limit) break;
    pause_for(t.poll);
    std::size_t now_count = count_spool_items(batch);
    // Each change in the count restarts the quiet period, so a steady trickle of items is bounded
    // only by the limit above.
    if (now_count != count) {
      count = now_count;
      last_change = Clock::now();
    } else if (Clock::now() - last_change >= t.quiet) {
      break;
    }
  }

  // Take the folder; items written from now on start a new batch.
  fs::path claimed = root / fmt::format("{}.done-{}", batch_name, ::getpid());
  bool moved = false;
  for (int i = 0; i < t.claim_tries && !moved; ++i) {
    if (i > 0) pause_for(t.claim_pause);
    moved = ::rename(batch.c_str(), claimed.c_str()) == 0;
  }
  // If the folder could not be renamed, the items are read where they are.
  if (!moved) claimed = batch;
  pause_for(t.after_claim);

  std::vector<fs::path> items = list_spool_items(claimed);
  // Sorting makes the merge independent of directory order. It compares text, so an item of
  // process 1000 comes before one of process 999.
  std::sort(items.begin(), items.end());
  std::vector<fs::path> paths = std::move(own);
  std::size_t budget = kMaxBatchBytes;
  for (const fs::path& item : items) {
    // The budget is what earlier items left: after one of 10 MiB, 54 of the 64 MiB remain. A
    // skipped item uses none of it.
    auto content = read_item(item, budget);
    if (!content) continue;
    budget -= content->size();
    for (fs::path& p : spool_item_paths(*content)) paths.push_back(std::move(p));
  }
  std::error_code ec;
  // The leader file goes with the folder, which frees the batch name even when the rename had
  // failed.
  fs::remove_all(claimed, ec);
  remove_repeated(paths);
  return paths;
}

// "photos" becomes photos.qob and "photos.zip" becomes photos.zip.qob, while "photos.QOB" stays,
// since | 0x20 turns upper-case letters into lower-case ones. A leading dot starts no extension,
// so ".qob" becomes .qob.qob.
fs::path with_qob_extension(const fs::path& chosen) {
  std::string name = chosen.filename().native();
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot != 0) {
    std::string ext = name.substr(dot + 1);
    if (ext.size() == 3 && (ext[0] | 0x20) == 'q' && (ext[1] | 0x20) == 'o' && (ext[2] | 0x20) == 'b') {
      return chosen;
    }
  }
  fs::path out = chosen;
  out += ".qob";
  return out;
}

// An empty result means that there is no error to report: it also covers a hand-over, a cancelled
// dialog and a selection with nothing left.
std::optional<std::string> run_shell_add_paths(bool here, std::vector<fs::path> paths,
                                               const ShellBatchOptions& options) {
  if (paths.empty()) return std::nullopt;
  auto batch = gather_shell_batch(here ? "add-here" : "add", std::move(paths), options);
  if (!batch) return std::nullopt;  // handed over to the leader

  std::vector<fs::path> items;
  // Checked after gathering, so it covers the followers' paths and files that vanished during the
  // wait.
  for (fs::path& p : *batch) {
    if (exists_following_links(p)) items.push_back(std::move(p));
  }
  if (items.empty()) return std::nullopt;

  CURRENT_LANGUAGE = choose_language();
  // The leader's own paths come first in the batch, so its first path that still exists decides
  // the folder.
  fs::path destination = parent_folder(items.front());
  if (destination.empty()) destination = default_destination_folder();
  const std::string name = default_archive_name(items);
  const std::optional<fs::path> free = unique_archive_path(destination, name);
  if (!free) return archive_names_taken_message(destination, name);
  const fs::path& proposed = *free;

  // Moves the items away, so the destination and the name had to be worked out before.
  InitialCompressRequest request{std::move(items), proposed};
  if (!here) {
    auto chosen = show_save_archive_dialog({tr("Save the archive as"), destination, proposed.filename().string()});
    if (!chosen) {
      // Without a file chooser (no session bus, no portal) the window still
      // opens, and asks there where the archive goes; the reason stays on
      // standard error for whoever reads it.
      fmt::print(stderr, "quobra: {}\n", chosen.error());
      request.ask_where = true;
    } else if (!*chosen) {
      return std::nullopt;  // cancelled: nothing is written
    } else {
      request.output = with_qob_extension(**chosen);
    }
  }
  return open_archiver_window_with_request(request);
}

CommandOutcome run_shell_add(std::span<const std::string> args, bool here) {
  if (auto error = run_shell_add_paths(here, collect_absolute_paths(args))) {
    return command_fail(CommandErrorKind::Fatal, *error);
  }
  return 0;
}

}  // namespace quobra
