#pragma once
// The one dialog of the extractor's window. Each alternative holds what its
// dialog shows and edits between frames; the alternatives keep a fixed order,
// and their index is the dialog's tag (ModalTag). Replacing the value drops
// the old dialog with everything it owns; dialogs are never stacked.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/exists_choice.h"
#include "package/package_info.h"
#include "soundbank/sound_bank_info.h"
#include "util/secret_string.h"

namespace quobra {

struct NoModal {};
struct PasswordPromptModal {
  std::optional<std::string> error;  // the previous attempt's failure
  std::string archive_path;
  SecretString password;             // the field's contents
};
struct LegalStatementModal {
  std::optional<SecretString> password;  // given before the statement was asked for
  std::string archive_path;
  std::string statement;
};
struct CoverModal {};
// What to do with a file that already exists: 0 replace, 1 keep both, 2 skip.
struct ExtractToModal {
  std::string destination;
  std::optional<std::vector<NodeIndex>> selection;  // none: the whole archive
  bool keep_folders = true;
  bool show_files = true;
  ExistsChoice exists_choice = ExistsChoice::KeepBoth;
};
struct DeleteConfirmModal {
  std::vector<NodeIndex> nodes;
};
struct ViewerState;  // the viewer's text, rows and find (text_viewer.h)
struct ViewerModal {
  NodeIndex node = 0;  // the entry shown, or being loaded
  // What the viewer shows; shared so that the dialog value stays copyable.
  std::shared_ptr<ViewerState> state = {};
};
struct MessageModal {
  std::string title;
  std::string text;
  bool success = false;
};
struct LibraryInfoModal {
  SoundBankInfo info;
  std::string path;
};
class PackageResultSlot;  // the package thread's outcome (package_job.h)
// The folder a package was unpacked to and the number of files written.
struct PackageDone {
  std::string destination;
  std::uint64_t files = 0;
};
struct PackageOpenModal {
  std::string path;
  PackageInfo info;
  SecretString password;
  std::string destination;
  bool terms_approved = false;  // true when the package has no licence text
  std::optional<std::string> error = std::nullopt;   // the last failure, shown above the buttons
  std::optional<PackageDone> result = std::nullopt;  // set once unpacked: the dialog shows its done view
  // The running package thread's outcome; the thread itself belongs to the
  // window's workers, so dropping the dialog never stops it.
  std::shared_ptr<PackageResultSlot> job = {};
};
struct AboutModal {};
struct ArchiverMissingModal {};

using Modal = std::variant<NoModal, PasswordPromptModal, LegalStatementModal, CoverModal, ExtractToModal,
                           DeleteConfirmModal, ViewerModal, MessageModal, LibraryInfoModal, PackageOpenModal,
                           AboutModal, ArchiverMissingModal>;

}  // namespace quobra
