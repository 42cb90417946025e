// GIF through giflib: only the first frame is decoded, placed on the
// logical screen filled with the background colour. Transparent pixels keep
// the colour of their palette entry.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "picture/picture_decoders.h"

namespace quobra {
namespace {

// read_bytes advances pos only by what it copied, so pos never passes bytes.size().
struct GifSource {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

int read_bytes(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<GifSource*>(gif->UserData);
  // Clamped to what is left, so the copy stays inside the span: with 10 bytes left, a request for
  // 256 copies 10. The short count tells giflib that the data ended.
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), source->bytes.size() - source->pos);
  std::memcpy(out, source->bytes.data() + source->pos, n);
  source->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

std::unexpected<std::string> gif_error(int code) {
  // giflib gives null for a code it has no text for; the number is shown then.
  const char* text = GifErrorString(code);
  return std::unexpected(text ? std::string(text) : fmt::format("GIF error {}", code));
}

}  // namespace

PictureResult decode_gif(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop) {
  GifSource source{bytes};
  int error = 0;
  // giflib keeps &source as UserData for read_bytes. source is declared first, so it outlives the
  // handle.
  std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, read_bytes, &error));
  if (!gif) return gif_error(error);

  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return gif_error(gif->Error);
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(std::string("the GIF holds no picture"));
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif.get(), &code, &block) == GIF_ERROR) return gif_error(gif->Error);
      // The extension's sub-blocks have to be drained, until giflib gives a null block, before the
      // next record can be read.
      while (block) {
        if (DGifGetExtensionNext(gif.get(), &block) == GIF_ERROR) return gif_error(gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return gif_error(gif->Error);
    break;
  }

  const GifImageDesc& frame = gif->Image;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
    return std::unexpected(std::string("the GIF frame has no size"));
  // A zero screen side falls back to the frame's far edge: Left 10 and Width 100 give 110.
  std::uint64_t width = gif->SWidth > 0 ? gif->SWidth : static_cast<std::uint64_t>(frame.Left) + frame.Width;
  std::uint64_t height = gif->SHeight > 0 ? gif->SHeight : static_cast<std::uint64_t>(frame.Top) + frame.Height;
  // The frame may be larger than the screen, and line and order are sized by the frame, so it
  // needs its own check; allocate_picture checks only the screen.
  if (auto ok = check_picture_size(frame.Width, frame.Height); !ok) return std::unexpected(ok.error());
  const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!colours) return std::unexpected(std::string("the GIF has no colour table"));
  auto picture = allocate_picture(width, height);
  if (!picture) return picture;

  // Without a global table, or with an index beyond it, the screen stays at the zeros of
  // allocate_picture, which is black.
  if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount) {
    const GifColorType& bg = gif->SColorMap->Colors[gif->SBackGroundColor];
    for (std::size_t i = 0; i < picture->pixels.size(); i += 3) {
      picture->pixels[i] = bg.Red;
      picture->pixels[i + 1] = bg.Green;
      picture->pixels[i + 2] = bg.Blue;
    }
  }
  // Interlaced frames arrive in four passes of rows.
  std::vector<int> order;
  // order maps the n-th row read to its place in the frame. For a height of 10 the passes give 0
  // 8, 4, 2 6, 1 3 5 7 9.
  if (frame.Interlace) {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) order.push_back(y);
  } else {
    for (int y = 0; y < frame.Height; ++y) order.push_back(y);
  }
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i % kRowsBetweenStopChecks == 0 && stop_asked(stop)) return std::unexpected(std::string(kPictureStopped));
    const int y = order[i];
    // Rows are compressed as one stream, so a row below the screen is still read and only then
    // skipped.
    if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR) return gif_error(gif->Error);
    std::uint64_t py = static_cast<std::uint64_t>(frame.Top) + y;
    if (py >= height) continue;
    for (int x = 0; x < frame.Width; ++x) {
      std::uint64_t px = static_cast<std::uint64_t>(frame.Left) + x;
      if (px >= width) break;
      std::uint8_t* out = picture->pixels.data() + (py * width + px) * 3;
      // An index beyond the colour table leaves the background in place.
      if (line[x] < colours->ColorCount) {
        out[0] = colours->Colors[line[x]].Red;
        out[1] = colours->Colors[line[x]].Green;
        out[2] = colours->Colors[line[x]].Blue;
      }
    }
  }
  return picture;
}

}  // namespace quobra
