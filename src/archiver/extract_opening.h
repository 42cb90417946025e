#pragma once
// The first look at an archive the window was given instead of files to
// compress: its size over all volumes, how many volumes there are, whether it
// is encrypted, its legal statement and whether that was accepted already in
// this process, and the folder proposed for it. The Extract dialog is drawn
// from this state and starts the extraction job from it.
//
// The look reads the header through the archive reader itself, stopping
// before any password is asked, and the status of the volume files; it runs
// on the window's thread and never fails: whatever cannot be read keeps the
// defaults (not encrypted, no statement, approved), and the extraction then
// reports what it can or cannot read.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "archiver/extract_job.h"
#include "util/secret_string.h"

namespace quobra {

struct ExtractDialogState {
  std::string archive_path;  // the first volume, or a self-extracting file
  SecretString password;     // typed in the dialog
  std::string destination;   // the proposal; edited in the dialog
  std::optional<std::string> legal_statement;
  std::optional<std::string> message;                        // the failure of an extraction
  std::optional<std::pair<std::string, std::uint64_t>> result;  // destination and files of a success
  std::optional<std::chrono::steady_clock::time_point> started;
  std::uint64_t total_size = 0;  // bytes of archive data over all volumes
  std::optional<RunningExtraction> job;
  std::uint32_t volume_count = 1;
  bool encrypted = false;  // a password is needed
  bool approved = true;    // no statement, or it was accepted already; the dialog sets it on approval
};

// Callers starting from any volume's name pass find_first_volume's answer.
ExtractDialogState open_extract_dialog(const std::string& path);

}  // namespace quobra
