#pragma once
// The cover picture of an archive, sound bank or package as a texture the
// window can draw, remembered for the last file asked about so the file is
// read and decoded once, not every frame. Each caller keeps its own entry
// (the browser for the open archive, the dialog for the file it asks about),
// so two callers asking for two files do not evict each other. A failed load
// is remembered as no picture. Window thread.

#include <optional>
#include <string>

#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

struct CoverCache {
  std::optional<std::string> path;  // the file last asked about
  toolkit::TextureHandle texture;   // null: that file shows no picture
  int reads = 0;                    // files read for this entry (for tests and benchmarks)
};

// The cached texture when the path equals the cached one (component by
// component), else the file's cover read, decoded (JPEG and PNG only) and
// uploaded as "oxtel-cover"; the previous texture is released.
toolkit::TextureHandle load_cover_texture(CoverCache& cache, toolkit::ToolkitContext& ctx, const std::string& path);

// JPEG or PNG bytes as a premultiplied picture no longer than max_side on a
// side; none for any other bytes or a picture that does not decode.
std::optional<toolkit::RgbaImage> decode_cover_picture(const std::vector<std::uint8_t>& bytes,
                                                       std::uint32_t max_side);

}  // namespace quobra
