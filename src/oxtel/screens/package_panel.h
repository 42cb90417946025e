#pragma once
// The form of the extractor's package dialog: what the package is (its
// summary and description), what it asks for (its licence, with the approval
// button), the password field and the destination folder with Browse. The
// form keeps no state: it edits the dialog's fields passed in, and it scrolls
// as a whole in its own area while a long licence scrolls in its own box.
// Window thread, during a frame.

#include <string>

#include "package/package_info.h"
#include "toolkit/painter.h"
#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"
#include "util/secret_string.h"
#include "window_kit/form_widgets.h"

namespace quobra {

// The fields of the package dialog the form shows and edits.
struct PackageFormFields {
  const PackageInfo& info;
  SecretString& password;
  std::string& destination;
  bool& terms_approved;
  // The package's cover is still being read and decoded: its tile keeps its
  // room, so the lines below do not jump when it arrives.
  bool cover_coming = false;
};

// The form top to bottom in `form` (measured or drawn, as the form is).
void show_package_body(DialogForm& form, const toolkit::TextureHandle& cover, PackageFormFields fields,
                       const FolderChooser& choose_folder);
// The destination editor and its Browse button; a cancelled chooser leaves
// the destination as it was.
void package_destination_row(DialogForm& form, std::string& destination, const FolderChooser& choose_folder);
// The form in a vertical scroll area over `area`.
void package_body_scroll(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& area,
                         const toolkit::TextureHandle& cover, PackageFormFields fields,
                         const FolderChooser& choose_folder);

}  // namespace quobra
