/*
 * Draws ImGui draw data with OpenGL into a texture of its own, the kept picture, and copies from
 * there to the window's back buffer. Each render compares the new command lists with those of the
 * last frame drawn and redraws only the rectangle around the triangles that differ, or everything
 * when the comparison cannot be trusted to cover the change. Images, the font and glyph pages live
 * in textures whose changes raise a shared flag that forces a whole redraw. Glyph pages must
 * therefore be synchronised before render, and everything here that calls GL needs the window's
 * context current.
 */
#include "toolkit/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstring>
#include <utility>

namespace quobra::toolkit {
namespace {

// Multiplies the vertex colour by its alpha, to suit the blending in draw_commands, which adds the
// source colour unscaled. Attribute locations 0, 1 and 2 must match the pointers set up in create.
constexpr const char* kVertexShader = R"(#version 330 core
uniform mat4 projection;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv_in;
layout(location = 2) in vec4 colour_in;
out vec2 uv;
out vec4 colour;
void main() {
  uv = uv_in;
  colour = vec4(colour_in.rgb * colour_in.a, colour_in.a);
  gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";

// Textures have to hold premultiplied colour as well. Red at alpha 0.5 arrives as (0.5, 0, 0,
// 0.5); over a glyph pixel of coverage 0.5 it becomes (0.25, 0, 0, 0.25).
constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D picture;
in vec2 uv;
in vec4 colour;
out vec4 result;
void main() { result = colour * texture(picture, uv); }
)";

// Returns 0 on failure with the driver's log in error, cut to 511 characters by the buffer; on
// success error is left as it was and the caller owns the shader.
unsigned compile(GLenum kind, const char* source, std::string& error) {
  unsigned shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[512] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Makes an RGBA8 texture and leaves it bound; 0 when the driver refuses it. A null rgba only
// reserves storage, whose contents are undefined until something writes or draws into it.
GLuint new_texture(int width, int height, const void* rgba) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  // Rows are tightly packed. Both settings are global GL state that other code may have changed,
  // so they are set again before the upload.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Empties the queue of older errors, so that the check after the upload reports this upload
  // alone.
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &id);
    return 0;
  }
  return id;
}

// Repeats the coverage in all four channels, which is white in premultiplied form: coverage 128
// becomes (128, 128, 128, 128), so the one fragment shader serves glyphs and pictures alike.
std::vector<std::uint8_t> coverage_to_rgba(const std::uint8_t* coverage, std::size_t count) {
  std::vector<std::uint8_t> rgba(count * 4);
  for (std::size_t i = 0; i < count; ++i) std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, coverage[i]);
  return rgba;
}

}  // namespace

// Builds the program, the vertex state and the buffers in one go. On an error the half-made
// renderer is destroyed on return, and its destructor takes back what was made so far.
std::expected<std::unique_ptr<GlRenderer>, std::string> GlRenderer::create() {
  std::unique_ptr<GlRenderer> r(new GlRenderer());
  std::string error;
  unsigned vs = compile(GL_VERTEX_SHADER, kVertexShader, error);
  if (!vs) return std::unexpected("the window's shader cannot be compiled: " + error);
  unsigned fs = compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
  if (!fs) {
    glDeleteShader(vs);
    return std::unexpected("the window's shader cannot be compiled: " + error);
  }
  r->program_ = glCreateProgram();
  glAttachShader(r->program_, vs);
  glAttachShader(r->program_, fs);
  glLinkProgram(r->program_);
  // The attached shaders live on inside the program; deleting them now means that only the program
  // has to be tracked from here.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(r->program_, GL_LINK_STATUS, &linked);
  if (!linked) return std::unexpected(std::string("the window's shader cannot be linked"));
  r->projection_location_ = glGetUniformLocation(r->program_, "projection");
  r->sampler_location_ = glGetUniformLocation(r->program_, "picture");
  glGenVertexArrays(1, &r->vao_);
  glGenBuffers(1, &r->vbo_);
  glGenBuffers(1, &r->ebo_);
  // The vertex array must be bound before the buffers: it records the index buffer binding, and
  // each attribute pointer records the vertex buffer bound at that moment. draw_commands then only
  // has to bind the array.
  glBindVertexArray(r->vao_);
  glBindBuffer(GL_ARRAY_BUFFER, r->vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->ebo_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  // Colour is four bytes per vertex; the GL_TRUE normalises them, so 255 reaches the shader as
  // 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  r->max_texture_size_ = static_cast<std::uint32_t>(std::max(max_size, 0));
  return r;
}

GlRenderer::~GlRenderer() {
  // Runs while the garbage list still exists, so that textures released since the last frame are
  // deleted and not forgotten with the list.
  collect_released();
  // Handles still held elsewhere find the garbage gone and do nothing.
  garbage_.reset();
  for (auto& page : pages_)
    if (page.id) {
      GLuint id = static_cast<GLuint>(page.id);
      glDeleteTextures(1, &id);
    }
  if (font_texture_) {
    GLuint id = static_cast<GLuint>(font_texture_);
    glDeleteTextures(1, &id);
  }
  if (kept_framebuffer_) glDeleteFramebuffers(1, &kept_framebuffer_);
  if (kept_texture_) glDeleteTextures(1, &kept_texture_);
  if (underlay_framebuffer_) glDeleteFramebuffers(1, &underlay_framebuffer_);
  if (underlay_texture_) glDeleteTextures(1, &underlay_texture_);
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ebo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

// Gives a shared handle to a new texture, or null when a side is 0 or beyond the driver's limit,
// when the pixel count does not fit the sides, or when the driver refuses the texture.
TextureHandle GlRenderer::upload(std::string_view name, const RgbaImage& image) {
  // The product is widened before multiplying: 32768 by 32768 by 4 is 2 to the power of 32 and
  // would wrap to 0 in 32 bits.
  if (image.width == 0 || image.height == 0 || image.width > max_texture_size_ || image.height > max_texture_size_ ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  GLuint id = new_texture(static_cast<int>(image.width), static_cast<int>(image.height), image.pixels.data());
  if (!id) return nullptr;
  textures_changed_ = true;  // the id may be one a kept frame drew with
  upload_bytes_[id] = std::uint64_t{image.width} * image.height * 4;
  texture_bytes_ += upload_bytes_[id];
  // The handle holds the list weakly, so it may outlive the renderer. Its release function makes
  // no GL call and only queues the id under the lock, so the last handle may be dropped where no
  // GL context is current; collect_released deletes the texture later.
  std::weak_ptr<Garbage> garbage = garbage_;
  return std::make_shared<const Texture>(id, std::string(name), image.width, image.height,
                                         [garbage](std::uint64_t released) {
                                           if (auto g = garbage.lock()) {
                                             std::lock_guard hold(g->lock);
                                             g->ids.push_back(released);
                                           }
                                         });
}

// Deletes the textures whose last handle is gone and takes their bytes off the total. Render does
// this before anything else.
void GlRenderer::collect_released() {
  if (!garbage_) return;
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard hold(garbage_->lock);
    // Swapping takes the whole list at once, so the lock is not held during the GL calls and a
    // release elsewhere hardly waits.
    ids.swap(garbage_->ids);
  }
  for (auto id : ids) {
    if (auto it = upload_bytes_.find(id); it != upload_bytes_.end()) {
      texture_bytes_ -= it->second;
      upload_bytes_.erase(it);
    }
    GLuint gl = static_cast<GLuint>(id);
    glDeleteTextures(1, &gl);
  }
}

// Replaces the font texture by one made from width × height coverage bytes and returns its id, 0
// when it could not be made. The previous id is dead after the call, so draw data recorded with it
// must not be rendered any more.
std::uint64_t GlRenderer::upload_coverage_font(const unsigned char* alpha, int width, int height) {
  if (font_texture_) {
    GLuint old = static_cast<GLuint>(font_texture_);
    glDeleteTextures(1, &old);
  }
  auto rgba = coverage_to_rgba(alpha, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  font_texture_ = new_texture(width, height, rgba.data());
  textures_changed_ = true;
  // The old size leaves the total before the new one enters. A 1024 by 1024 font counts 4,194,304
  // bytes, four for each coverage byte, and a failed upload counts 0.
  texture_bytes_ -= font_texture_bytes_;
  font_texture_bytes_ = font_texture_ ? rgba.size() : 0;
  texture_bytes_ += font_texture_bytes_;
  return font_texture_;
}

// Gives draw commands a texture id for an atlas page, before the page's pixels are necessarily in
// it: sync_glyph_pages fills them in afterwards. Returns 0 for a page the atlas does not have or a
// texture that could not be made; in the latter case a later call can try again.
std::uint64_t GlRenderer::glyph_page_texture(const GlyphAtlas& atlas, std::uint32_t page) {
  if (page >= atlas.pages().size()) return 0;
  if (pages_.size() <= page) pages_.resize(page + 1);
  PageTexture& slot = pages_[page];
  if (slot.generation != atlas.pages()[page].generation) {
    if (!slot.id) {
      int size = static_cast<int>(atlas.page_size());
      slot.id = new_texture(size, size, nullptr);
      if (slot.id) texture_bytes_ += std::uint64_t{atlas.page_size()} * atlas.page_size() * 4;
    }
    // Forgetting the generation makes the slot differ from the page's own, so the next sync writes
    // the page even if it is not marked dirty.
    slot.generation = 0;  // contents are written by sync_glyph_pages
  }
  return slot.id;
}

// Uploads pages that changed or whose texture is behind. It belongs between recording the draw
// lists, which creates the textures, and render, which reads them and sees textures_changed_.
void GlRenderer::sync_glyph_pages(GlyphAtlas& atlas) {
  int size = static_cast<int>(atlas.page_size());
  for (std::uint32_t i = 0; i < atlas.pages().size() && i < pages_.size(); ++i) {
    AtlasPage& page = atlas.pages()[i];
    PageTexture& slot = pages_[i];
    // A page without a texture is passed over with its dirty mark intact, so its pixels still go
    // up once glyph_page_texture has made one.
    if (!slot.id || (!page.dirty && slot.generation == page.generation)) continue;
    // The whole page is converted and sent, even for a single new glyph.
    auto rgba = coverage_to_rgba(page.coverage.data(), page.coverage.size());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(slot.id));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    page.dirty = false;
    slot.generation = page.generation;
    textures_changed_ = true;
  }
}

namespace {

// 64-bit mixing over 8-byte words (FNV-like with a stronger multiplier);
// only used to tell frames apart, not for security.
struct Digest {
  std::uint64_t h = 0x9E3779B97F4A7C15ull;
  void add(std::uint64_t v) {
    h ^= v;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  // Takes whole 8-byte words, then the remaining bytes padded with zeros. memcpy avoids reading
  // misaligned words.
  void add_bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, p + i, 8);
      add(w);
    }
    std::uint64_t tail = 0;
    if (size > i) std::memcpy(&tail, p + i, size - i);
    // The size's low byte goes into the top byte of the tail, which at most seven remaining bytes
    // never reach. So one byte 1 and the two bytes 1, 0 give different digests although their
    // padded tails are equal.
    add(tail ^ (static_cast<std::uint64_t>(size) << 56));
  }
};

}  // namespace

// Mixes in sizes, vertices, indices and each command's clip, texture and ranges, in drawing order.
// Textures count by id alone, so new pixels under an old id leave the digest unchanged.
std::uint64_t picture_digest(const ImDrawData& data) {
  Digest d;
  d.add(static_cast<std::uint64_t>(data.CmdListsCount));
  d.add_bytes(&data.DisplaySize, sizeof data.DisplaySize);
  d.add_bytes(&data.FramebufferScale, sizeof data.FramebufferScale);
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    d.add_bytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    d.add_bytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      d.add_bytes(&cmd.ClipRect, sizeof cmd.ClipRect);
      d.add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())));
      d.add((static_cast<std::uint64_t>(cmd.ElemCount) << 32) ^ cmd.IdxOffset ^ (static_cast<std::uint64_t>(cmd.VtxOffset) << 16));
    }
  }
  return d.h;
}

namespace {

// A rectangle of framebuffer pixels being gathered: x0 <= x < x1, y0 <= y < y1,
// y from the top.
struct Damage {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;

  void add(float ax0, float ay0, float ax1, float ay1) {
    // The negated comparisons drop empty and inverted rectangles as well as NaN coordinates.
    if (!(ax1 > ax0) || !(ay1 > ay0)) return;
    // The first rectangle replaces the zeros; merged with them, every damage would stretch to the
    // corner at 0, 0.
    if (!any) {
      x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
      any = true;
      return;
    }
    // Keeps one bounding box: squares 0 to 10 and 90 to 100 on both axes together become 0 to 100,
    // gap included.
    x0 = std::min(x0, ax0), y0 = std::min(y0, ay0), x1 = std::max(x1, ax1), y1 = std::max(y1, ay1);
  }
};

using PixelRect = PixelArea;

// The largest index there is: it loses every std::min while looking for the first changed command,
// and as an end it lets draw_commands run through all commands.
constexpr std::size_t kNoCommand = static_cast<std::size_t>(-1);

// Turns a command's clip from ImGui's coordinates into framebuffer pixels, fractions dropped. The
// damage in render and the scissor in draw_commands both come from here, so the two agree to the
// pixel.
PixelRect clip_rect(const ImDrawCmd& cmd, ImVec2 origin, ImVec2 scale) {
  const float x0 = (cmd.ClipRect.x - origin.x) * scale.x, y0 = (cmd.ClipRect.y - origin.y) * scale.y;
  const float x1 = (cmd.ClipRect.z - origin.x) * scale.x, y1 = (cmd.ClipRect.w - origin.y) * scale.y;
  if (!(x1 > x0) || !(y1 > y0)) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

// When the two do not meet, a side comes out zero or negative (0 to 10 and 20 to 30 give x 20,
// width -10), so callers test empty() before using the result.
PixelRect intersect(PixelRect a, PixelRect b) {
  const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, x1 - x0, y1 - y0};
}

// Copies a vertex out of kept raw bytes; the caller must have checked that i lies within them.
ImDrawVert vertex_at(const std::vector<unsigned char>& bytes, std::size_t i) {
  ImDrawVert v;
  std::memcpy(&v, bytes.data() + i * sizeof(ImDrawVert), sizeof v);
  return v;
}

ImDrawIdx index_at(const std::vector<unsigned char>& bytes, std::size_t i) {
  ImDrawIdx v;
  std::memcpy(&v, bytes.data() + i * sizeof(ImDrawIdx), sizeof v);
  return v;
}

}  // namespace

// Makes the underlay's texture fit the window and does nothing when it already does. A new texture
// has undefined contents, and framebuffer 0 is left bound, so the caller has to bind and draw
// afterwards.
void GlRenderer::keep_underlay_buffer(int width, int height) {
  if (underlay_framebuffer_ && width == underlay_width_ && height == underlay_height_) return;
  if (!underlay_framebuffer_) glGenFramebuffers(1, &underlay_framebuffer_);
  if (underlay_texture_) glDeleteTextures(1, &underlay_texture_);
  underlay_texture_ = new_texture(width, height, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, underlay_framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, underlay_texture_, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  underlay_width_ = width;
  underlay_height_ = height;
}

// Draws the commands from first up to but not including end, counted through all lists, into
// whichever framebuffer is bound, cut to area. With a null clear the pixels already there stay and
// are drawn over.
void GlRenderer::draw_commands(const ImDrawData& data, PixelArea area, const float* clear, std::size_t first,
                               std::size_t end, int fb_height) {
  if (area.empty()) return;
  const ImVec2 origin = data.DisplayPos;
  const ImVec2 scale = data.FramebufferScale;
  // GL counts rows from the bottom.
  auto scissor = [fb_height](PixelRect r) { glScissor(r.x, fb_height - r.y - r.height, r.width, r.height); };
  glViewport(0, 0, kept_width_, kept_height_);
  glEnable(GL_SCISSOR_TEST);
  // Clearing obeys the scissor, so only the area is wiped and the rest of the picture survives.
  scissor(area);
  if (clear) {
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Blending for premultiplied colour: the source is added as it is, and what lies beneath is
  // dimmed by the source's alpha.
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glUseProgram(program_);
  glUniform1i(sampler_location_, 0);
  float l = data.DisplayPos.x, r = data.DisplayPos.x + data.DisplaySize.x;
  float t = data.DisplayPos.y, b = data.DisplayPos.y + data.DisplaySize.y;
  // Each inner row is a matrix column, as GL stores them. For a display 800 by 600 at the origin,
  // x = 200 gives 200 × 2 / 800 - 1 = -0.5, y = 0 gives 1 and y = 600 gives -1, so y grows
  // downwards on screen.
  const float projection[4][4] = {
      {2.0f / (r - l), 0, 0, 0},
      {0, 2.0f / (t - b), 0, 0},
      {0, 0, -1, 0},
      {(r + l) / (l - r), (t + b) / (b - t), 0, 1},
  };
  glUniformMatrix4fv(projection_location_, 1, GL_FALSE, &projection[0][0]);
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE0);
  std::size_t flat = 0;
  for (int n = 0; n < data.CmdListsCount && flat < end; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    bool uploaded = false;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // Counted before any skip, callbacks included, so that the numbers match those render works
      // out for first_changed.
      const std::size_t index = flat++;
      if (index < first || index >= end || cmd.UserCallback) continue;
      PixelRect cut = intersect(clip_rect(cmd, origin, scale), area);
      if (cut.empty()) continue;
      // A command none of whose vertices come near the area draws nothing
      // there; the driver need not be handed it.
      float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
      for (unsigned e = 0; e < cmd.ElemCount; ++e) {
        const std::size_t v = std::size_t{list->IdxBuffer[static_cast<int>(cmd.IdxOffset + e)]} + cmd.VtxOffset;
        if (v >= static_cast<std::size_t>(list->VtxBuffer.Size)) {
          x0 = y0 = -FLT_MAX, x1 = y1 = FLT_MAX;  // the driver's to judge
          break;
        }
        const ImVec2 p = list->VtxBuffer[static_cast<int>(v)].pos;
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
      }
      // The vertices' bounds in pixels, with a margin on each side for rounding. From 10.2 to 12.5
      // at scale 1 the reach starts at 9 and is 3 + 3 = 6 wide.
      const PixelRect reach{static_cast<int>(std::floor((x0 - origin.x) * scale.x)) - 1,
                            static_cast<int>(std::floor((y0 - origin.y) * scale.y)) - 1,
                            static_cast<int>(std::ceil((x1 - x0) * scale.x)) + 3,
                            static_cast<int>(std::ceil((y1 - y0) * scale.y)) + 3};
      if (x1 < FLT_MAX && intersect(reach, cut).empty()) continue;
      // A list's buffers go up at its first command that is really drawn, so lists with nothing in
      // the area cost no transfer.
      if (!uploaded) {
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        uploaded = true;
      }
      scissor(cut);
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())));
      // The base vertex is added to every index, which lets 16-bit indices reach beyond 65,536
      // vertices. The index position is given in bytes: offset 300 with 2-byte indices is byte
      // 600.
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<std::uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)),
                               static_cast<GLint>(cmd.VtxOffset));
    }
  }
  glBindVertexArray(0);
  // Blits are cut by the scissor too, so leaving it on would trim the copies render makes after
  // this.
  glDisable(GL_SCISSOR_TEST);
}

// Fits the kept picture to the window. A new texture holds nothing of the last frame, hence the
// mark that makes render draw it whole.
void GlRenderer::keep_picture_buffer(int width, int height) {
  if (kept_framebuffer_ && width == kept_width_ && height == kept_height_) return;
  if (!kept_framebuffer_) glGenFramebuffers(1, &kept_framebuffer_);
  if (kept_texture_) glDeleteTextures(1, &kept_texture_);
  kept_texture_ = new_texture(width, height, nullptr);
  glBindFramebuffer(GL_FRAMEBUFFER, kept_framebuffer_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, kept_texture_, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  kept_width_ = width;
  kept_height_ = height;
  kept_.valid = false;
}

// Returns the area written to the back buffer, with y from the top, or nothing when the picture is
// unchanged and nothing was drawn.
std::optional<PixelArea> GlRenderer::render(const ImDrawData& data, int fb_width, int fb_height, float clear[4],
                                            BackBuffer back_buffer) {
  collect_released();
  // Without pixels there is nothing to keep or compare; the next frame with a real size is drawn
  // whole.
  if (fb_width <= 0 || fb_height <= 0) {
    glViewport(0, 0, std::max(fb_width, 0), std::max(fb_height, 0));
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    kept_.valid = false;
    return PixelArea{};
  }
  keep_picture_buffer(fb_width, fb_height);
  const ImVec2 origin = data.DisplayPos;
  const ImVec2 scale = data.FramebufferScale;

  // What differs from the kept frame: every pixel, unless the frame has the
  // same frame of reference, textures and command lists, in which case the
  // triangles whose vertices or indices changed, old and new, within their
  // clip rectangles.
  const float view[4] = {origin.x, origin.y, data.DisplaySize.x, data.DisplaySize.y};
  // Any one of these makes a comparison by triangles meaningless. The equal number of lists is
  // also what allows kept_.lists to be indexed by n below.
  bool whole = !kept_.valid || textures_changed_ || kept_.width != fb_width || kept_.height != fb_height ||
               std::memcmp(kept_.view, view, sizeof view) != 0 || kept_.scale[0] != scale.x || kept_.scale[1] != scale.y ||
               std::memcmp(kept_.clear, clear, sizeof kept_.clear) != 0 ||
               kept_.lists.size() != static_cast<std::size_t>(data.CmdListsCount);
  std::vector<KeptList> lists(static_cast<std::size_t>(data.CmdListsCount));
  Damage damage;
  // The first command, counted through all lists, whose triangles changed.
  std::size_t first_changed = kNoCommand;
  std::size_t list_base = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    // Takes this list's first command number and moves the running count past the list: with lists
    // of 3 and 5 commands the bases are 0 and 3.
    const std::size_t base = std::exchange(list_base, list_base + static_cast<std::size_t>(list->CmdBuffer.Size));
    KeptList& now = lists[static_cast<std::size_t>(n)];
    const auto* vertex_bytes = reinterpret_cast<const unsigned char*>(list->VtxBuffer.Data);
    const auto* index_bytes = reinterpret_cast<const unsigned char*>(list->IdxBuffer.Data);
    now.vertices.assign(vertex_bytes, vertex_bytes + static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    now.indices.assign(index_bytes, index_bytes + static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      KeptCommand k{{cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w},
                    static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())),
                    cmd.ElemCount, cmd.IdxOffset, cmd.VtxOffset};
      // A callback draws nothing here, so it gets no triangles to compare.
      if (cmd.UserCallback) k.count = 0;
      now.commands.push_back(k);
    }
    // The copies above are made even for a whole redraw, because the next frame is compared with
    // them.
    if (whole) continue;
    const KeptList& before = kept_.lists[static_cast<std::size_t>(n)];
    // Triangles are paired by position in the buffers. With other commands or sizes the pairs no
    // longer correspond, so everything is redrawn.
    if (before.commands != now.commands || before.vertices.size() != now.vertices.size() ||
        before.indices.size() != now.indices.size()) {
      whole = true;
      continue;
    }
    if (before.vertices == now.vertices && before.indices == now.indices) continue;
    for (std::size_t c = 0; c < now.commands.size(); ++c) {
      const KeptCommand& k = now.commands[c];
      const PixelRect clip = clip_rect(list->CmdBuffer[static_cast<int>(c)], origin, scale);
      if (clip.empty()) continue;
      Damage inside;
      // Steps by whole triangles; a remainder of one or two indices is left out.
      for (std::size_t e = k.index_offset; e + 2 < std::size_t{k.index_offset} + k.count; e += 3) {
        bool same = true;
        ImDrawVert old_v[3], new_v[3];
        for (std::size_t corner = 0; corner < 3; ++corner) {
          const std::size_t old_i = std::size_t{index_at(before.indices, e + corner)} + k.vertex_offset;
          const std::size_t new_i = std::size_t{index_at(now.indices, e + corner)} + k.vertex_offset;
          // An index that points past the vertices cannot be placed on screen, so the frame is
          // drawn whole.
          if (old_i * sizeof(ImDrawVert) >= before.vertices.size() || new_i * sizeof(ImDrawVert) >= now.vertices.size()) {
            same = false;
            whole = true;
            break;
          }
          old_v[corner] = vertex_at(before.vertices, old_i);
          new_v[corner] = vertex_at(now.vertices, new_i);
          // A different index counts as a change even if both vertices are equal, which at worst
          // redraws a little more.
          if (old_i != new_i || std::memcmp(&old_v[corner], &new_v[corner], sizeof(ImDrawVert)) != 0) same = false;
        }
        if (whole) break;
        if (same) continue;
        // The old place must be redrawn as well as the new one, or a shape that moved would leave
        // its former picture behind.
        for (const ImDrawVert* tri : {old_v, new_v}) {
          float x0 = tri[0].pos.x, y0 = tri[0].pos.y, x1 = x0, y1 = y0;
          for (int corner = 1; corner < 3; ++corner) {
            x0 = std::min(x0, tri[corner].pos.x), y0 = std::min(y0, tri[corner].pos.y);
            x1 = std::max(x1, tri[corner].pos.x), y1 = std::max(y1, tri[corner].pos.y);
          }
          inside.add((x0 - origin.x) * scale.x, (y0 - origin.y) * scale.y, (x1 - origin.x) * scale.x,
                     (y1 - origin.y) * scale.y);
        }
      }
      if (whole) break;
      if (!inside.any) continue;
      first_changed = std::min(first_changed, base + c);
      // A pixel's margin for the rasteriser's rounding, then the clip.
      const PixelRect touched{static_cast<int>(std::floor(inside.x0)) - 1, static_cast<int>(std::floor(inside.y0)) - 1,
                              static_cast<int>(std::ceil(inside.x1)) - static_cast<int>(std::floor(inside.x0)) + 2,
                              static_cast<int>(std::ceil(inside.y1)) - static_cast<int>(std::floor(inside.y0)) + 2};
      // For damage from 10.2 to 12.5, touched starts at 10 - 1 = 9 and is 13 - 10 + 2 = 5 wide,
      // covering pixels 9 to 13.
      const PixelRect cut = intersect(touched, clip);
      if (!cut.empty()) damage.add(static_cast<float>(cut.x), static_cast<float>(cut.y), static_cast<float>(cut.x + cut.width),
                                   static_cast<float>(cut.y + cut.height));
    }
  }
  PixelRect area{0, 0, fb_width, fb_height};
  if (!whole) {
    // Also reached when the changes lie outside their clips. The kept lists are not replaced then,
    // so the next frame is still compared with the one last drawn.
    if (!damage.any) return std::nullopt;
    area = intersect(area, {static_cast<int>(damage.x0), static_cast<int>(damage.y0),
                            static_cast<int>(damage.x1 - damage.x0), static_cast<int>(damage.y1 - damage.y0)});
  }
  kept_.valid = true;
  kept_.width = fb_width;
  kept_.height = fb_height;
  std::memcpy(kept_.view, view, sizeof view);
  kept_.scale[0] = scale.x;
  kept_.scale[1] = scale.y;
  std::memcpy(kept_.clear, clear, sizeof kept_.clear);
  kept_.lists = std::move(lists);
  textures_changed_ = false;

  // The commands before the first that changed are the same as last frame's
  // wherever they are drawn: their picture is kept apart (the underlay), so
  // that a frame copies it into the changed area and draws only the rest
  // there, which for an animation over the window's background is a few
  // shapes instead of every layer beneath them. The underlay is made again
  // only when an earlier command changes or the frame is drawn whole.
  std::size_t first_drawn = 0;
  if (whole) {
    underlay_commands_ = 0;
  } else if (first_changed > 0 && first_changed != kNoCommand) {
    // If command 7 is the first to change, commands 0 to 6 are drawn into the underlay and the
    // count becomes 7. A later change starting at 9 uses it again and draws from 7 on; one
    // starting at 3 has it redrawn with 0 to 2.
    if (underlay_commands_ == 0 || underlay_commands_ > first_changed) {
      keep_underlay_buffer(fb_width, fb_height);
      glBindFramebuffer(GL_FRAMEBUFFER, underlay_framebuffer_);
      draw_commands(data, {0, 0, fb_width, fb_height}, clear, 0, first_changed, fb_height);
      underlay_commands_ = first_changed;
    }
    first_drawn = underlay_commands_;
  }
  if (first_drawn > 0 && !area.empty()) {
    // An area at y = 100, 50 high, in a framebuffer of 600 starts at GL row 600 - 100 - 50 = 450.
    const int y0 = fb_height - area.y - area.height;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, underlay_framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, kept_framebuffer_);
    glBlitFramebuffer(area.x, y0, area.x + area.width, y0 + area.height, area.x, y0, area.x + area.width,
                      y0 + area.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, kept_framebuffer_);
    // No clear here: the blit has just put the background and the earlier commands in place, and
    // clearing would wipe them.
    draw_commands(data, area, nullptr, first_drawn, kNoCommand, fb_height);
  } else {
    glBindFramebuffer(GL_FRAMEBUFFER, kept_framebuffer_);
    draw_commands(data, area, clear, 0, kNoCommand, fb_height);
  }
  // A back buffer that holds the last frame, or of which only the changed
  // part will be shown, gets what was drawn again; any other gets the whole
  // picture.
  const PixelRect copied =
      back_buffer == BackBuffer::ChangedPartSuffices && !whole ? area : PixelRect{0, 0, fb_width, fb_height};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, kept_framebuffer_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  if (!copied.empty()) {
    // Source and target rectangles are the same, so pixels are copied one to one without scaling.
    const int x0 = copied.x, y0 = fb_height - copied.y - copied.height;
    glBlitFramebuffer(x0, y0, x0 + copied.width, y0 + copied.height, x0, y0, x0 + copied.width, y0 + copied.height,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return copied;
}

// Reads a rectangle of the kept picture, not of the window, so the result does not depend on what
// a swap left in the back buffer. A width or height not above 0 gives an empty vector. The
// rectangle has to lie within the picture, as GL leaves pixels outside it undefined.
std::vector<std::uint8_t> GlRenderer::read_pixels(int x, int y, int width, int height) const {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)) * 4);
  if (pixels.empty()) return pixels;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, kept_framebuffer_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL rows run from the bottom; callers count from the top.
  glReadPixels(x, kept_height_ - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  std::vector<std::uint8_t> flipped(pixels.size());
  std::size_t row = static_cast<std::size_t>(width) * 4;
  // GL delivers the bottom row first, so the rows are reversed: with height 20, row 0 of the
  // result is row 19 as read.
  for (int i = 0; i < height; ++i)
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height - 1 - i) * row), row,
                flipped.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * row));
  return flipped;
}

}  // namespace quobra::toolkit
