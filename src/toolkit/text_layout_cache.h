#pragma once
// Keeps the text layouts of the last two frames, so that a label drawn every
// frame is laid out once. A layout not asked for during a whole frame is
// dropped at the next frame's start, so the cache holds at most what two
// frames showed, whatever texts pass through a window.
//
// Belongs to the window thread.

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "toolkit/text_layout.h"

namespace quobra::toolkit {

class TextLayoutCache {
 public:
  // The cached layout for the key, or the one make() builds (then cached).
  SharedTextLayout get(std::string_view text, const FontId& font, float pixels_per_point, float letter_spacing,
                       const ParagraphStyle* paragraph, const std::function<SharedTextLayout()>& make);
  void frame_started();
  std::size_t size() const { return current_.size() + previous_.size(); }

 private:
  std::unordered_map<std::string, SharedTextLayout> current_, previous_;
};

}  // namespace quobra::toolkit
