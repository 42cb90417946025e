#pragma once
// Test support for the screens that ask a FileChooser: answers each call
// with the next scripted result (nothing chosen once the script is used up)
// and records every request, so a screen's chooser buttons are tested
// without a desktop. Single-threaded, like the window that calls it.

#include <deque>
#include <utility>
#include <vector>

#include "desktop/file_chooser.h"

namespace quobra {

class ScriptedFileChooser final : public FileChooser {
 public:
  enum class Kind { OpenFile, OpenFolder, SaveFile };

  // One request as it was asked; fields a kind does not have stay empty.
  struct Asked {
    Kind kind = Kind::OpenFile;
    std::string title;
    ChooserParent parent;
    std::optional<ChooserFilter> filter;
    bool multiple = false;
    std::filesystem::path start_folder;
    std::string proposed_name;
  };

  void answer(ChooserResult result) { script_.push_back(std::move(result)); }
  const std::vector<Asked>& asked() const { return asked_; }

  ChooserResult open_file(const OpenFileRequest& r) override {
    return next({Kind::OpenFile, r.title, r.parent, r.filter, r.multiple, r.start_folder, {}});
  }
  ChooserResult open_folder(const OpenFolderRequest& r) override {
    return next({Kind::OpenFolder, r.title, r.parent, std::nullopt, false, r.start_folder, {}});
  }
  ChooserResult save_file(const SaveFileRequest& r) override {
    return next({Kind::SaveFile, r.title, r.parent, r.filter, false, r.start_folder, r.proposed_name});
  }

 private:
  ChooserResult next(Asked asked) {
    asked_.push_back(std::move(asked));
    if (script_.empty()) return ChosenPaths{};
    ChooserResult result = std::move(script_.front());
    script_.pop_front();
    return result;
  }

  std::deque<ChooserResult> script_;
  std::vector<Asked> asked_;
};

}  // namespace quobra
