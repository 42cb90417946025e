#pragma once
// The cover picture of an archive, sound bank or package as a texture the
// window can draw, remembered for the last file asked about so the file is
// read and decoded once, not every frame. Reading and decoding run on a
// worker the cache starts, never on the window thread: until the picture
// arrives the caller is told it is loading (and draws its placeholder), and
// the worker asks the window for a frame when it is done. Only the upload
// happens on the window thread. Each caller keeps its own cache (the browser
// for the open archive, the dialog for the file it asks about), so two
// callers asking for two files do not evict each other. A failed load is
// remembered as no picture.
//
// Window thread only; the cache owns its workers and joins them when it is
// destroyed or told to (the window's exit), so none outlives the window.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"
#include "window_kit/picture_workers.h"

namespace quobra {

enum class CoverStatus : std::uint8_t {
  Loading,  // the worker has not finished: draw the placeholder
  Shown,    // `texture` holds the picture
  None,     // the file has no cover, or it does not decode
};

struct CoverPicture {
  CoverStatus status = CoverStatus::None;
  toolkit::TextureHandle texture;  // set only when Shown
};

class CoverCache {
 public:
  CoverCache() = default;
  CoverCache(const CoverCache&) = delete;
  CoverCache& operator=(const CoverCache&) = delete;

  // The picture of `path` this frame. A path equal to the cached one
  // (component by component) returns the cached result, uploading it as
  // "oxtel-cover" the first time the worker's picture is found finished;
  // another path replaces the entry (releasing its texture) and starts a
  // worker for it. `ctx` must be the window's context.
  CoverPicture load(toolkit::ToolkitContext& ctx, const std::string& path);

  // Waits for every worker; a picture that arrived is uploaded by the next
  // load. For the window's exit and for tests.
  void join() { workers_.join(); }

  int reads() const { return reads_; }  // files read for this cache (tests and benchmarks)


 private:
  std::optional<std::string> path_;  // the file last asked about
  CoverPicture picture_;
  std::shared_ptr<PictureWorkers::Slot> pending_;  // the current path's worker result, until taken
  int reads_ = 0;
  PictureWorkers workers_;  // last, so that it joins before the rest goes
};

// The picture's texture when shown, else null (loading or none).
toolkit::TextureHandle load_cover_texture(CoverCache& cache, toolkit::ToolkitContext& ctx, const std::string& path);

// JPEG or PNG bytes as a premultiplied picture no longer than max_side on a
// side; none for any other bytes or a picture that does not decode.
std::optional<toolkit::RgbaImage> decode_cover_picture(const std::vector<std::uint8_t>& bytes,
                                                       std::uint32_t max_side);

}  // namespace quobra
