/*
 * Turns a canvas into bytes, a hash, a PFM or a PNG, and reads a PNG back. Both writers take the
 * same path: FreshFile opens a temporary, the pixels go into it, close_file tells whether all of
 * them were written, and finish renames or removes it. The close has to come before finish, since
 * buffered data can still fail to reach the file at that point.
 */
#include "skin_scenes/scene_image_file.h"

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "skin_scenes/scene_math.h"

namespace quobra::scenes {

namespace fs = std::filesystem;

std::uint8_t scene_byte(float channel) {
  // The cast truncates, so adding 0.5 rounds: 0.5 gives 128.0 and 128, 1.0 gives 255.5 and 255.
  // NaN passes clamp01 unchanged because both comparisons are false, which leaves it to
  // saturating_cast.
  return static_cast<std::uint8_t>(saturating_cast<int>(clamp01(channel) * 255.0f + 0.5f));
}

std::vector<std::uint8_t> canvas_rgb8(const SceneCanvas& canvas) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(canvas.pixels.size() * 3);
  for (const ScenePixel& p : canvas.pixels) {
    rgb.push_back(scene_byte(p.r));
    rgb.push_back(scene_byte(p.g));
    rgb.push_back(scene_byte(p.b));
  }
  return rgb;
}

std::uint64_t canvas_hash(const SceneCanvas& canvas) {
  std::uint64_t h = 14695981039346656037ULL;
  auto mix = [&h](float v) {
    // Hashing the bit pattern tells apart values that compare equal, such as 0.0 and -0.0. The
    // shifts take the low byte first on any host.
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int k = 0; k < 4; ++k) {
      h ^= (bits >> (8 * k)) & 0xFFu;
      h *= 1099511628211ULL;
    }
  };
  for (const ScenePixel& p : canvas.pixels) {
    mix(p.r);
    mix(p.g);
    mix(p.b);
  }
  return h;
}

namespace {

// A new file beside the target, created exclusively (never through a link
// planted at a guessable name), closed with the FILE.
struct FreshFile {
  FreshFile(const FreshFile&) = delete;
  FreshFile& operator=(const FreshFile&) = delete;
  explicit FreshFile(const fs::path& target) {
    std::string name = target.string() + ".XXXXXX";
    // mkstemp replaces the X characters in place, so afterwards name holds the real path.
    const int fd = mkstemp(name.data());
    if (fd < 0) return;
    // mkstemp makes the file accessible to its owner only, and the later rename keeps the mode, so
    // it is widened here.
    fchmod(fd, 0644);
    file = fdopen(fd, "wb");
    // The FILE takes over the descriptor only when fdopen succeeds; until then it must be closed
    // by hand.
    if (file == nullptr) {
      close(fd);
      unlink(name.c_str());
      return;
    }
    path = name;
  }
  ~FreshFile() {
    if (file != nullptr) std::fclose(file);
  }
  // Flushes and closes; false when any write failed.
  bool close_file() {
    const bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
    const bool closed = std::fclose(file) == 0;
    // fclose ends the FILE even when it reports failure, so the pointer is cleared to keep the
    // destructor from closing it twice.
    file = nullptr;
    return ok && closed;
  }
  std::FILE* file = nullptr;
  fs::path path;
};

// Moves the finished temporary into place, or removes it.
std::optional<std::string> finish(const fs::path& temp, const fs::path& path, bool written) {
  std::error_code ec;
  if (!written) {
    fs::remove(temp, ec);
    return "cannot write " + path.string();
  }
  // The temporary shares the target's directory, so this stays on one file system and replaces an
  // existing target in one step.
  fs::rename(temp, path, ec);
  if (ec) {
    fs::remove(temp, ec);
    return "cannot write " + path.string() + ": " + ec.message();
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> write_pfm(const SceneCanvas& canvas, const fs::path& path) {
  FreshFile temp(path);
  if (temp.file == nullptr) return "cannot write " + path.string();
  // A negative scale marks little-endian floats; rows run bottom to top.
  const std::string header = "PF\n" + std::to_string(canvas.width) + " " + std::to_string(canvas.height) + "\n-1.0\n";
  bool written = std::fwrite(header.data(), 1, header.size(), temp.file) == header.size();
  std::vector<unsigned char> row(canvas.width * 12);
  // Testing before the decrement lets the unsigned j run from height - 1 down to 0; a failed row
  // ends the loop.
  for (std::size_t j = canvas.height; written && j-- > 0;) {
    for (std::size_t i = 0; i < canvas.width; ++i) {
      const ScenePixel& p = canvas.pixels[j * canvas.width + i];
      const float values[3] = {p.r, p.g, p.b};
      for (std::size_t c = 0; c < 3; ++c) {
        const auto bits = std::bit_cast<std::uint32_t>(values[c]);
        // Green of column 2 starts at byte 2 * 12 + 1 * 4 = 28.
        for (std::size_t k = 0; k < 4; ++k) row[i * 12 + c * 4 + k] = static_cast<unsigned char>(bits >> (8 * k));
      }
    }
    written = std::fwrite(row.data(), 1, row.size(), temp.file) == row.size();
  }
  // close_file stands first so that it runs even after a failed write.
  written = temp.close_file() && written;
  return finish(temp.path, path, written);
}

std::optional<std::string> write_png(const SceneCanvas& canvas, const fs::path& path) {
  const std::vector<std::uint8_t> rgb = canvas_rgb8(canvas);
  FreshFile temp(path);
  if (temp.file == nullptr) return "cannot write " + path.string();
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(canvas.width);
  image.height = static_cast<png_uint_32>(canvas.height);
  image.format = PNG_FORMAT_RGB;
  bool written = png_image_write_to_stdio(&image, temp.file, 0, rgb.data(),
                                          static_cast<png_int_32>(canvas.width * 3), nullptr) != 0;
  png_image_free(&image);
  written = temp.close_file() && written;
  return finish(temp.path, path, written);
}

std::optional<Rgb8Image> read_png_rgb8(const fs::path& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  Rgb8Image out;
  out.width = image.width;
  out.height = image.height;
  // The size depends on image.format, so the format has to be set before this.
  out.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return out;
}

}  // namespace quobra::scenes
