#pragma once
// The CREATE PACKAGE dialog's state and its scrolling form: the cover, the
// name, author and description, the password typed twice, the terms and
// whether they go with the package, the destination folder, and what to
// package. The form edits the fields in place and reports, for one frame,
// the three things the dialog acts on (a cover file chosen, "Remove"
// clicked, paths chosen to add); it starts no job and plays no sound.
//
// The rules the dialog applies (readiness, adding paths, the count line)
// are plain functions beside it. Window thread only; the passwords live
// only in SecretStrings, wiped when the form goes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archiver/cover_import_job.h"
#include "archiver/dialogs/dialog_state.h"
#include "archiver/package_export_job.h"
#include "desktop/file_chooser.h"
#include "util/secret_string.h"
#include "window_kit/form_widgets.h"
#include "window_kit/picture_loader.h"

namespace quobra {

struct CreatePackageForm final : DialogState {
  PictureLoader cover_preview;  // "pkg-cover", decoded from `cover` on a worker when first drawn
  std::vector<std::string> files;        // in the order added, no two the same place
  std::string name;
  std::string author;
  std::string description;
  SecretString password;
  SecretString password_confirm;
  std::string eula_text;  // kept while the switch is off
  std::string destination;
  std::optional<std::vector<std::uint8_t>> cover;  // the 1024 × 1024 JPEG
  std::optional<std::string> message;              // the error line above the buttons
  std::optional<RunningPackageExport> job;
  bool eula_on = false;
  // What the export thread runs; export_package unless a test says otherwise.
  PackageExporter exporter;
  // The cover being imported on a worker, until its result is taken; the
  // tile shows its plain shade meanwhile. What that worker runs:
  // import_cover_picture unless a test says otherwise.
  CoverImport cover_import;
  CoverImporter cover_importer;
  bool click_when_imported = false;  // a dropped cover clicks once it arrives
};

struct PackageFormEvents {
  std::optional<std::filesystem::path> picked_cover_path;
  bool remove_cover = false;
  std::optional<std::vector<std::string>> added_paths;
};

// The choosers the form asks; either may be missing, which chooses nothing.
struct PackageFormChoosers {
  FileChooser* files = nullptr;  // the cover picture, the files, the folder to package
  FolderChooser destination;     // Browse
};

// A fresh form: the remembered author, terms, switch and destination.
std::unique_ptr<CreatePackageForm> open_create_package_form();

// "package-eula.txt" beside the settings when it is UTF-8 text, else empty.
std::string read_remembered_eula();

// Create Package acts: no export and no cover import runs, a name, files, a password typed the
// same twice byte for byte, terms when they are attached, a destination.
bool package_form_ready(const CreatePackageForm& form);

// Appends each path unless one already listed names the same place; how
// many were added.
std::size_t add_package_paths(std::vector<std::string>& files, const std::vector<std::string>& added);

// "{} files" with the count (also for one), or the invitation when empty.
std::string package_files_line(std::size_t count);

// Draws the form into the dialog's scroll area (or measures it).
void show_create_package_form(DialogForm& form, CreatePackageForm& state, PackageFormEvents& events,
                              const PackageFormChoosers& choosers);

}  // namespace quobra
