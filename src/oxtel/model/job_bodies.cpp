/*
 * Runs the core's service for each job and turns the outcome into one JobMsg: an error leaves
 * early through job_failed, a success is packed into that job's own message type. Two bodies take
 * several steps in a fixed order: a deletion is followed by a fresh listing, and opening a copy
 * creates the private folder before extracting into it, then checks and perhaps renames the
 * result. Warnings do not come back from the services but through the shared list behind
 * warnings_snapshot, so it is read after the service has returned.
 */
#include "oxtel/model/job_bodies.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

#include <fmt/format.h>

#include "commands/delete_command.h"
#include "commands/extract_command.h"
#include "commands/test_command.h"
#include "oxtel/model/listing.h"
#include "oxtel/model/open_copy_folder.h"
#include "oxtel/model/window_consoles.h"
#include "util/display_text.h"
#include "util/path_parts.h"
#include "util/progress_state.h"

namespace quobra {

namespace {

constexpr std::string_view kCrcMismatchSuffix = ": CRC mismatch, the file is damaged";
constexpr std::size_t kNamesShown = 8;

// The test command's damaged-file warnings as one message: the count, then
// the names, at most eight of them.
std::string crc_failure_message(const std::vector<std::string>& warnings) {
  std::vector<std::string_view> names;
  // Warnings without the suffix are left out of the count. The names are views cut out of
  // `warnings`: "bad.txt: CRC mismatch, the file is damaged" gives "bad.txt".
  for (const std::string& warning : warnings)
    if (warning.ends_with(kCrcMismatchSuffix))
      names.push_back(std::string_view(warning).substr(0, warning.size() - kCrcMismatchSuffix.size()));
  std::string message = fmt::format("{} file(s) failed the CRC check.", names.size());
  for (std::size_t i = 0; i < names.size() && i < kNamesShown; ++i) message += fmt::format("\n{}", names[i]);
  // With 11 damaged files the first eight are named and the last line reads "… (+3)"; with exactly
  // eight there is no such line.
  if (names.size() > kNamesShown) message += fmt::format("\n… (+{})", names.size() - kNamesShown);
  return message;
}

bool is_regular_file_here(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link is refused even when it points to a regular
  // file.
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

JobMsg run_list_job(ListJob job) {
  auto listing = list_for_browser(job.archive_path, job.password);
  if (!listing) return job_failed(listing.error());
  return ListedMsg{std::move(*listing)};
}

JobMsg run_test_job(JobOptions options) {
  WindowCommandConsole console;
  auto outcome = run_test_command(options, console);
  if (!outcome) return job_failed(outcome.error());
  // A status other than 0 is not a failure by itself: without a CRC warning in the list the job
  // still ends as TestedMsg.
  if (*outcome != 0) {
    // The foreign test ends with status 1 when files failed their CRC check;
    // those files are damaged, not warnings to pass over.
    const std::vector<std::string> warnings = warnings_snapshot();
    const bool damaged = std::ranges::any_of(warnings, [](const std::string& w) { return w.ends_with(kCrcMismatchSuffix); });
    if (damaged) return job_failed({CommandErrorKind::Damaged, crc_failure_message(warnings)});
  }
  return TestedMsg{};
}

JobMsg run_delete_job(DeleteJob job) {
  WindowCommandConsole console;
  auto deleted = run_delete_command(job.options, job.selection, console);
  if (!deleted) return job_failed(deleted.error());
  auto listing = list_for_browser(job.archive_path, job.password);
  if (!listing) return DeletedMsg{Listing{}, *deleted, listing.error()};
  return DeletedMsg{std::move(*listing), *deleted, std::nullopt};
}

JobMsg run_extract_job(ExtractJob job) {
  auto outcome = extract_archive(job.options, &job.selection);
  if (!outcome) return job_failed(outcome.error());
  return ExtractedMsg{std::move(job.destination), warnings_snapshot(), job.files, job.open_folder};
}

JobMsg run_open_copy_job(OpenCopyJob job) {
  const std::string_view leaf = path_last_component(job.path);
  // "." and ".." would name the folder or its parent instead of a file in it. The check comes
  // before the folder is created, so a refused entry leaves nothing on disk.
  if (leaf.empty() || leaf == "." || leaf == "..")
    return job_failed({CommandErrorKind::Fatal,
                       fmt::format("'{}' cannot be opened: it has no file name of its own.", display_text(job.path))});
  const std::string folder = job.options.destination_dir.value_or("");
  if (auto created = create_open_copy_folder(folder); !created)
    return job_failed({CommandErrorKind::Fatal, created.error()});
  auto outcome = extract_archive(job.options, &job.selection);
  if (!outcome) return job_failed(outcome.error());
  // The core refuses unsafe names, links and special files with a warning;
  // then there is nothing the desktop should open.
  if (!is_regular_file_here(job.path)) {
    const std::vector<std::string> warnings = warnings_snapshot();
    std::string message = warnings.empty()
                              ? fmt::format("'{}' was not extracted, so it cannot be opened.", display_text(leaf))
                              : warnings.front();
    return job_failed({CommandErrorKind::Fatal, std::move(message)});
  }
  // "page.html" becomes "page.html.txt", while "notes.txt" keeps its name. The comparison is
  // case-sensitive, so "NOTES.TXT" becomes "NOTES.TXT.txt".
  if (job.as_text && !job.path.ends_with(".txt")) {
    // The folder is private and fresh, so the new name cannot be taken.
    std::string text_path = job.path + ".txt";
    if (std::rename(job.path.c_str(), text_path.c_str()) != 0)
      return job_failed({CommandErrorKind::Fatal,
                         fmt::format("Cannot rename '{}': {}", display_text(job.path), std::strerror(errno))});
    job.path = std::move(text_path);
  }
  return OpenCopyReadyMsg{std::move(job.path), job.as_text};
}

JobMsg run_sfx_extract_job(SfxJob job) {
  auto outcome = extract_archive(job.options, nullptr);
  if (!outcome) return job_failed(outcome.error());
  return SfxExtractedMsg{std::move(job.destination), warnings_snapshot()};
}

}  // namespace quobra
