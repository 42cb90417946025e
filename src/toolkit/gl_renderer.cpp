#include "toolkit/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>

#include <algorithm>

namespace quobra::toolkit {
namespace {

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

constexpr const char* kFragmentShader = R"(#version 330 core
uniform sampler2D picture;
in vec2 uv;
in vec4 colour;
out vec4 result;
void main() { result = colour * texture(picture, uv); }
)";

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

GLuint new_texture(int width, int height, const void* rgba) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  while (glGetError() != GL_NO_ERROR) {
  }
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &id);
    return 0;
  }
  return id;
}

std::vector<std::uint8_t> coverage_to_rgba(const std::uint8_t* coverage, std::size_t count) {
  std::vector<std::uint8_t> rgba(count * 4);
  for (std::size_t i = 0; i < count; ++i) std::fill_n(rgba.begin() + static_cast<std::ptrdiff_t>(i * 4), 4, coverage[i]);
  return rgba;
}

}  // namespace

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
  glBindVertexArray(r->vao_);
  glBindBuffer(GL_ARRAY_BUFFER, r->vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r->ebo_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  r->max_texture_size_ = static_cast<std::uint32_t>(std::max(max_size, 0));
  return r;
}

GlRenderer::~GlRenderer() {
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
  glDeleteBuffers(1, &vbo_);
  glDeleteBuffers(1, &ebo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

TextureHandle GlRenderer::upload(std::string_view name, const RgbaImage& image) {
  if (image.width == 0 || image.height == 0 || image.width > max_texture_size_ || image.height > max_texture_size_ ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4)
    return nullptr;
  GLuint id = new_texture(static_cast<int>(image.width), static_cast<int>(image.height), image.pixels.data());
  if (!id) return nullptr;
  upload_bytes_[id] = std::uint64_t{image.width} * image.height * 4;
  texture_bytes_ += upload_bytes_[id];
  std::weak_ptr<Garbage> garbage = garbage_;
  return std::make_shared<const Texture>(id, std::string(name), image.width, image.height,
                                         [garbage](std::uint64_t released) {
                                           if (auto g = garbage.lock()) {
                                             std::lock_guard hold(g->lock);
                                             g->ids.push_back(released);
                                           }
                                         });
}

void GlRenderer::collect_released() {
  if (!garbage_) return;
  std::vector<std::uint64_t> ids;
  {
    std::lock_guard hold(garbage_->lock);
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

std::uint64_t GlRenderer::upload_coverage_font(const unsigned char* alpha, int width, int height) {
  if (font_texture_) {
    GLuint old = static_cast<GLuint>(font_texture_);
    glDeleteTextures(1, &old);
  }
  auto rgba = coverage_to_rgba(alpha, static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  font_texture_ = new_texture(width, height, rgba.data());
  texture_bytes_ -= font_texture_bytes_;
  font_texture_bytes_ = font_texture_ ? rgba.size() : 0;
  texture_bytes_ += font_texture_bytes_;
  return font_texture_;
}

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
    slot.generation = 0;  // contents are written by sync_glyph_pages
  }
  return slot.id;
}

void GlRenderer::sync_glyph_pages(GlyphAtlas& atlas) {
  int size = static_cast<int>(atlas.page_size());
  for (std::uint32_t i = 0; i < atlas.pages().size() && i < pages_.size(); ++i) {
    AtlasPage& page = atlas.pages()[i];
    PageTexture& slot = pages_[i];
    if (!slot.id || (!page.dirty && slot.generation == page.generation)) continue;
    auto rgba = coverage_to_rgba(page.coverage.data(), page.coverage.size());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(slot.id));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    page.dirty = false;
    slot.generation = page.generation;
  }
}

void GlRenderer::render(const ImDrawData& data, int fb_width, int fb_height, float clear[4]) {
  collect_released();
  glViewport(0, 0, fb_width, fb_height);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
  glClear(GL_COLOR_BUFFER_BIT);
  if (fb_width <= 0 || fb_height <= 0) return;
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_SCISSOR_TEST);
  glUseProgram(program_);
  glUniform1i(sampler_location_, 0);
  float l = data.DisplayPos.x, r = data.DisplayPos.x + data.DisplaySize.x;
  float t = data.DisplayPos.y, b = data.DisplayPos.y + data.DisplaySize.y;
  const float projection[4][4] = {
      {2.0f / (r - l), 0, 0, 0},
      {0, 2.0f / (t - b), 0, 0},
      {0, 0, -1, 0},
      {(r + l) / (l - r), (t + b) / (b - t), 0, 1},
  };
  glUniformMatrix4fv(projection_location_, 1, GL_FALSE, &projection[0][0]);
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE0);
  ImVec2 scale = data.FramebufferScale;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                 list->VtxBuffer.Data, GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list->IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) continue;
      float x0 = (cmd.ClipRect.x - l) * scale.x, y0 = (cmd.ClipRect.y - t) * scale.y;
      float x1 = (cmd.ClipRect.z - l) * scale.x, y1 = (cmd.ClipRect.w - t) * scale.y;
      if (x1 <= x0 || y1 <= y0) continue;
      glScissor(static_cast<int>(x0), static_cast<int>(static_cast<float>(fb_height) - y1), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())));
      glDrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                               sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                               reinterpret_cast<void*>(static_cast<std::uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)),
                               static_cast<GLint>(cmd.VtxOffset));
    }
  }
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
}

std::vector<std::uint8_t> GlRenderer::read_pixels(int x, int y, int width, int height) const {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)) * 4);
  if (pixels.empty()) return pixels;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // GL rows run from the bottom; callers count from the top.
  glReadPixels(x, viewport[3] - y - height, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  std::vector<std::uint8_t> flipped(pixels.size());
  std::size_t row = static_cast<std::size_t>(width) * 4;
  for (int i = 0; i < height; ++i)
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(height - 1 - i) * row), row,
                flipped.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(i) * row));
  return flipped;
}

}  // namespace quobra::toolkit
