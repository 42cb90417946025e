// ui-probe: a development tool (not installed) that shows the window
// services' results without a window.
//   ui-probe tr LANG TEXT              the translation of TEXT into LANG
//   ui-probe sounds DIR                the twelve interface sounds as WAV files
//   ui-probe shape KIND PX TEXT OUT    a shaped line as a PNG, dark on white
// KIND is 0 to 3 or a family name ("ui", "display-light", "display").

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "i18n/translate.h"
#include "sfx/ui_sound.h"
#include "sfx/ui_sound_synthesis.h"
#include "textshape/embedded_fonts.h"
#include "textshape/shaped_picture.h"

namespace {

// Returns the status for a wrong call, so callers can return it directly; a file that cannot be
// written gives 1 instead.
int usage() {
  std::fputs("usage: ui-probe tr LANG TEXT | sounds DIR | shape KIND PX TEXT OUT.png\n", stderr);
  return 2;
}

int translate_text(std::string_view code, std::string_view text) {
  const quobra::LanguageIndex language = quobra::parse_language_code(code);
  if (language == quobra::kUnknownLanguage) {
    std::fprintf(stderr, "ui-probe: unknown language '%.*s'\n", static_cast<int>(code.size()), code.data());
    return 2;
  }
  // The lookup takes no language argument, so the language has to be stored before it.
  quobra::CURRENT_LANGUAGE.store(language);
  std::string_view out = quobra::lookup_translation(text);
  // A string view need not end in a zero byte, so its length is passed along.
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}

int write_sounds(const std::string& folder) {
  std::error_code ec;
  // The error code is not read here: a folder that could not be made shows up below, when the
  // first file fails to open.
  std::filesystem::create_directories(folder, ec);
  const auto& images = quobra::synthesize_ui_sounds();
  for (std::size_t i = 0; i < quobra::kUiSoundCount; ++i) {
    const std::string path = folder + "/" + std::string(quobra::kUiSoundNames[i]) + ".wav";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(images[i].data()), static_cast<std::streamsize>(images[i].size()));
    // One test covers opening, writing and flushing, because a stream that has failed stays
    // failed.
    if (!out.flush()) {
      std::fprintf(stderr, "ui-probe: cannot write %s\n", path.c_str());
      return 1;
    }
    // Takes off 44 bytes of WAV header and counts two bytes a sample: 1044 bytes are 500 samples.
    std::printf("%s %zu bytes, %zu samples\n", path.c_str(), images[i].size(), (images[i].size() - 44) / 2);
  }
  return 0;
}

bool write_png(const std::string& path, const quobra::CoveragePicture& picture) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // Tested before setjmp, since png_jmpbuf needs a png structure that exists.
  bool ok = png != nullptr && info != nullptr;
  if (ok && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(picture.width));
    for (int y = 0; y < picture.height; ++y) {
      // Coverage is turned into ink on white: 0 becomes 255 (white), 64 becomes 191, 255 becomes 0
      // (black). Values lie row after row, so with a width of 100 the pixel x 5, y 2 is at index
      // 205.
      for (int x = 0; x < picture.width; ++x)
        row[static_cast<std::size_t>(x)] =
            static_cast<png_byte>(255 - picture.values[static_cast<std::size_t>(y * picture.width + x)]);
      png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
  } else {
    ok = false;
  }
  png_destroy_write_struct(&png, &info);
  // fclose stands first so that the file is closed even when ok is false; its result counts
  // because buffered bytes may fail to reach the disk only then.
  return std::fclose(file) == 0 && ok;
}

int shape_line(std::string_view kind_text, std::string_view px_text, std::string_view text, const std::string& out) {
  quobra::FontKind kind = quobra::font_kind_for_family(kind_text);
  // A single digit from 0 to 3 overrides the family lookup: "2" gives kind 2, while "display"
  // keeps the kind found by name.
  if (kind_text.size() == 1 && kind_text[0] >= '0' && kind_text[0] <= '3') kind = static_cast<quobra::FontKind>(kind_text[0] - '0');
  const float px = std::strtof(std::string(px_text).c_str(), nullptr);
  // Written as a negated range so that NaN is refused too, as is the 0 that strtof returns for
  // text without a number.
  if (!(px > 0 && px <= 512)) return usage();
  const quobra::ShapedRun run = quobra::shape_text_run(text, kind, px);
  const quobra::CoveragePicture picture = quobra::render_coverage_picture(run, px);
  std::printf("%d x %d pixels, width %.2f, ascent %.2f, descent %.2f, %zu glyphs, faces", picture.width,
              picture.height, static_cast<double>(run.width), static_cast<double>(run.ascent),
              static_cast<double>(run.descent), run.glyphs.size());
  for (std::uint8_t face : run.faces_in_use) std::printf(" %d", face);
  std::printf("\n");
  // Glyph 0 in this list is the face's missing-glyph shape.
  for (const quobra::ShapedGlyph& glyph : run.glyphs)
    std::printf("  face %d glyph %u at %.2f, %.2f\n", glyph.face, glyph.glyph, static_cast<double>(glyph.x),
                static_cast<double>(glyph.y));
  if (!write_png(out, picture)) {
    std::fprintf(stderr, "ui-probe: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

// Argument counts include the program name and must match exactly, so a TEXT with spaces has to be
// quoted as one argument.
int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string_view command = argv[1];
  if (command == "tr" && argc == 4) return translate_text(argv[2], argv[3]);
  if (command == "sounds" && argc == 3) return write_sounds(argv[2]);
  if (command == "shape" && argc == 6) return shape_line(argv[2], argv[3], argv[4], argv[5]);
  return usage();
}
