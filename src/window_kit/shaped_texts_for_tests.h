#pragma once
// Test support: while one of these lives, every label that needs shaping is
// shaped by a stand-in that keeps the text it was given, so a test on the
// recording toolkit can read back what a shaped label says and in which
// order it reads (visual_order). The cache is emptied on both ends.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "window_kit/label_layout.h"

namespace quobra::testing_support {

class ShapedTextsSeen {
 public:
  ShapedTextsSeen() {
    clear_shaped_text_cache();
    set_text_shaper_for_tests([this](std::string_view text, FontKind, float px) {
      texts_.emplace_back(text);
      CoveragePicture picture;
      picture.width = static_cast<int>(text.size()) + 4;
      picture.height = static_cast<int>(px) + 4;
      picture.values.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 255);
      return picture;
    });
  }
  ~ShapedTextsSeen() {
    clear_shaped_text_cache();
    set_text_shaper_for_tests({});
  }
  ShapedTextsSeen(const ShapedTextsSeen&) = delete;
  ShapedTextsSeen& operator=(const ShapedTextsSeen&) = delete;

  // Forgets what was shaped so far, the cache included, so the next frame
  // shapes its labels again.
  void reset() {
    texts_.clear();
    clear_shaped_text_cache();
  }
  // The texts shaped since the last reset that contain `part`.
  std::vector<std::string> containing(std::string_view part) const {
    std::vector<std::string> found;
    std::copy_if(texts_.begin(), texts_.end(), std::back_inserter(found),
                 [&](const std::string& t) { return t.find(part) != std::string::npos; });
    return found;
  }

 private:
  std::vector<std::string> texts_;
};

}  // namespace quobra::testing_support
