#pragma once
// A picture the window holds as bytes (a cover chosen in a dialog, the cover
// a package carries) turned into a texture without decoding it on the window
// thread: load() hands a copy of the bytes to a worker it starts, the frames
// meanwhile draw their stand-in, and the worker asks the window for a frame
// when the picture is decoded; only the upload happens on the window thread.
// A newer load() or clear() drops what an older worker still decodes. Bytes
// that do not decode leave no picture, and are not tried again until
// load() is called anew.
//
// Window thread only. The loader owns its workers and joins them when it is
// destroyed (a decode is bounded by the decoders' pixel limit), so none
// outlives the dialog that holds it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"
#include "window_kit/picture_workers.h"

namespace quobra {

class PictureLoader {
 public:
  PictureLoader() = default;
  PictureLoader(const PictureLoader&) = delete;
  PictureLoader& operator=(const PictureLoader&) = delete;

  // Starts decoding `bytes` into a texture named `name`; the picture shown so
  // far goes at once. `ctx` must be the window's context.
  void load(toolkit::ToolkitContext& ctx, std::string name, std::span<const std::uint8_t> bytes);
  // No picture, and none to come.
  void clear();

  // Uploads a picture the worker has finished; call once a frame before
  // drawing. The texture: null while loading, with no picture, or when the
  // bytes did not decode.
  const toolkit::TextureHandle& update(toolkit::ToolkitContext& ctx);
  const toolkit::TextureHandle& texture() const { return texture_; }
  // Between load() and the upload of its result.
  bool loading() const { return pending_ != nullptr; }
  // load() was called since the last clear().
  bool asked() const { return asked_; }

  // Waits for every worker; a finished picture is uploaded by the next update.
  void join() { workers_.join(); }

 private:
  bool asked_ = false;
  std::string name_;
  toolkit::TextureHandle texture_;
  std::shared_ptr<PictureWorkers::Slot> pending_;  // the latest load's result, until taken
  PictureWorkers workers_;  // last, so that it joins before the rest goes
};

}  // namespace quobra
