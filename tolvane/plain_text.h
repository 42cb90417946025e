#pragma once
// The plain bytes of a stream and a position in them, shared by the reader,
// the hash chains and the predictors.

#include <cstdint>
#include <vector>

namespace tolvane {

// data[prefix_length..] is the plain text of the current call; earlier bytes
// are history that references may reach. pos_offset is the stream position of
// data[prefix_length].
//
// A streamed rebuild keeps only a window of the text in data: `pending`
// bytes of the stream follow data and are not loaded yet (0 whenever the
// whole text is in data).
struct PlainText {
  std::vector<std::uint8_t> data;
  std::uint32_t prefix_length = 0;
  std::uint32_t pos_offset = 0;
  std::uint32_t pending = 0;
};

// A window never drops the bytes a reference may reach back to, and keeps
// what one step may read ahead (a whole stored block) loaded.
inline constexpr std::uint32_t kWindowHistory = 65536;
inline constexpr std::uint32_t kWindowLookahead = 65536 + 1024;

struct TolvaneInput;

// Loads more of a streamed text: drops bytes more than kWindowHistory
// before input.pos (moving input.pos with them) and appends the next ones.
class PlainWindow {
 public:
  virtual ~PlainWindow() = default;
  virtual void top_up(TolvaneInput& input) = 0;
};

// A position (offset into data) over a PlainText that must outlive it.
// Sizes count the pending bytes too, so every prediction sees the whole
// stream; reads stay within kWindowLookahead of pos.
struct TolvaneInput {
  const PlainText* text = nullptr;
  std::uint32_t pos = 0;
  PlainWindow* window = nullptr;  // set for a streamed text

  const std::uint8_t* bytes() const { return text->data.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(text->data.size()) + text->pending; }
  std::uint32_t remaining() const { return size() - pos; }
  // Stream position of the current offset.
  std::uint32_t stream_pos() const { return text->pos_offset + pos - text->prefix_length; }
  bool at_end() const { return pos >= size(); }
  void advance(std::uint32_t n) { pos += n; }
  // Before a step that reads ahead of pos.
  void top_up() {
    if (window && text->pending != 0 && text->data.size() - pos < kWindowLookahead) window->top_up(*this);
  }
};

}  // namespace tolvane
