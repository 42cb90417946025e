#pragma once
// The OPEN PACKAGE dialog: unpacks a package dropped on the archiver window.
// It shows what the package holds (cover, name, author, file count,
// description), its licence text with an approval switch when it carries
// one, asks for the password and the destination, unpacks on a job thread
// and ends with the number of files written and a button that opens their
// folder. Window thread only; the job shares nothing with the window but
// the repaint request it makes when it succeeds.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "archiver/dialogs/dialog_state.h"
#include "package/package_info.h"
#include "package/package_open.h"
#include "util/background_job.h"
#include "util/secret_string.h"
#include "util/window_workers.h"
#include "window_kit/picture_loader.h"

namespace quobra {

struct DialogFrame;

using PackageOpenOutcome = std::expected<PackageOpenResult, std::string>;
// What the job thread runs on the request; the package reader's unpacking
// unless a test puts its own in.
using PackageOpenJob = std::function<PackageOpenOutcome(const PackageOpenRequest&)>;

// The job Extract starts when no other is put in: the package reader's
// unpacking of the request, on the job's thread.
PackageOpenOutcome run_package_open_job(const PackageOpenRequest& request);

// The unpacking on its thread. The worker stays in the window's registry
// until its result is collected, so a window that closes while it runs
// waits for the last file instead of ending the process under it.
struct RunningPackageOpen {
  std::shared_ptr<BackgroundJob<PackageOpenOutcome>> thread;
  WindowWorkers::WorkerId worker = 0;
};

// The dialog's state, rebuilt each time the dialog opens and dropped with it.
// Form: no result and no job; running: `job` set; result: `result_folder` set.
struct OpenPackageDialogState final : DialogState {
  std::string package_path;
  PackageInfo info;
  // The cover, decoded on a worker once; a cover that does not decode is
  // not tried again every frame.
  PictureLoader cover;
  SecretString password;  // as typed; wiped when the dialog goes
  std::string destination;
  std::optional<std::string> message;
  std::optional<std::string> result_folder;
  std::uint64_t result_count = 0;
  std::optional<RunningPackageOpen> job;
  // A package that carries a licence text, even an empty one, opens only
  // once it has been approved.
  bool approved = true;
  PackageOpenJob run_job;
};

// The dialog for the package at path, its header read again (it may have
// changed since the drop); the reader's text when the header cannot be read.
std::expected<std::unique_ptr<OpenPackageDialogState>, std::string> open_package_dialog(const std::string& path);

// The remembered "package_dest" when it is not blank, else the window's
// default destination.
std::string proposed_package_destination();

// The destination without Unicode white space at either end.
std::string trimmed_package_destination(std::string_view destination);

// Extract acts only with no job running, the licence approved (when there is
// one), a password and a destination that is not blank.
bool package_extract_ready(const OpenPackageDialogState& state);

// What Extract hands to the job: the password exactly as typed, the
// destination trimmed, and the licence text shown (even an empty one).
PackageOpenRequest package_open_request(const OpenPackageDialogState& state, RepaintRequest repaint);

// "1 file extracted to …", "2 files extracted to …".
std::string package_result_text(std::uint64_t files, std::string_view folder);

void draw_open_package_dialog(DialogFrame& frame, OpenPackageDialogState& state);

}  // namespace quobra
