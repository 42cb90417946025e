#include "textshape/embedded_fonts.h"

#include <thread>
#include <vector>

#include <zstd.h>

namespace quobra {

namespace {

using FontBytes = std::span<const std::uint8_t>;

// The stored frame must say how large the face is; a frame that does not, or
// claims more than any face of ours could be, is a broken build and unpacks
// to nothing rather than to an allocation it names.
constexpr unsigned long long kMaxUnpackedFont = 64ull << 20;

FontBytes unpack(FontBytes frame) {
  const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size == 0 || size > kMaxUnpackedFont)
    return {};
  // Kept for the rest of the run: the font library's faces point into it.
  auto* bytes = new std::vector<std::uint8_t>(static_cast<std::size_t>(size));
  const std::size_t written = ZSTD_decompress(bytes->data(), bytes->size(), frame.data(), frame.size());
  if (ZSTD_isError(written) || written != bytes->size()) {
    delete bytes;
    return {};
  }
  return *bytes;
}

// The worker is detached: it ends by itself once the face is unpacked (a few
// tens of milliseconds), and what it leaves lives as long as the process.
std::shared_future<FontBytes>& chinese_face() {
  static std::shared_future<FontBytes>* face = [] {
    auto* promise = new std::promise<FontBytes>;
    auto* future = new std::shared_future<FontBytes>(promise->get_future().share());
    std::thread([promise] {
      promise->set_value(unpack(stored_font(EmbeddedFont::NotoSansScThin)));
      delete promise;
    }).detach();
    return future;
  }();
  return *face;
}

std::shared_future<FontBytes> ready(FontBytes bytes) {
  std::promise<FontBytes> promise;
  promise.set_value(bytes);
  return promise.get_future().share();
}

}  // namespace

void start_unpacking_fonts() { (void)chinese_face(); }

std::shared_future<FontBytes> embedded_font_later(EmbeddedFont font) {
  if (stored_compressed(font)) return chinese_face();
  return ready(stored_font(font));
}

FontBytes embedded_font(EmbeddedFont font) {
  if (stored_compressed(font)) return chinese_face().get();
  return stored_font(font);
}

}  // namespace quobra
