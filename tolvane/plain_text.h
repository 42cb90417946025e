#pragma once
// The plain bytes of a stream and a position in them, shared by the reader,
// the hash chains and the predictors.

#include <cstdint>
#include <vector>

namespace tolvane {

// data[prefix_length..] is the plain text of the current call; earlier bytes
// are history that references may reach. pos_offset is the stream position of
// data[prefix_length].
struct PlainText {
  std::vector<std::uint8_t> data;
  std::uint32_t prefix_length = 0;
  std::uint32_t pos_offset = 0;
};

// A position (offset into data) over a PlainText that must outlive it.
struct TolvaneInput {
  const PlainText* text = nullptr;
  std::uint32_t pos = 0;

  const std::uint8_t* bytes() const { return text->data.data(); }
  std::uint32_t size() const { return static_cast<std::uint32_t>(text->data.size()); }
  std::uint32_t remaining() const { return size() - pos; }
  // Stream position of the current offset.
  std::uint32_t stream_pos() const { return text->pos_offset + pos - text->prefix_length; }
  bool at_end() const { return pos >= size(); }
  void advance(std::uint32_t n) { pos += n; }
};

}  // namespace tolvane
