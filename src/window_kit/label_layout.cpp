/*
 * Lays out and measures single-line labels, sending text in scripts that need shaping down a
 * different path from the rest. Plain text goes to the toolkit's own line layout. Shaped text is
 * rendered to a coverage picture, uploaded as a texture and kept in a process-wide cache with a
 * byte budget, keyed by text, font and scale. Measuring looks in that cache first, then in a small
 * store of recent widths, and only then shapes the text, without making a texture. Both paths must
 * agree on size limits, or text cut to fit by its measured width would be drawn at another one.
 */
#include "window_kit/label_layout.h"

#include <bit>
#include <cmath>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>

#include "i18n/translate.h"
#include "skin/skin_registry.h"
#include "textshape/text_paragraphs.h"
#include "util/display_text.h"
#include "window_kit/toolkit_colour.h"

namespace quobra {
namespace {

// Covers the Arabic blocks with their presentation forms, Devanagari and Bengali with their
// extensions. Running right to left is not the test: Hebrew letters are outside these ranges and
// return false.
bool shaping_code_point(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x0900 && c <= 0x097F) ||
         (c >= 0x0980 && c <= 0x09FF) || (c >= 0xA8E0 && c <= 0xA8FF) || (c >= 0x1CD0 && c <= 0x1CFF);
}

// Pictures above this many pixels a side come from a hostile size, not a label.
constexpr float kMaxShapedPixelSize = 512;

// The scale is part of the key, so a window moved to a screen of another density gets new pictures
// instead of stretched ones.
struct Key {
  std::string text;
  FontKind kind;
  std::uint32_t size_bits, ppp_bits;  // floats compare by their bit patterns
  bool operator==(const Key&) const = default;
};
// The shifts assume a 64-bit size_t. Overlapping bits only cost speed, since equality still
// compares all the fields.
struct KeyHash {
  std::size_t operator()(const Key& k) const {
    return std::hash<std::string>{}(k.text) ^ (std::size_t{k.kind} << 56) ^ (std::size_t{k.size_bits} << 20) ^
           k.ppp_bits;
  }
};

// A least-recently-used cache: the map finds an entry, the list orders the keys by last use, and
// each entry holds its own place in the list. The map, the list and bytes_ must change together
// under lock_. The shaper and hooked members are reached directly, outside that lock.
class ShapedTextCache {
 public:
  // A hit also marks the entry as used in this frame, which keeps insert from dropping it before
  // the frame ends. The caller shares ownership, so its text outlives a later eviction.
  SharedShapedText find(const Key& key, std::uint64_t frame) {
    std::lock_guard hold(lock_);
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    touch(it->second, frame);
    return it->second.shaped;
  }

  void insert(Key key, SharedShapedText shaped, std::uint64_t frame) {
    std::lock_guard hold(lock_);
    // Replacing an entry takes its bytes and list place out first; otherwise bytes_ would count it
    // twice and the list would hold a key with no entry of its own.
    if (auto it = entries_.find(key); it != entries_.end()) {
      bytes_ -= it->second.bytes;
      recency_.erase(it->second.position);
      entries_.erase(it);
    }
    std::uint64_t bytes = shaped->texture ? shaped->texture->byte_size() : 0;
    // The list takes its copy of the key before the map moves it away.
    recency_.push_front(key);
    entries_.emplace(std::move(key), Entry{std::move(shaped), bytes, frame, recency_.begin()});
    bytes_ += bytes;
    // The oldest go first; what this frame drew is the newest and stays, even
    // if that alone passes the budget.
    while (bytes_ > kShapedTextByteBudget && !recency_.empty()) {
      auto oldest = entries_.find(recency_.back());
      // The list is in order of use, so once its last entry belongs to this frame, nothing ahead
      // of it is older and there is nothing left to drop.
      if (oldest->second.last_frame == frame) break;
      bytes_ -= oldest->second.bytes;
      recency_.pop_back();
      entries_.erase(oldest);
    }
  }

  ShapedTextCacheStats stats() {
    std::lock_guard hold(lock_);
    return {entries_.size(), bytes_};
  }
  void clear() {
    std::lock_guard hold(lock_);
    entries_.clear();
    recency_.clear();
    bytes_ = 0;
  }

  ShapeText shaper;
  const toolkit::ToolkitContext* hooked = nullptr;

 private:
  struct Entry {
    SharedShapedText shaped;
    std::uint64_t bytes;
    std::uint64_t last_frame;
    std::list<Key>::iterator position;
  };
  void touch(Entry& e, std::uint64_t frame) {
    e.last_frame = frame;
    // Splicing moves the node without copying the key, and the stored iterator stays valid.
    recency_.splice(recency_.begin(), recency_, e.position);
  }
  std::mutex lock_;
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::list<Key> recency_;  // most recently drawn first
  std::uint64_t bytes_ = 0;
};

ShapedTextCache& cache() {
  static ShapedTextCache instance;
  return instance;
}

// Widths of shaped texts measured without a picture (the candidates of a
// cut), kept for the frame that measured them and the next: a name fitted
// every frame is shaped once, and the texts that pass through are let go.
// Window thread, like the layouts it stands beside.
class ShapedWidths {
 public:
  // A width found in the older map is copied to the current one, so a text asked for in each frame
  // never expires. Measured in frame 7 and asked for again in 8, it is still there in 9; if frame
  // 8 asks only for other texts, it is gone by 9. The pointer holds only until the maps next roll,
  // so copy the value at once.
  const float* find(const Key& key, std::uint64_t frame) {
    roll(frame);
    if (auto it = current_.find(key); it != current_.end()) return &it->second;
    auto it = previous_.find(key);
    if (it == previous_.end()) return nullptr;
    return &current_.emplace(key, it->second).first->second;
  }
  void insert(Key key, float width, std::uint64_t frame) {
    roll(frame);
    current_.emplace(std::move(key), width);
  }

 private:
  void roll(std::uint64_t frame) {
    if (frame == frame_) return;
    previous_ = std::move(current_);
    // A moved-from map is valid but its contents are unspecified, so it is emptied explicitly.
    current_.clear();
    frame_ = frame;
  }
  std::unordered_map<Key, float, KeyHash> current_, previous_;
  std::uint64_t frame_ = 0;
};

// The texture a shaped picture of width x height pixels is drawn from, in
// pixels: the picture itself, cut at the largest texture's width when wider;
// none when it is empty or taller than that.
struct TextureExtent {
  std::uint32_t width, height;
};
// With a limit of 4096, a picture of 5000 x 40 is cut to 4096 x 40, while one of 300 x 5000 gives
// none. Testing for zero and below comes first because a negative size would turn into a huge
// unsigned one.
std::optional<TextureExtent> texture_extent(int width, int height, std::uint32_t max_side) {
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(height) > max_side) return std::nullopt;
  return TextureExtent{std::min(static_cast<std::uint32_t>(width), max_side), static_cast<std::uint32_t>(height)};
}

// One shared empty text instead of null, so callers can read its size without a test.
SharedShapedText empty_shaped() {
  static const SharedShapedText empty = std::make_shared<const ShapedText>();
  return empty;
}

}  // namespace

FontKind font_kind_of(std::string_view family) { return font_kind_for_family(family); }

std::string content_label(std::string_view text) {
  if (!needs_shaping(text)) return std::string(text);
  return isolated_content(text);
}

std::string message_line(std::string_view text) { return content_label(text); }

// Direction is set only where the line's own differs from the interface's: an Arabic line is
// wrapped in a left-to-right interface and returned as it is in a right-to-left one. Text that
// needs no shaping is never wrapped.
std::string interface_line(std::string_view text) {
  if (!needs_shaping(text)) return std::string(text);
  const TextDirection interface =
      interface_is_right_to_left() ? TextDirection::RightToLeft : TextDirection::LeftToRight;
  if (is_right_to_left_line(text) == (interface == TextDirection::RightToLeft)) return std::string(text);
  return with_direction(text, interface);
}

bool needs_shaping(std::string_view text) {
  const std::string valid = display_text(text);
  for (std::size_t i = 0; i < valid.size();) {
    auto b = static_cast<unsigned char>(valid[i]);
    // The lead byte gives the number of bytes that follow. For D8 A7, extra is 1 and D8 leaves
    // 0x18; shifted by six and joined with 0x27 that is U+0627, which is in range. The bytes
    // themselves aren't checked here, so this relies on display_text returning UTF-8.
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra && i + k < valid.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3F);
    if (shaping_code_point(cp)) return true;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return false;
}

toolkit::Vec2 label_size(const LabelLayout& layout) {
  if (const auto* plain = std::get_if<PlainLabel>(&layout)) return plain->layout ? plain->layout->size : toolkit::Vec2{};
  const auto& shaped = std::get<SharedShapedText>(layout);
  return shaped ? shaped->size : toolkit::Vec2{};
}

const ShapeText& default_text_shaper() {
  static const ShapeText shaper = [](std::string_view text, FontKind kind, float px) {
    return shape_and_render(text, kind, px);
  };
  return shaper;
}

PlainLabel layout_plain_text(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font,
                             toolkit::Rgba8 colour) {
  return {ctx.layout_line(text, font), colour};
}

// Only the plain label takes a colour here, from the palette current at this moment. Shaped text
// is a white picture, so its colour is left to the drawing.
LabelLayout layout_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font) {
  if (!needs_shaping(text)) return layout_plain_text(ctx, text, font, toolkit_colour(skin::current_palette().fg));
  return shape_text_cached(ctx, text, font_kind_of(font.family), font.size);
}

void release_label_layout(LabelLayout& layout) { layout = PlainLabel{}; }

float measure_label(toolkit::ToolkitContext& ctx, std::string_view text, const toolkit::FontId& font) {
  if (!needs_shaping(text)) {
    const toolkit::SharedTextLayout layout = ctx.layout_line(text, font);
    return layout ? layout->size.x : 0;
  }
  ShapedTextCache& c = cache();
  const FontKind kind = font_kind_of(font.family);
  // A stand-in shaper (tests) says how wide a text is only by its picture.
  if (c.shaper) return shape_text_cached(ctx, text, kind, font.size)->size.x;
  const float ppp = ctx.pixels_per_point();
  Key key{std::string(text), kind, std::bit_cast<std::uint32_t>(font.size), std::bit_cast<std::uint32_t>(ppp)};
  const std::uint64_t frame = ctx.frame_number();
  // Counts as a use, so measuring a text that has been drawn also keeps its picture from being
  // evicted in this frame.
  if (auto drawn = c.find(key, frame)) return drawn->size.x;
  thread_local ShapedWidths widths;
  if (const float* kept = widths.find(key, frame)) return *kept;
  // As shape_text_cached sizes the picture it would make.
  const float px = font.size * ppp;
  float width = 0;
  // A zero, negative, infinite or NaN size keeps the width at 0, as the empty label has. That 0 is
  // stored like other widths.
  if (px > 0 && std::isfinite(px)) {
    const PictureSize picture = coverage_picture_size(shape_text_run(text, kind, std::min(px, kMaxShapedPixelSize)));
    if (auto extent = texture_extent(picture.width, picture.height, ctx.max_texture_size()))
      width = static_cast<float>(extent->width) / ppp;
  }
  widths.insert(std::move(key), width, frame);
  return width;
}

SharedShapedText shape_text_cached(toolkit::ToolkitContext& ctx, std::string_view text, FontKind kind, float size) {
  ShapedTextCache& c = cache();
  if (c.hooked != &ctx) {
    // The pictures are textures of this window: give them back before its GL context goes.
    c.hooked = &ctx;
    // The cache is static and outlives the window, so capturing it by reference holds. Resetting
    // hooked lets the next window register its own callback, even if its context lands at the same
    // address.
    ctx.on_close([&c] {
      c.clear();
      c.hooked = nullptr;
    });
  }
  const float ppp = ctx.pixels_per_point();
  Key key{std::string(text), kind, std::bit_cast<std::uint32_t>(size), std::bit_cast<std::uint32_t>(ppp)};
  const std::uint64_t frame = ctx.frame_number();
  if (auto found = c.find(key, frame)) return found;

  const float px = size * ppp;
  // Written as a negation so that NaN is caught too. The empty text returned here does not enter
  // the cache.
  if (!(px > 0) || !std::isfinite(px)) return empty_shaped();
  const ShapeText& shaper = c.shaper ? c.shaper : default_text_shaper();
  // A size of 300 at two pixels per point asks for 600 and is drawn at 512. The label's size is
  // later taken from the picture, so it shrinks with it.
  CoveragePicture picture = shaper(text, kind, std::min(px, kMaxShapedPixelSize));
  auto shaped = std::make_shared<ShapedText>();
  const std::optional<TextureExtent> extent = texture_extent(picture.width, picture.height, ctx.max_texture_size());
  const auto pw = static_cast<std::uint32_t>(std::max(picture.width, 0));
  // A picture whose values don't fill its stated size would be read past its end below. It becomes
  // a text with no texture and zero size instead.
  if (extent && picture.values.size() == std::size_t{pw} * extent->height) {
    const std::uint32_t w = extent->width, h = extent->height;
    toolkit::RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        // Rows are pw apart in the source but w apart in the image; they differ when a wide
        // picture was cut.
        const std::uint8_t v = picture.values[std::size_t{y} * pw + x];
        std::uint8_t* px4 = &image.pixels[(std::size_t{y} * w + x) * 4];
        // Coverage in all four channels is premultiplied white, which a tint can turn into any
        // text colour.
        px4[0] = px4[1] = px4[2] = px4[3] = v;
      }
    shaped->texture = ctx.upload_rgba_texture(fmt::format("shaped:{}", display_text(text)), image);
    // A failed upload is an empty label.
    if (shaped->texture) shaped->size = {static_cast<float>(w) / ppp, static_cast<float>(h) / ppp};
  }
  SharedShapedText result = std::move(shaped);
  // Empty results are stored as well, at zero bytes, so a text that failed isn't shaped again in
  // each frame.
  c.insert(std::move(key), result, frame);
  return result;
}

ShapedTextCacheStats shaped_text_cache_stats() { return cache().stats(); }
// Pictures already cached stay and are still returned for their keys; clear the cache to see the
// new shaper's. An empty function brings back the default one.
void set_text_shaper_for_tests(ShapeText shaper) { cache().shaper = std::move(shaper); }
void clear_shaped_text_cache() { cache().clear(); }

}  // namespace quobra
