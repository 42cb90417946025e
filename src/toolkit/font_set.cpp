#include "toolkit/font_set.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <hb.h>

#include <chrono>
#include <functional>
#include <cmath>
#include <map>
#include <optional>
#include <unordered_map>

#include "textshape/text_line_layout.h"
#include "textshape/text_paragraphs.h"
#include "util/display_text.h"

namespace quobra::toolkit {
namespace {

// Decodes text that display_text has made valid UTF-8.
std::vector<char32_t> code_points(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

bool usable_size(float size) { return std::isfinite(size) && size > 0; }

// A line may break between a and b when either is of a script written
// without spaces (Han, kana, Hangul, full-width forms); the rule is the one
// shaped text blocks follow.
bool breaks_between(char32_t a, char32_t b) { return wide_script_break_between(a, b); }

}  // namespace

struct FontSet::Impl {
  struct Face {
    std::string name;
    std::vector<std::uint8_t> bytes;  // FreeType reads the memory for the face's life
    std::span<const std::uint8_t> view;  // `bytes`, or bytes that outlive the set
    FT_Face face = nullptr;
    FT_F26Dot6 current_size = 0;
    // A face in a file is opened when first asked for, from the first of
    // these that parses; they are dropped once it has been tried.
    std::vector<std::filesystem::path> files;
    int face_index = 0;
    // Bytes made elsewhere, opened once ready (open_arrived_faces).
    std::optional<std::shared_future<std::span<const std::uint8_t>>> awaited;
    std::filesystem::path opened_file;  // the file the face was opened from, if any
    hb_font_t* shaping = nullptr;       // made when first shaped with
    bool shaping_tried = false;
  };
  FT_Library library = nullptr;
  std::vector<std::unique_ptr<Face>> faces;
  std::map<std::string, std::vector<std::uint16_t>, std::less<>> families;
  std::string default_family;
  std::uint64_t generation = 1;
  // Words shaped before, and which face draws a character in a family: a
  // keystroke lays a long line out again, and asking the faces is much of
  // that work.
  mutable ShapeCache shaped_words;
  struct Answers {
    // Character: face; the scripts below U+3000 in a table, the rest in a map.
    static constexpr char32_t kTabled = 0x3000;
    std::vector<std::int32_t> tabled;  // -1: not asked yet
    std::unordered_map<std::uint64_t, std::int32_t> picks;
  };
  mutable std::map<const void*, Answers> answers;  // by family
  mutable std::uint64_t answers_generation = 0;

  Answers& answers_for(const void* family) const {
    if (answers_generation != generation) {
      answers.clear();
      answers_generation = generation;
    }
    return answers[family];
  }
  static std::int32_t remembered(std::unordered_map<std::uint64_t, std::int32_t>& in, std::uint64_t key,
                                 const std::function<std::int32_t()>& ask) {
    if (auto it = in.find(key); it != in.end()) return it->second;
    if (in.size() > 100000) in.clear();
    const std::int32_t answer = ask();
    in.emplace(key, answer);
    return answer;
  }

  ~Impl() {
    for (auto& f : faces) {
      if (f->face) FT_Done_Face(f->face);
      if (f->shaping) hb_font_destroy(f->shaping);
    }
    if (library) FT_Done_FreeType(library);
  }

  const std::vector<std::uint16_t>* family(std::string_view name) const {
    auto it = families.find(name);
    if (it == families.end()) it = families.find(default_family);
    if (it == families.end() || it->second.empty()) return nullptr;
    return &it->second;
  }

  // The face, opened from its file on the first call; null when it cannot be.
  FT_Face opened(std::uint16_t index) const {
    Face& f = *faces[index];
    if (f.face || f.files.empty()) return f.face;
    for (const auto& file : f.files)
      if (FT_New_Face(library, file.c_str(), f.face_index, &f.face) == 0) {
        f.opened_file = file;
        break;
      } else {
        f.face = nullptr;
      }
    f.files.clear();
    return f.face;
  }

  // Sets the face to a fractional pixel size; sizes repeat, so the last one
  // is kept. The face must have opened.
  FT_Face sized(std::uint16_t index, float pixel_size) const {
    Face& f = *faces[index];
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(std::min(pixel_size, kMaxGlyphPixels) * 64));
    if (size < 64) size = 64;
    if (size != f.current_size) {
      FT_Set_Char_Size(f.face, 0, size, 72, 72);
      f.current_size = size;
    }
    return f.face;
  }

  struct Pick {
    std::uint16_t face;
    std::uint32_t glyph;
  };
  Pick pick(const std::vector<std::uint16_t>& fam, char32_t cp) const {
    for (auto index : fam)
      if (FT_Face f = opened(index))
        if (auto g = FT_Get_Char_Index(f, cp)) return {index, g};
    for (auto index : fam)
      if (FT_Face f = opened(index))
        if (auto g = FT_Get_Char_Index(f, 0xFFFD)) return {index, g};
    return {first_opened(fam), 0};
  }
  // The family's first face that opens (its first face when none does, which
  // then draws nothing).
  std::uint16_t first_opened(const std::vector<std::uint16_t>& fam) const {
    for (auto index : fam)
      if (opened(index)) return index;
    return fam.front();
  }

  // The face's HarfBuzz font, over the same bytes FreeType reads; null when
  // the face does not open.
  hb_font_t* shaping_font(std::uint16_t index) const {
    Face& f = *faces[index];
    if (f.shaping_tried) return f.shaping;
    f.shaping_tried = true;
    if (!opened(index)) return nullptr;
    hb_blob_t* blob = nullptr;
    if (!f.opened_file.empty()) blob = hb_blob_create_from_file(f.opened_file.c_str());
    else if (!f.view.empty())
      blob = hb_blob_create(reinterpret_cast<const char*>(f.view.data()), static_cast<unsigned>(f.view.size()),
                            HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    if (!blob) return nullptr;
    hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(f.face_index));
    f.shaping = hb_font_create(face);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    hb_font_make_immutable(f.shaping);
    return f.shaping;
  }

  struct Metrics {
    float ascent, descent;
  };
  Metrics metrics(const std::vector<std::uint16_t>& fam, float pixel_size) const {
    const std::uint16_t first = first_opened(fam);
    if (!faces[first]->face) return {0, 0};
    FT_Face f = sized(first, pixel_size);
    float scale = pixel_size / static_cast<float>(f->units_per_EM ? f->units_per_EM : 1000);
    return {static_cast<float>(f->ascender) * scale, static_cast<float>(-f->descender) * scale};
  }

  // Lays one line out over a family, every character in the first face of
  // the family that has it.
  TextLine lay_out(const std::vector<std::uint16_t>& fam, std::string_view text, float pixel_size,
                   const LineLayoutOptions& options) const;
};

TextLine FontSet::Impl::lay_out(const std::vector<std::uint16_t>& fam, std::string_view text, float pixel_size,
                                const LineLayoutOptions& options) const {
  class FamilyFaces final : public LineFaces {
   public:
    FamilyFaces(const Impl& impl, const std::vector<std::uint16_t>& fam) : impl_(impl), fam_(fam) {}
    // Every character in the first face of the family that has it, as the
    // toolkit has always picked them; the shaper joins across a change of
    // face, as it sees the whole run.
    void choose_faces(std::u32string_view run, std::vector<int>& faces) const override {
      faces.resize(run.size());
      Answers& answers = impl_.answers_for(&fam_);
      if (answers.tabled.empty()) answers.tabled.assign(Answers::kTabled, -1);
      for (std::size_t i = 0; i < run.size(); ++i) {
        const char32_t c = run[i];
        auto ask = [&] { return static_cast<std::int32_t>(impl_.pick(fam_, c).face); };
        if (c < Answers::kTabled) {
          std::int32_t& known = answers.tabled[c];
          if (known < 0) known = ask();
          faces[i] = known;
        } else {
          faces[i] = remembered(answers.picks, c, ask);
        }
      }
    }
    ShapeCache* shape_cache() const override { return &impl_.shaped_words; }
    bool plain_simple_scripts() const override { return true; }
    bool replacement_for_missing() const override { return true; }
    hb_font_t* font(int face) const override { return impl_.shaping_font(static_cast<std::uint16_t>(face)); }
    float units_per_em(int face) const override {
      hb_font_t* font = impl_.shaping_font(static_cast<std::uint16_t>(face));
      return font ? static_cast<float>(hb_face_get_upem(hb_font_get_face(font))) : 1000;
    }

   private:
    const Impl& impl_;
    const std::vector<std::uint16_t>& fam_;
  };
  return lay_out_line(text, FamilyFaces(*this, fam), pixel_size, options);
}

namespace {

// The glyphs of a laid-out line as placed glyphs on a baseline, shifted by x.
void place(const TextLine& line, float x, float baseline, std::vector<PlacedGlyph>& out) {
  for (const LineGlyph& g : line.glyphs)
    out.push_back({static_cast<std::uint16_t>(g.face), g.glyph, x + g.x, baseline + g.y});
}

}  // namespace

FontSet::FontSet() : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) impl_->library = nullptr;
}
FontSet::~FontSet() = default;

std::expected<void, std::string> FontSet::add_face(std::string name, std::span<const std::uint8_t> bytes,
                                                   int face_index) {
  if (!impl_->library) return std::unexpected("the font library could not be started");
  auto face = std::make_unique<Impl::Face>();
  face->name = std::move(name);
  face->bytes.assign(bytes.begin(), bytes.end());
  face->view = face->bytes;
  if (FT_New_Memory_Face(impl_->library, face->bytes.data(), static_cast<FT_Long>(face->bytes.size()), face_index,
                         &face->face) != 0)
    return std::unexpected("font face '" + face->name + "' cannot be read");
  if (impl_->faces.size() >= 0xFFFF) {
    FT_Done_Face(face->face);
    return std::unexpected("too many font faces");
  }
  impl_->faces.push_back(std::move(face));
  ++impl_->generation;
  return {};
}

std::expected<void, std::string> FontSet::add_face_file(std::string name, const std::vector<std::filesystem::path>& files,
                                                        int face_index) {
  if (!impl_->library) return std::unexpected("the font library could not be started");
  auto face = std::make_unique<Impl::Face>();
  face->name = std::move(name);
  face->face_index = face_index;
  for (const auto& file : files) {
    std::error_code error;
    if (std::filesystem::is_regular_file(file, error)) face->files.push_back(file);
  }
  if (face->files.empty()) return std::unexpected("font face '" + face->name + "' cannot be read");
  if (impl_->faces.size() >= 0xFFFF) return std::unexpected("too many font faces");
  impl_->faces.push_back(std::move(face));
  ++impl_->generation;
  return {};
}

void FontSet::add_face_later(std::string name, std::shared_future<std::span<const std::uint8_t>> bytes) {
  if (!impl_->library || impl_->faces.size() >= 0xFFFF || !bytes.valid()) return;
  auto face = std::make_unique<Impl::Face>();
  face->name = std::move(name);
  face->awaited = std::move(bytes);
  impl_->faces.push_back(std::move(face));
  ++impl_->generation;
}

bool FontSet::open_arrived_faces() {
  bool awaiting = false, opened = false;
  for (auto& f : impl_->faces) {
    if (!f->awaited) continue;
    if (f->awaited->wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      awaiting = true;
      continue;
    }
    std::span<const std::uint8_t> bytes = f->awaited->get();
    f->awaited.reset();
    if (bytes.empty() || FT_New_Memory_Face(impl_->library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0,
                                            &f->face) != 0) {
      f->face = nullptr;
      continue;
    }
    f->view = bytes;
    opened = true;
  }
  if (opened) ++impl_->generation;
  return awaiting;
}

void FontSet::wait_for_faces() {
  for (auto& f : impl_->faces)
    if (f->awaited) f->awaited->wait();
  open_arrived_faces();
}

void FontSet::set_family(std::string family, const std::vector<std::string>& faces) {
  std::vector<std::uint16_t> list;
  for (const auto& name : faces)
    for (std::size_t i = 0; i < impl_->faces.size(); ++i)
      if (impl_->faces[i]->name == name) list.push_back(static_cast<std::uint16_t>(i));
  impl_->families[std::move(family)] = std::move(list);
  ++impl_->generation;
}

bool FontSet::has_family(std::string_view family) const { return impl_->families.contains(family); }
void FontSet::set_default_family(std::string family) {
  impl_->default_family = std::move(family);
  ++impl_->generation;
}
std::size_t FontSet::face_count() const { return impl_->faces.size(); }
std::uint64_t FontSet::generation() const { return impl_->generation; }

std::span<const std::uint8_t> FontSet::first_face_bytes(std::string_view family) const {
  const auto* fam = impl_->family(family);
  if (!fam) return {};
  return impl_->faces[fam->front()]->view;
}

SharedTextLayout FontSet::layout_line(std::string_view text, const FontId& font, float ppp,
                                      float letter_spacing) const {
  const std::string valid = display_text(text);
  LineLayoutOptions options;
  options.spacing = letter_spacing;
  return layout_text_line(valid, font, ppp, options);
}

SharedTextLayout FontSet::layout_text_line(std::string_view text, const FontId& font, float ppp,
                                           const LineLayoutOptions& options) const {
  auto layout = std::make_shared<TextLayout>();
  layout->text = std::string(text);
  layout->font = font;
  layout->pixels_per_point = ppp;
  const auto* fam = impl_->family(font.family);
  if (!fam || layout->text.empty() || !usable_size(font.size) || !usable_size(ppp)) return layout;
  float px = std::min(font.size * ppp, kMaxGlyphPixels);
  layout->pixel_size = px;
  LineLayoutOptions in_pixels = options;
  in_pixels.spacing = std::isfinite(options.spacing) ? options.spacing * ppp : 0;
  auto m = impl_->metrics(*fam, px);
  auto line = std::make_shared<TextLine>(impl_->lay_out(*fam, text, px, in_pixels));
  place(*line, 0, m.ascent, layout->glyphs);
  // Spacing follows every cluster but the last adds nothing visible.
  float width = line->width;
  if (!line->clusters.empty()) width -= in_pixels.spacing;
  layout->size = {std::max(width, 0.0f) / ppp, (m.ascent + m.descent) / ppp};
  layout->line = std::move(line);
  return layout;
}

SharedTextLayout FontSet::layout_paragraph(std::string_view text, const FontId& font, float ppp,
                                           const ParagraphStyle& style) const {
  auto layout = std::make_shared<TextLayout>();
  layout->text = display_text(text);
  layout->font = font;
  layout->pixels_per_point = ppp;
  const auto* fam = impl_->family(font.family);
  if (!fam || layout->text.empty() || !usable_size(font.size) || !usable_size(ppp)) return layout;
  float px = std::min(font.size * ppp, kMaxGlyphPixels);
  layout->pixel_size = px;
  auto m = impl_->metrics(*fam, px);
  float line_step = px * (std::isfinite(style.line_height) && style.line_height > 0 ? style.line_height : 1.45f);
  float wrap_px = std::isfinite(style.wrap_width) && style.wrap_width > 0 ? style.wrap_width * ppp : 0;
  auto cps = code_points(layout->text);
  std::vector<std::size_t> bytes;  // where each character starts, then the text's size
  for (std::size_t i = 0; i < layout->text.size();) {
    bytes.push_back(i);
    const auto b = static_cast<unsigned char>(layout->text[i]);
    i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  }
  bytes.push_back(layout->text.size());
  auto line_of = [&](std::size_t from, std::size_t to) {
    return impl_->lay_out(*fam, std::string_view(layout->text).substr(bytes[from], bytes[to] - bytes[from]), px, {});
  };

  // Break into lines: at every line feed, and before the word that would pass
  // the wrap width (a single word wider than the width stays whole); in Han,
  // kana and Hangul each character is a word.
  struct Line {
    std::size_t from, to;
  };
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start <= cps.size()) {
    std::size_t hard = start;
    while (hard < cps.size() && cps[hard] != U'\n') ++hard;
    std::size_t line_start = start;
    if (wrap_px > 0) {
      std::size_t last_fit = line_start;  // end of the longest run of whole words that fits
      std::size_t i = line_start;
      while (i < hard) {
        std::size_t word_end = i;
        while (word_end < hard && cps[word_end] != U' ') {
          ++word_end;
          if (word_end < hard && breaks_between(cps[word_end - 1], cps[word_end])) break;
        }
        float w = line_of(line_start, word_end).width;
        if (w > wrap_px && last_fit > line_start) {
          lines.push_back({line_start, last_fit});
          line_start = last_fit;
          while (line_start < hard && cps[line_start] == U' ') ++line_start;
          last_fit = line_start;
          i = line_start;
          continue;
        }
        last_fit = word_end;
        i = word_end;
        while (i < hard && cps[i] == U' ') ++i;
      }
    }
    lines.push_back({line_start, hard});
    start = hard + 1;
  }

  float widest = 0;
  std::vector<float> widths;
  std::vector<TextLine> laid;
  for (const auto& line : lines) {
    laid.push_back(line_of(line.from, line.to));
    widths.push_back(laid.back().width);
    widest = std::max(widest, widths.back());
  }
  float box = wrap_px > 0 && style.centred ? std::max(wrap_px, widest) : widest;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    float baseline = m.ascent + static_cast<float>(n) * line_step;
    std::size_t first = layout->glyphs.size();
    place(laid[n], 0, baseline, layout->glyphs);
    if (style.centred) {
      float shift = std::round((box - widths[n]) / 2);
      for (std::size_t g = first; g < layout->glyphs.size(); ++g) layout->glyphs[g].x += shift;
    }
  }
  float height = m.ascent + m.descent + static_cast<float>(lines.size() - 1) * line_step;
  layout->size = {box / ppp, height / ppp};
  return layout;
}

GlyphBitmap FontSet::rasterise(std::uint16_t face, std::uint32_t glyph, float pixel_size) const {
  GlyphBitmap out;
  if (face >= impl_->faces.size() || !usable_size(pixel_size) || !impl_->opened(face)) return out;
  FT_Face f = impl_->sized(face, pixel_size);
  // Light hinting keeps shapes true at every size and only snaps vertical
  // stems, which is what keeps small labels crisp.
  if (FT_Load_Glyph(f, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0) return out;
  if (FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) return out;
  const FT_Bitmap& bm = f->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
  out.width = bm.width;
  out.height = bm.rows;
  out.left = f->glyph->bitmap_left;
  out.top = f->glyph->bitmap_top;
  out.coverage.resize(std::size_t{bm.width} * bm.rows);
  for (unsigned row = 0; row < bm.rows; ++row)
    for (unsigned col = 0; col < bm.width; ++col)
      out.coverage[std::size_t{row} * bm.width + col] = bm.buffer[static_cast<std::ptrdiff_t>(row) * bm.pitch + col];
  return out;
}

}  // namespace quobra::toolkit
