#pragma once
// Textures as screens see them: a shared handle to an uploaded picture. The
// renderer frees the video memory when the last handle goes, on the window
// thread at the start of the next frame; a handle that outlives the window is
// inert.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quobra::toolkit {

// Width × height pixels of four bytes r, g, b, a, row by row from the top.
struct RgbaImage {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

// One uploaded texture. The releaser runs once, from the destructor of the
// last handle; it must be safe to call from any thread.
class Texture {
 public:
  Texture(std::uint64_t id, std::string name, std::uint32_t width, std::uint32_t height,
          std::function<void(std::uint64_t)> releaser)
      : id_(id), name_(std::move(name)), width_(width), height_(height), releaser_(std::move(releaser)) {}
  ~Texture() {
    if (releaser_) releaser_(id_);
  }
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  std::uint64_t id() const { return id_; }
  const std::string& name() const { return name_; }
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  std::uint64_t byte_size() const { return std::uint64_t{width_} * height_ * 4; }

 private:
  std::uint64_t id_;
  std::string name_;
  std::uint32_t width_, height_;
  std::function<void(std::uint64_t)> releaser_;
};

// Null means "no texture" (a failed upload): painting it draws nothing.
using TextureHandle = std::shared_ptr<const Texture>;

}  // namespace quobra::toolkit
