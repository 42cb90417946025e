/*
 * Turns an extract request into a running job. start_extraction gets the job from
 * prepare_extract_job, which fills in the destination, the entry names and the options, then
 * resets the shared progress and hands the host's body to the app. The archive view is only read.
 */
#include "oxtel/state/extraction_start.h"

#include <unordered_set>

#include "launch/read_job_options.h"
#include "settings/settings_file.h"
#include "util/progress_state.h"
#include "util/unicode_trim.h"

namespace quobra {

namespace {

void save_extract_choices(const ExtractPrefs& request, std::string_view destination) {
  settings_set("oxtel_keep_paths", request.keep_folders ? "1" : "0");
  settings_set("oxtel_exists", exists_choice_setting(request.exists_choice));
  settings_set("oxtel_show", request.show_files ? "1" : "0");
  settings_set("oxtel_last_dest", destination);
}

EntrySelection whole_archive(const Listing& listing) {
  EntrySelection selection;
  // Folder rows go in as well, and a name listed twice is held once.
  for (const ListingRow& row : listing.rows) selection.names.insert(row.name);
  return selection;
}

}  // namespace

std::string selection_prefix(const ArchiveView& view) {
  // Index 0 is the root. An index past the last node gives no prefix either, which keeps the
  // lookup below in range.
  if (!trim_unicode_space(view.search_text).empty() || view.current == 0 || view.current >= view.nodes.size())
    return {};
  return std::string(view.nodes[view.current].path) + "/";
}

std::uint64_t count_listed_files(const Listing& listing, const EntrySelection& selection) {
  std::unordered_set<std::string_view> files;
  for (const ListingRow& row : listing.rows)
    if (!row.is_folder && selection.names.contains(row.name)) files.insert(row.name);
  return files.size();
}

std::optional<ExtractJob> prepare_extract_job(const ArchiveView& view, const ExtractPrefs& request, bool save_choices) {
  const std::string destination(trim_unicode_space(request.destination));
  if (destination.empty()) return std::nullopt;
  // Saved only after the blank check, so a blank destination leaves the remembered settings as
  // they were.
  if (save_choices) save_extract_choices(request, destination);
  ExtractJob job;
  if (request.selection) {
    job.selection = collect_entry_names(view, *request.selection);
    job.selection.prefix = selection_prefix(view);
  } else {
    job.selection = whole_archive(view.listing);
  }
  job.files = count_listed_files(view.listing, job.selection);
  job.options = build_read_job_options(view.archive_path, view.password);
  job.options.command = request.keep_folders ? CommandCode::ExtractWithPaths : CommandCode::ExtractFlat;
  job.options.destination_dir = destination;
  job.options.overwrite_mode = exists_choice_mode(request.exists_choice);
  job.destination = destination;
  job.open_folder = request.show_files;
  return job;
}

void start_extraction(ExtractorApp& app, AppHost& host, ExtractPrefs request) {
  if (!app.view) return;
  std::optional<ExtractJob> job = prepare_extract_job(*app.view, request, !batch_extracts_by_itself(app));
  if (!job) return;
  // The file count is read here because the job is moved into the body below.
  std::string text = format_file_count(job->files);
  // Reset before the job starts, so it does not begin with the progress of an earlier one.
  reset_shared_progress();
  set_running_job(app, host, JobStart{JobKind::Extracting, std::move(text), host.extract_body(std::move(*job))});
}

}  // namespace quobra
