#pragma once
// File managers start one process per selected item when a menu entry is used
// on a selection. The processes of one selection meet in a batch folder of the
// shell spool, elect a leader by creating its "leader" file exclusively, and
// the others (followers) hand their paths over as item files and end. The
// leader waits until no more items arrive, takes the folder by renaming it,
// gathers every path and acts once for the whole selection. The archiver's
// --add and --add-here use it here; the extractor's --extract entry points use
// the same protocol (gather_shell_batch) with their own mode words.
//
// The spool root lives in the shared temporary folder, so it is private to the
// user: a folder of its own per user id, mode 0700, which must be a real
// folder (never a link) owned by the user; items that are not regular files
// owned by the user are ignored. When another user has taken that name, the
// user's runtime folder serves instead; when no root can be made safe, a
// process does not batch and acts alone on its own paths.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "job/command_error.h"

namespace quobra {

// The entry points --add (here false) and --add-here (here true): the
// arguments after the switch become absolute paths and are batched; the
// leader opens the archiver window on all of them. A window that cannot be
// opened is a Fatal error (exit status 2); everything else is success.
CommandOutcome run_shell_add(std::span<const std::string> args, bool here);

// Empty arguments and those beginning with "--" are skipped; an argument
// beginning with "/" stays as it is, any other is joined to the current
// folder (or stays relative when that cannot be read). Order is kept.
std::vector<std::filesystem::path> collect_absolute_paths(std::span<const std::string> args);

// The protocol's pauses and limits.
struct ShellBatchTiming {
  int attempts = 3;                                  // to lead or hand over
  std::chrono::milliseconds retry_pause{50};         // after a failed attempt
  std::chrono::seconds stale_leader{30};             // leader file older: removed
  std::chrono::milliseconds poll{60};                // leader's polling interval
  std::chrono::milliseconds quiet{350};              // no new item for this long ends the wait
  std::chrono::seconds wait_limit{3};                // whole seconds of waiting at most
  int claim_tries = 20;
  std::chrono::milliseconds claim_pause{25};
  std::chrono::milliseconds after_claim{40};
};

// Publishes a follower's item: writes content to part, then renames part to
// item. True when both succeeded. Replaceable so tests can make it fail.
using SpoolItemPublisher = std::function<bool(const std::filesystem::path& part, const std::filesystem::path& item,
                                              std::string_view content)>;
bool publish_spool_item(const std::filesystem::path& part, const std::filesystem::path& item,
                        std::string_view content);

struct ShellBatchOptions {
  ShellBatchTiming timing;
  SpoolItemPublisher publish = publish_spool_item;
};

// The spool root: temporary_folder() ($TMPDIR when absolute, else /tmp)
// joined with "quobra-shell-" and the effective user id.
std::filesystem::path shell_spool_root();

// The root this user's processes meet in: shell_spool_root() when it can be
// made safe; else, since another user may have taken that name in the shared
// folder, "quobra-shell" in $XDG_RUNTIME_DIR (a folder only the user can
// write), when set and safe. Nothing when neither is usable. Every process of
// the user tries the same places in the same order, so they agree.
std::optional<std::filesystem::path> usable_spool_root();

// Creates the root (0700) when missing and checks it without following links:
// a folder owned by the effective user, its group and other bits cleared
// (tightened when the user owns it). False when it cannot be made safe.
bool prepare_spool_root(const std::filesystem::path& root);

// The batch folder's name: mode word, "-", and the 64-bit FNV-1a hash of the
// first path's parent folder text followed by the mode word, as 16 lower-case
// hex digits.
std::uint64_t shell_batch_key(const std::filesystem::path& first_path, std::string_view mode_word);
std::string shell_batch_name(const std::filesystem::path& first_path, std::string_view mode_word);

// Entries of folder whose extension (text after the last dot, the dot not
// being first) is exactly "item" and that are regular files owned by the
// effective user; 0 when the folder cannot be listed.
std::size_t count_spool_items(const std::filesystem::path& folder);
// The same entries as paths, in listing order.
std::vector<std::filesystem::path> list_spool_items(const std::filesystem::path& folder);

// An item's text: each path's bytes as they are and a line feed, so that a
// name that is not UTF-8 reaches the leader as the file it names (and is
// skipped there as every such name is, with a word), not as a lookalike that
// names nothing. Read back, every non-empty line (without "\n" or "\r\n")
// is a path; a path holding a line feed thus arrives as two.
std::string spool_item_text(std::span<const std::filesystem::path> paths);
std::vector<std::filesystem::path> spool_item_paths(std::string_view content);

// Runs the protocol for this process's own paths (an empty list comes back
// at once).
// Nothing when this process was a follower and its paths are handed over;
// otherwise the whole batch: the own paths first, then the items' paths in
// item-name order, each path once (compared component by component). A
// process that cannot batch gets its own paths back.
std::optional<std::vector<std::filesystem::path>> gather_shell_batch(std::string_view mode_word,
                                                                     std::vector<std::filesystem::path> own,
                                                                     const ShellBatchOptions& options = {});

// --add and --add-here on absolute paths, with the protocol options given.
// Nothing when the process is done; the window system's error text when the
// archiver window (or, for --add, the save dialog) cannot be opened.
std::optional<std::string> run_shell_add_paths(bool here, std::vector<std::filesystem::path> paths,
                                               const ShellBatchOptions& options = {});

// The chosen save path with ".qob" appended unless its extension is already
// "qob" in any letter case (x -> x.qob, x.zip -> x.zip.qob, x.QOB stays).
std::filesystem::path with_qob_extension(const std::filesystem::path& chosen);

}  // namespace quobra
