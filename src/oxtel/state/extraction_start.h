#pragma once
// Starting an extraction of the open archive, from the Extract-to dialog or
// a file-manager batch: the destination trimmed, the choices remembered in
// the settings file (not during an automatic batch), the chosen tree nodes
// turned into the entry names the core extracts, the job's options filled
// and the job started. Window thread only.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "job/job_options.h"
#include "oxtel/model/exists_choice.h"
#include "oxtel/model/job_bodies.h"
#include "oxtel/state/extractor_app.h"

namespace quobra {

// The folder prefix an extraction of chosen nodes strips: none at the root
// or while a search is active, else the current folder's path and "/".
std::string selection_prefix(const ArchiveView& view);

// How many of the names are files of the listing (folders are not counted,
// and a name listed twice counts once).
std::uint64_t count_listed_files(const Listing& listing, const EntrySelection& selection);

// The extract job for the request, or none when the destination is blank.
// Saves the four extraction settings first unless `save_choices` is false.
std::optional<ExtractJob> prepare_extract_job(const ArchiveView& view, const ExtractPrefs& request, bool save_choices);

// Builds and starts the extract job through the host's body; does nothing
// without an open archive or with a blank destination. A running job is
// retired (its result is never looked at).
void start_extraction(ExtractorApp& app, AppHost& host, ExtractPrefs request);

}  // namespace quobra
