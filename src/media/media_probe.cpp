/*
 * Recognises WAV, AIFF, BMP and tracker module files and finds where their samples or pixels lie,
 * reading headers only. probe_media_file passes through probe_by_signature to the walker for one
 * format, and both chunked formats end in check_pcm_params. A refusal is a default MediaProbe, and
 * a failed read counts as one, so callers see no separate I/O error.
 */
#include "media/media_probe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "util/le_bytes.h"

namespace quobra {
namespace {

bool read_at(SourceFile& file, std::uint64_t offset, std::span<std::uint8_t> out) {
  if (!file.seek(offset)) return false;
  return file.read_exact(out).has_value();
}

std::uint32_t be16(const std::uint8_t* p) { return (p[0] << 8) | p[1]; }
std::uint32_t be32(const std::uint8_t* p) {
  // The top byte is widened before the shift because a value of 128 or more shifted by 24 doesn't
  // fit a signed int.
  return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}
bool tag_is(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

MediaProbe not_media() { return MediaProbe{}; }

// Walks the chunks of a RIFF/WAVE (little-endian sizes) or AIFF/AIFF-C
// (big-endian sizes) file up to the payload chunk.
MediaProbe probe_chunks(SourceFile& file, std::uint64_t size, bool aiff, bool aifc) {
  MediaProbe probe;
  std::uint64_t offset = 12;
  bool have_format = false;
  std::uint32_t format_tag = 0, channels = 0, block_align = 0, bits = 0, frames = 0;
  // The cap bounds the work on a file made of many tiny chunks.
  for (unsigned examined = 0; examined < kMaxChunkHeaders; ++examined) {
    // The first test keeps the subtraction from wrapping when a chunk size has carried the offset
    // past the end.
    if (offset > size || size - offset < 8) return not_media();
    std::array<std::uint8_t, 8> header{};
    if (!read_at(file, offset, header)) return not_media();
    const std::uint64_t chunk = aiff ? be32(&header[4]) : get_le<std::uint32_t>(header, 4);
    const std::uint8_t* id = header.data();
    if (!aiff && tag_is(id, "fmt ")) {
      if (chunk < 16) return not_media();
      // The declared size may be huge, so at most 40 bytes are read; the fields used end at byte
      // 26.
      std::vector<std::uint8_t> body(std::min<std::uint64_t>(chunk, 40));
      if (!read_at(file, offset + 8, body)) return not_media();
      format_tag = get_le<std::uint16_t>(body, 0);
      // 0xFFFE marks the extensible format, whose real tag is in the first two bytes of the
      // sub-format at offset 24; hence the 26-byte minimum.
      if (format_tag == 0xFFFE) {
        if (body.size() < 26) return not_media();
        format_tag = get_le<std::uint16_t>(body, 24);
      }
      channels = get_le<std::uint16_t>(body, 2);
      block_align = get_le<std::uint16_t>(body, 12);
      bits = get_le<std::uint16_t>(body, 14);
      have_format = true;
    } else if (!aiff && tag_is(id, "data")) {
      if (!have_format) return not_media();
      // Only integer PCM passes, and the block size must agree with the layout: 2 channels of 16
      // bits need 4.
      if (format_tag != 1 || bits % 8 != 0 || (channels * bits) / 8 != block_align) return not_media();
      const std::uint64_t start = offset + 8;
      const std::uint64_t left = start <= size ? size - start : 0;
      // A size of zero or one beyond the end of the file means the rest of the file: with 10,000
      // bytes left, both 0 and 0xFFFFFFFF give 10,000.
      const std::uint64_t length = (chunk != 0 && chunk <= left) ? chunk : left;
      check_pcm_params(probe, MediaSource::Wav, start, length, channels, bits, false, bits != 8);
      return probe;
    } else if (aiff && tag_is(id, "COMM")) {
      if (chunk <= 17) return not_media();
      std::vector<std::uint8_t> body(std::min<std::uint64_t>(chunk, 26));
      if (!read_at(file, offset + 8, body)) return not_media();
      if (aifc) {
        if (chunk < 22 || body.size() < 22) return not_media();
        // The compression type sits at bytes 18 to 21; both accepted types are uncompressed
        // big-endian samples.
        if (!tag_is(&body[18], "NONE") && !tag_is(&body[18], "twos")) return not_media();
      }
      channels = be16(&body[0]);
      frames = be32(&body[2]);
      bits = be16(&body[6]);
      have_format = true;
    } else if (aiff && tag_is(id, "SSND")) {
      if (!have_format || chunk < 8) return not_media();
      std::array<std::uint8_t, 8> prefix{};
      if (!read_at(file, offset + 8, prefix)) return not_media();
      if (bits % 8 != 0) return not_media();
      // Skips the 8-byte chunk header and the 8-byte prefix, then the offset given in the prefix.
      // A chunk at 38 with offset 0 has its samples at 54.
      const std::uint64_t start = offset + 16 + be32(&prefix[0]);
      if (start > size) return not_media();
      const std::uint64_t bytes_per_frame = std::uint64_t{channels} * bits / 8;
      if (bytes_per_frame == 0) return not_media();
      // The length follows from the frame count in COMM, cut to what the file holds; the SSND
      // chunk's own size isn't used.
      const std::uint64_t length = std::min(size - start, bytes_per_frame * frames);
      check_pcm_params(probe, MediaSource::Aiff, start, length, channels, bits, true, true);
      return probe;
    }
    // Chunks are padded to an even length: a 5-byte chunk at 12 puts the next header at 26.
    offset += 8 + chunk + (chunk & 1);
  }
  return not_media();
}

MediaProbe probe_bitmap(SourceFile& file, std::uint64_t size) {
  std::array<std::uint8_t, 54> h{};
  if (!read_at(file, 0, h)) return not_media();
  const std::uint64_t pixel_offset = get_le<std::uint32_t>(h, 10);
  const std::uint32_t header_size = get_le<std::uint32_t>(h, 14);
  const auto width = static_cast<std::int32_t>(get_le<std::uint32_t>(h, 18));
  const auto height = static_cast<std::int32_t>(get_le<std::uint32_t>(h, 22));
  const std::uint32_t bits = get_le<std::uint16_t>(h, 28);
  const std::uint32_t compression = get_le<std::uint32_t>(h, 30);
  if (header_size < 40 || width <= 0 || compression != 0 || height == 0) return not_media();
  if (bits != 8 && bits != 24 && bits != 32) return not_media();
  // Widening before negating handles the lowest 32-bit height, whose positive value doesn't fit in
  // int32_t; -40 gives 40 rows.
  const std::uint64_t rows = height < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(height))
                                        : static_cast<std::uint64_t>(height);
  const std::uint64_t row_bits = static_cast<std::uint64_t>(width) * bits;
  if (row_bits > kMaxImageRowBits) return not_media();
  // Rounds each row up to 4 bytes: 61 pixels of 24 bits are 1464 bits, giving 184 bytes. The limit
  // above keeps this within 32 bits, so the product with the rows can't wrap in 64.
  const std::uint64_t stride = ((row_bits + 31) / 32) * 4;
  const std::uint64_t image = stride * rows;
  if (image < kMinImagePayload || image > kMaxImagePayload) return not_media();
  if (pixel_offset > size || image > size - pixel_offset) return not_media();
  MediaProbe probe;
  probe.status = MediaStatus::Image;
  probe.data_offset = pixel_offset;
  probe.width = static_cast<std::uint32_t>(width);
  probe.height = static_cast<std::uint32_t>(rows);
  probe.row_stride = static_cast<std::uint32_t>(stride);
  probe.bits_per_pixel = static_cast<std::uint8_t>(bits);
  probe.source = MediaSource::Bmp;
  return probe;
}

MediaProbe probe_module(SourceFile& file, std::uint64_t size) {
  std::vector<std::uint8_t> h(1084);
  if (!read_at(file, 0, h)) return not_media();
  const std::uint8_t* sig = &h[1080];
  unsigned channels = 0;
  for (const char* four : {"M.K.", "M!K!", "4CHN", "FLT4"}) {
    if (tag_is(sig, four)) channels = 4;
  }
  if (tag_is(sig, "6CHN")) channels = 6;
  for (const char* eight : {"8CHN", "FLT8", "CD81", "OCTA"}) {
    if (tag_is(sig, eight)) channels = 8;
  }
  if (channels == 0) return not_media();
  // Scans all 128 order entries, not just those within the song length, so patterns stored but not
  // played still count.
  const unsigned patterns = 1u + *std::max_element(h.begin() + 952, h.begin() + 952 + 128);
  const std::uint64_t start = 1084 + std::uint64_t{patterns} * 256 * channels;
  if (start >= size) return not_media();
  std::uint64_t words = 0;
  for (unsigned i = 0; i < 31; ++i) words += be16(&h[42 + 30 * i]);
  // Lengths are in 2-byte words. A file cut short yields only the bytes present.
  const std::uint64_t sample_bytes = std::min(2 * words, size - start);
  if (sample_bytes < kMinAudioPayload) return not_media();
  MediaProbe probe;
  probe.status = MediaStatus::Audio;
  probe.data_offset = start;
  // The samples of all instruments are treated as one signed 8-bit mono stream, so frames and
  // bytes are the same number, whatever the module's channel count.
  probe.frame_count = sample_bytes;
  probe.channels = 1;
  probe.bits_per_sample = 8;
  probe.big_endian = false;
  probe.signed_samples = true;
  probe.source = MediaSource::Mod;
  return probe;
}

MediaProbe probe_by_signature(SourceFile& file, std::uint64_t size) {
  if (size < kMinMediaFileSize) return not_media();
  std::array<std::uint8_t, 12> magic{};
  if (!read_at(file, 0, magic)) return not_media();
  if (tag_is(&magic[0], "RIFF") && tag_is(&magic[8], "WAVE")) return probe_chunks(file, size, false, false);
  if (tag_is(&magic[0], "FORM") && (tag_is(&magic[8], "AIFF") || tag_is(&magic[8], "AIFC"))) {
    return probe_chunks(file, size, true, tag_is(&magic[8], "AIFC"));
  }
  if (magic[0] == 'B' && magic[1] == 'M') return probe_bitmap(file, size);
  // Tried last because a module has no mark at its start; its signature is at byte 1080, which the
  // minimum file size puts within reach.
  return probe_module(file, size);
}

}  // namespace

void check_pcm_params(MediaProbe& probe, MediaSource source, std::uint64_t start, std::uint64_t length,
                      std::uint64_t channels, std::uint64_t bits, bool big_endian, bool signed_samples) {
  // Clearing first means that each early return below leaves NotMedia.
  probe = MediaProbe{};
  if (channels < 1 || channels > 8) return;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return;
  const std::uint64_t bytes_per_frame = channels * bits / 8;
  // Only whole frames count: 10,003 bytes at 4 per frame give 2500 frames, and the last 3 bytes
  // stay outside the payload.
  const std::uint64_t frames = length / bytes_per_frame;
  if (frames * bytes_per_frame < kMinAudioPayload) return;
  probe.status = MediaStatus::Audio;
  probe.data_offset = start;
  probe.frame_count = frames;
  probe.channels = static_cast<std::uint8_t>(channels);
  probe.bits_per_sample = static_cast<std::uint8_t>(bits);
  probe.big_endian = big_endian;
  probe.signed_samples = signed_samples;
  probe.source = source;
}

MediaProbe probe_media_file(SourceFile& file, std::uint64_t file_size) {
  MediaProbe probe = probe_by_signature(file, file_size);
  // Rewinds whether or not the file was recognised, so the caller can read from the start; if that
  // fails, even a good match is dropped.
  if (!file.seek(0)) return not_media();
  return probe;
}

}  // namespace quobra
