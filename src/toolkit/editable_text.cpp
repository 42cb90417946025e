/*
 * Splices a secret by copying the head, the new bytes and the tail into a fresh buffer that then
 * replaces the old.
 */
#include "toolkit/editable_text.h"

#include <cstring>

#include "util/secret_string.h"

namespace quobra::toolkit {

std::string_view SecretEditableText::view() const { return text_.view(); }

void SecretEditableText::replace(std::size_t from, std::size_t count, std::string_view with) {
  const std::size_t old_size = text_.size();
  SecretBytes next(old_size - count + with.size());
  std::uint8_t* out = next.data();
  if (from > 0) std::memcpy(out, text_.data(), from);
  if (!with.empty()) std::memcpy(out + from, with.data(), with.size());
  const std::size_t tail = old_size - from - count;
  if (tail > 0) std::memcpy(out + from + with.size(), text_.data() + from + count, tail);
  // The old bytes last until here, so the inserted ones may view the text itself.
  text_ = std::move(next);
}

}  // namespace quobra::toolkit
