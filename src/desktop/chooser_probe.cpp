// A test-build tool for looking at the desktop's chooser by hand: asks the
// portal once and prints each chosen path on its own line, "cancelled", or
// the error on standard error (status 1).
//
//   chooser_probe open|several|folder|save [start-folder] [x11-parent-id]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop/portal_file_chooser.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: chooser_probe open|several|folder|save [start-folder] [x11-parent-id]\n");
    return 2;
  }
  const std::string kind = argv[1];
  const std::filesystem::path folder = argc > 2 ? argv[2] : "";
  const quobra::ChooserParent parent{argc > 3 ? std::strtoull(argv[3], nullptr, 0) : 0};
  quobra::PortalFileChooser chooser;
  quobra::ChooserResult result;
  if (kind == "open") {
    result = chooser.open_file({"Choose a .qob archive", parent, quobra::ChooserFilter{"Quobra", {"*.qob"}}, false, folder});
  } else if (kind == "several") {
    result = chooser.open_file({"Choose the files to compress", parent, std::nullopt, true, folder});
  } else if (kind == "folder") {
    result = chooser.open_folder({"Where should the .qob archives be saved?", parent, folder});
  } else {
    result = chooser.save_file({"Save the archive as", parent, quobra::ChooserFilter{"Quobra", {"*.qob"}}, folder,
                                "archive.qob"});
  }
  if (!result) {
    std::fprintf(stderr, "%s\n", result.error().c_str());
    return 1;
  }
  if (!*result) std::puts("cancelled");
  else
    for (const auto& path : **result) std::puts(path.c_str());
  return 0;
}
