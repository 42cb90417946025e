/*
 * Loads the cover picture of one file at a time off the calling thread. A call for a new path
 * starts a worker that reads and decodes the cover into a shared slot and then asks for a repaint.
 * A later call for the same path finds the slot done, uploads the image as a texture and keeps the
 * outcome. The worker writes to its slot and not to the cache, so a result for a path replaced
 * meanwhile goes away with its slot.
 */
#include "oxtel/app/cover_texture.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "oxtel/app/archive_probe.h"
#include "picture/texture_picture.h"

namespace quobra {

namespace {

// Doubled separators do not count: "/x//a.qob" equals "/x/a.qob".
bool same_path(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).compare(std::filesystem::path(b)) == 0;
}

}  // namespace

// Shared by the worker and the cache, so either may let go of it first.
struct CoverCache::Decoding {
  std::mutex lock;
  std::optional<toolkit::RgbaImage> image;  // guarded by `lock`
  std::atomic<bool> done{false};
};

std::optional<toolkit::RgbaImage> decode_cover_picture(const std::vector<std::uint8_t>& bytes,
                                                       std::uint32_t max_side) {
  // JPEG and PNG only, the pixel limit checked before anything is allocated.
  auto picture = decode_texture_picture(bytes, max_side);
  if (!picture || picture->width == 0 || picture->height == 0) return std::nullopt;
  return toolkit::RgbaImage{picture->width, picture->height, std::move(picture->pixels)};
}

void CoverCache::reap_finished() {
  std::erase_if(workers_, [](auto& worker) {
    if (!worker.first->done.load(std::memory_order_acquire)) return false;
    worker.second.join();  // it has returned: the join does not wait
    return true;
  });
}

void CoverCache::join() {
  // A read still under way is waited for, not stopped.
  for (auto& worker : workers_) worker.second.join();
  workers_.clear();
}

CoverPicture CoverCache::load(toolkit::ToolkitContext& ctx, const std::string& path) {
  reap_finished();
  if (!path_ || !same_path(*path_, path)) {
    // Kept before the outcome is known, so a failed load is remembered too and not tried again on
    // the next call.
    path_ = path;
    picture_ = {CoverStatus::Loading, nullptr};
    ++reads_;
    auto slot = std::make_shared<Decoding>();
    pending_ = slot;
    auto body = [slot, path, max_side = ctx.max_texture_size(), repaint = ctx.repaint_handle()] {
      std::optional<toolkit::RgbaImage> image;
      if (auto bytes = read_cover_bytes(path)) image = decode_cover_picture(*bytes, max_side);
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
      // No thread could be started: the file shows no picture.
      pending_.reset();
      picture_ = {CoverStatus::None, nullptr};
    }
    return picture_;
  }
  // The acquire pairs with the worker's release store: once `done` reads true, the image is in the
  // slot.
  if (pending_ && pending_->done.load(std::memory_order_acquire)) {
    std::optional<toolkit::RgbaImage> image;
    {
      std::lock_guard guard(pending_->lock);
      image = std::move(pending_->image);
    }
    pending_.reset();
    toolkit::TextureHandle texture = image ? ctx.upload_rgba_texture("oxtel-cover", *image) : nullptr;
    picture_ = texture ? CoverPicture{CoverStatus::Shown, std::move(texture)} : CoverPicture{CoverStatus::None, nullptr};
  }
  return picture_;
}

toolkit::TextureHandle load_cover_texture(CoverCache& cache, toolkit::ToolkitContext& ctx, const std::string& path) {
  return cache.load(ctx, path).texture;
}

}  // namespace quobra
