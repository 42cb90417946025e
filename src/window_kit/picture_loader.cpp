#include "window_kit/picture_loader.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>

#include "picture/texture_picture.h"

namespace quobra {

struct PictureLoader::Decoding {
  std::mutex lock;
  std::optional<toolkit::RgbaImage> image;  // guarded by `lock`
  std::atomic<bool> done{false};
};

void PictureLoader::load(toolkit::ToolkitContext& ctx, std::string name, std::span<const std::uint8_t> bytes) {
  reap_finished();
  asked_ = true;
  name_ = std::move(name);
  texture_ = nullptr;
  auto slot = std::make_shared<Decoding>();
  pending_ = slot;
  auto body = [slot, bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
               max_side = ctx.max_texture_size(), repaint = ctx.repaint_handle()] {
    std::optional<toolkit::RgbaImage> image;
    // JPEG and PNG only, the pixel limit checked before anything is allocated.
    if (auto picture = decode_texture_picture(bytes, max_side); picture && picture->width && picture->height)
      image = toolkit::RgbaImage{picture->width, picture->height, std::move(picture->pixels)};
    {
      std::lock_guard guard(slot->lock);
      slot->image = std::move(image);
    }
    slot->done.store(true, std::memory_order_release);
    repaint.request_repaint();
  };
  try {
    workers_.emplace_back(slot, std::thread(std::move(body)));
  } catch (const std::system_error&) {
    pending_.reset();  // no thread could be started: no picture
  }
}

void PictureLoader::clear() {
  asked_ = false;
  texture_ = nullptr;
  pending_.reset();  // its worker's result is dropped with the slot
}

const toolkit::TextureHandle& PictureLoader::update(toolkit::ToolkitContext& ctx) {
  reap_finished();
  if (pending_ && pending_->done.load(std::memory_order_acquire)) {
    std::optional<toolkit::RgbaImage> image;
    {
      std::lock_guard guard(pending_->lock);
      image = std::move(pending_->image);
    }
    pending_.reset();
    if (image) texture_ = ctx.upload_rgba_texture(name_, *image);
  }
  return texture_;
}

void PictureLoader::reap_finished() {
  std::erase_if(workers_, [](auto& worker) {
    if (!worker.first->done.load(std::memory_order_acquire)) return false;
    worker.second.join();  // it has returned: the join does not wait
    return true;
  });
}

void PictureLoader::join() {
  for (auto& worker : workers_) worker.second.join();
  workers_.clear();
}

}  // namespace quobra
