// JPEG through libjpeg-turbo: decoding (baseline and progressive, grey, RGB,
// CMYK and YCCK) and the baseline encoder of the cover.
#include "picture/jpeg_codec.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace quobra {
namespace {

struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
  bool cut_short = false;  // a scan's data ended early and libjpeg padded it
};

// libjpeg's progress hook, called inside its own loops: a progressive file
// is read whole by jpeg_start_decompress, beyond the reach of the scanline
// loop. A stop leaves as an error does, by the same jump.
struct JpegProgress {
  jpeg_progress_mgr manager{};
  JpegErrors* errors = nullptr;
  const std::atomic<bool>* stop = nullptr;
};

void on_progress(j_common_ptr info) {
  auto* progress = reinterpret_cast<JpegProgress*>(info->progress);
  if (!stop_asked(progress->stop)) return;
  std::snprintf(progress->errors->message, sizeof progress->errors->message, "%s", kPictureStopped);
  std::longjmp(progress->errors->jump, 1);
}

[[noreturn]] void on_error(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

// Coded data that stops in the middle of a scan (the file ends there, or a
// marker cuts in) makes libjpeg pad the picture with grey; that is an error
// here. A file that only lacks its end marker after complete scans, and other
// warnings (stray bytes between markers), leave the picture readable.
void on_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) reinterpret_cast<JpegErrors*>(info->err)->cut_short = true;
}

// Progressive pictures keep every coefficient in memory; beyond this the
// library refuses instead of growing further.
constexpr long kMaxDecoderMemory = 512L << 20;

struct Decompressor {
  jpeg_decompress_struct info{};
  ~Decompressor() { jpeg_destroy_decompress(&info); }
};

struct Compressor {
  jpeg_compress_struct info{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  ~Compressor() {
    jpeg_destroy_compress(&info);
    std::free(buffer);
  }
};

}  // namespace

PictureResult decode_jpeg(std::span<const std::uint8_t> bytes, const std::atomic<bool>* stop) {
  JpegErrors errors;
  JpegProgress progress;
  progress.manager.progress_monitor = on_progress;
  progress.errors = &errors;
  progress.stop = stop;
  Decompressor d;
  PictureResult picture = std::unexpected(std::string());
  std::vector<std::uint8_t> cmyk_row;
  d.info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_error;
  errors.manager.emit_message = on_message;
  // An error jumps back here; nothing with a destructor is created below
  // before the last libjpeg call.
  if (setjmp(errors.jump)) return std::unexpected(std::string(errors.message));
  jpeg_create_decompress(&d.info);
  if (stop) d.info.progress = &progress.manager;
  d.info.mem->max_memory_to_use = kMaxDecoderMemory;
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.info, TRUE);
  picture = allocate_picture(d.info.image_width, d.info.image_height);
  if (!picture) return picture;
  const bool cmyk = d.info.jpeg_color_space == JCS_CMYK || d.info.jpeg_color_space == JCS_YCCK;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&d.info);
  const std::size_t width = d.info.output_width;
  if (cmyk) cmyk_row.resize(width * 4);
  while (d.info.output_scanline < d.info.output_height) {
    if (stop_asked(stop)) return std::unexpected(std::string(kPictureStopped));
    std::uint8_t* out = picture->pixels.data() + static_cast<std::size_t>(d.info.output_scanline) * width * 3;
    JSAMPROW row = cmyk ? cmyk_row.data() : out;
    jpeg_read_scanlines(&d.info, &row, 1);
    if (!cmyk) continue;
    // Adobe's files store CMYK inverted, so each value is already 255 - ink.
    const bool inverted = d.info.saw_Adobe_marker;
    for (std::size_t x = 0; x < width; ++x) {
      unsigned c = cmyk_row[4 * x], m = cmyk_row[4 * x + 1], y = cmyk_row[4 * x + 2], k = cmyk_row[4 * x + 3];
      if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
      }
      out[3 * x] = static_cast<std::uint8_t>((c * k + 127) / 255);
      out[3 * x + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
      out[3 * x + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
    }
  }
  if (errors.cut_short) return std::unexpected(std::string("the JPEG data is truncated or damaged"));
  jpeg_finish_decompress(&d.info);
  return picture;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_baseline_jpeg(const RgbPicture& picture, int quality,
                                                                          const std::atomic<bool>* stop) {
  JpegErrors errors;
  Compressor c;
  std::vector<std::uint8_t> out;
  c.info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_error;
  if (setjmp(errors.jump)) return std::unexpected(std::string(errors.message));
  jpeg_create_compress(&c.info);
  jpeg_mem_dest(&c.info, &c.buffer, &c.size);
  c.info.image_width = picture.width;
  c.info.image_height = picture.height;
  c.info.input_components = 3;
  c.info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c.info);
  jpeg_set_quality(&c.info, quality, TRUE);
  for (int i = 0; i < c.info.num_components; ++i) {
    c.info.comp_info[i].h_samp_factor = 1;
    c.info.comp_info[i].v_samp_factor = 1;
  }
  c.info.optimize_coding = FALSE;
  c.info.write_JFIF_header = TRUE;
  jpeg_start_compress(&c.info, TRUE);
  while (c.info.next_scanline < c.info.image_height) {
    if (c.info.next_scanline % kRowsBetweenStopChecks == 0 && stop_asked(stop))
      return std::unexpected(std::string(kPictureStopped));
    JSAMPROW row = const_cast<JSAMPROW>(picture.pixels.data() + static_cast<std::size_t>(c.info.next_scanline) * picture.width * 3);
    jpeg_write_scanlines(&c.info, &row, 1);
  }
  jpeg_finish_compress(&c.info);
  out.assign(c.buffer, c.buffer + c.size);
  return out;
}

}  // namespace quobra
