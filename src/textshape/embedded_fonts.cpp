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

FontBytes unpack(FontBytes frame, std::vector<std::uint8_t>& into) {
  const unsigned long long size = ZSTD_getFrameContentSize(frame.data(), frame.size());
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == ZSTD_CONTENTSIZE_ERROR || size == 0 || size > kMaxUnpackedFont)
    return {};
  into.resize(static_cast<std::size_t>(size));
  const std::size_t written = ZSTD_decompress(into.data(), into.size(), frame.data(), frame.size());
  if (ZSTD_isError(written) || written != into.size()) {
    into.clear();
    return {};
  }
  return into;
}

// The face is unpacked once, on a worker of its own, into bytes kept for the
// rest of the run (the font library's faces point into them). The worker is
// joined at exit, never detached; it is declared last so that it starts only
// once what it fills exists, and is joined before that goes.
class ChineseFace {
 public:
  ChineseFace()
      : worker_([this] { promise_.set_value(unpack(stored_font(EmbeddedFont::NotoSansScThin), bytes_)); }) {}
  ChineseFace(const ChineseFace&) = delete;
  ChineseFace& operator=(const ChineseFace&) = delete;

  const std::shared_future<FontBytes>& bytes() const { return future_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::promise<FontBytes> promise_;
  std::shared_future<FontBytes> future_ = promise_.get_future().share();
  std::jthread worker_;
};

const std::shared_future<FontBytes>& chinese_face() {
  static const ChineseFace face;
  return face.bytes();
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
