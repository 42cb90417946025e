/*
 * Each lookup packs all its inputs into one byte-string key, tries this frame's map, then the last
 * frame's, and calls make() only when both miss.
 */
#include "toolkit/text_layout_cache.h"

#include <cstring>

namespace quobra::toolkit {
namespace {

// Compares by bits, so 0.0f and -0.0f give different keys.
void append_float(std::string& key, float v) {
  char bytes[sizeof v];
  std::memcpy(bytes, &v, sizeof v);
  key.append(bytes, sizeof v);
}

}  // namespace

SharedTextLayout TextLayoutCache::get(std::string_view text, const FontId& font, float ppp, float spacing,
                                      const ParagraphStyle* paragraph, const std::function<SharedTextLayout()>& make) {
  // Floats go in by their bit patterns; the family's length keeps family and
  // text apart whatever bytes either holds.
  std::string key;
  key.reserve(text.size() + font.family.size() + 32);
  append_float(key, static_cast<float>(font.family.size()));
  key += font.family;
  append_float(key, font.size);
  append_float(key, ppp);
  append_float(key, spacing);
  key += paragraph ? 'p' : 'l';
  if (paragraph) {
    append_float(key, paragraph->wrap_width);
    append_float(key, paragraph->line_height);
    key += paragraph->centred ? 'c' : 'n';
  }
  key += text;
  if (auto it = current_.find(key); it != current_.end()) return it->second;
  if (auto it = previous_.find(key); it != previous_.end()) {
    // Copied first, because erase destroys the map's own handle; moving the entry to current_
    // carries it past the next frame_started().
    auto layout = it->second;
    previous_.erase(it);
    current_.emplace(std::move(key), layout);
    return layout;
  }
  auto layout = make();
  // A null result from make() is cached too.
  current_.emplace(std::move(key), layout);
  return layout;
}

void TextLayoutCache::frame_started() {
  previous_ = std::move(current_);
  // A moved-from map has unspecified contents, so it is emptied explicitly.
  current_.clear();
}

}  // namespace quobra::toolkit
