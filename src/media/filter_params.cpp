/*
 * Turns a probe result into the parameter bytes stored with an entry, and such bytes back into
 * checked parameters. encode_media_params and parse_filter_params share one little-endian layout,
 * so a change of field order or width in one must be made in the other. The parser picks its rules
 * by the header's kind and bounds the payload by the entry size; decode_med_image relies on the
 * image checks for its sizes.
 */
#include "media/filter_params.h"

#include "util/le_bytes.h"

namespace quobra {
namespace {

bool is_sample_width(unsigned bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }
bool is_pixel_depth(unsigned bits) { return bits == 8 || bits == 24 || bits == 32; }

// a + b <= limit without wrapping.
bool fits(std::uint64_t a, std::uint64_t b, std::uint64_t limit) { return a <= limit && b <= limit - a; }

}  // namespace

AudioFilterParams audio_params_of(const MediaProbe& p) {
  return {p.data_offset, p.frame_count, p.channels, p.bits_per_sample, p.big_endian, p.signed_samples};
}

ImageFilterParams image_params_of(const MediaProbe& p) {
  return {p.data_offset, p.width, p.height, p.bits_per_pixel, p.row_stride};
}

std::string_view media_label(MediaSource source) {
  switch (source) {
    case MediaSource::Wav: return "WAV";
    case MediaSource::Aiff: return "AIFF";
    case MediaSource::Mod: return "MOD";
    case MediaSource::Bmp: return "BMP";
  }
  // Reached only for a value that is none of the enumerators; without a default, a compiler can
  // warn about an unhandled one.
  return "?";
}

// Method numbers repeat across kinds: 1 is NAC for audio but MED for an image, so the kind has to
// be tested first.
std::string_view method_label(FilterKind kind, FilterMethod method) {
  if (kind == kFilterKindAudio) {
    if (method == kMethodNac) return "NAC";
    if (method == kMethodShuffle) return "Shuffle";
    if (method == kMethodShufDelta) return "Shuf+Delta";
  } else if (kind == kFilterKindImage && method == kMethodMed) {
    return "MED";
  }
  return "?";
}

std::vector<std::uint8_t> encode_media_params(const MediaProbe& probe) {
  std::vector<std::uint8_t> out;
  put_le<std::uint64_t>(out, probe.data_offset);
  if (probe.status == MediaStatus::Image) {
    put_le<std::uint32_t>(out, probe.width);
    put_le<std::uint32_t>(out, probe.height);
    out.push_back(probe.bits_per_pixel);
    put_le<std::uint32_t>(out, probe.row_stride);
  } else {
    put_le<std::uint64_t>(out, probe.frame_count);
    out.push_back(probe.channels);
    out.push_back(probe.bits_per_sample);
    // Bit 0 is the byte order and bit 1 the sign, so signed big-endian samples give 3.
    out.push_back(static_cast<std::uint8_t>((probe.big_endian ? 1 : 0) | (probe.signed_samples ? 2 : 0)));
  }
  return out;
}

IoResult<FilterParams> parse_filter_params(const FilterHeader& header, std::uint64_t entry_size) {
  const auto& p = header.params;
  switch (header.kind) {
    case kFilterKindAudio: {
      auto bad = [] { return io_fail(IoError::invalid_data("invalid audio parameters")); };
      // The exact size comes first because the fixed offsets below are read without further length
      // checks.
      if (p.size() != kAudioParamsSize) return bad();
      AudioFilterParams a;
      a.data_offset = get_le<std::uint64_t>(p, 0);
      a.frame_count = get_le<std::uint64_t>(p, 8);
      a.channels = p[16];
      a.bits_per_sample = p[17];
      a.big_endian = (p[18] & 1) != 0;
      a.signed_samples = (p[18] & 2) != 0;  // higher flag bits are ignored
      if (a.channels < 1 || a.channels > 8 || !is_sample_width(a.bits_per_sample)) return bad();
      const std::uint64_t bpf = a.bytes_per_frame();
      // The checks above keep bpf at 1 or more. Dividing keeps the product below from wrapping: an
      // entry of 1000 bytes at 4 bytes per frame allows at most 250 frames.
      if (a.frame_count > entry_size / bpf) return bad();
      if (!fits(a.data_offset, a.frame_count * bpf, entry_size)) return bad();
      return a;
    }
    case kFilterKindImage: {
      auto bad = [] { return io_fail(IoError::invalid_data("invalid image parameters")); };
      if (p.size() != kImageParamsSize) return bad();
      ImageFilterParams m;
      m.data_offset = get_le<std::uint64_t>(p, 0);
      m.width = get_le<std::uint32_t>(p, 8);
      m.height = get_le<std::uint32_t>(p, 12);
      m.bits_per_pixel = p[16];
      m.row_stride = get_le<std::uint32_t>(p, 17);
      if (!is_pixel_depth(m.bits_per_pixel) || m.width == 0 || m.height == 0) return bad();
      // Keeps the padding width s - w * c in the MED code from going below zero. A row of 61
      // pixels at 3 bytes needs a stride of at least 183.
      if (m.row_stride < std::uint64_t{m.width} * m.bytes_per_pixel()) return bad();
      if (m.payload_size() > kMaxImagePayload) return bad();
      if (header.method != kMethodMed) return bad();
      if (!fits(m.data_offset, m.payload_size(), entry_size)) return bad();
      return m;
    }
    case kFilterKindDeflate:
      if (header.method == kMethodRecompOld) {
        return io_fail(IoError::invalid_data(
            "this office/PDF file was compressed by a quobra 1.2-1.3 test build; extract it with quobra 1.3.1"));
      }
      if (header.method != kMethodRecomp || !p.empty()) {
        return io_fail(IoError::invalid_data("invalid Deflate filter parameters"));
      }
      return DeflateFilterParams{};
    default:
      return io_fail(IoError::invalid_data("unknown media filter (archive made by a newer quobra?)"));
  }
}

}  // namespace quobra
