#pragma once
// The one dialog of the extractor's window, as far as the browser's actions
// open or close it. The dialog screens draw these and hand back requests.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "oxtel/archive_view.h"

namespace quobra {

struct NoModal {};
struct ViewerModal {
  NodeIndex node = 0;  // the entry shown, or being loaded
};
struct DeleteConfirmModal {
  std::vector<NodeIndex> nodes;
};
// What to do with a file that already exists: 0 replace, 1 keep both, 2 skip.
struct ExtractToModal {
  std::string destination;
  std::optional<std::vector<NodeIndex>> selection;  // none: the whole archive
  bool keep_folders = true;
  bool show_files = true;
  std::uint8_t exists_choice = 1;
};
struct ArchiverMissingModal {};
struct MessageModal {
  std::string title;
  std::string text;
  bool success = false;
};

using Modal = std::variant<NoModal, ViewerModal, DeleteConfirmModal, ExtractToModal, ArchiverMissingModal, MessageModal>;

}  // namespace quobra
