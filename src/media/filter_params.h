#pragma once
// The parameter bytes of a media entry's filter header: written from a
// probe, and checked by every reader before a byte of payload is decoded.

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "media/media_format.h"
#include "util/io_error.h"

namespace quobra {

// 21 bytes for an image probe, 19 bytes for an audio probe.
std::vector<std::uint8_t> encode_media_params(const MediaProbe& probe);

// A filter header as read from an entry record.
struct FilterHeader {
  FilterKind kind = 0;
  FilterMethod method = 0;
  std::vector<std::uint8_t> params;
};

// The Deflate-recompression container of kind 3 carries no parameters.
struct DeflateFilterParams {};
using FilterParams = std::variant<AudioFilterParams, ImageFilterParams, DeflateFilterParams>;

// Checks a filter header against the entry's recorded size and returns its
// parameters, or an invalid-data error with the text the user sees
// ("invalid audio parameters", "invalid image parameters", ...). The audio
// method is not checked here: readers refuse an unknown one only after the
// unchanged head has been written.
IoResult<FilterParams> parse_filter_params(const FilterHeader& header, std::uint64_t entry_size);

}  // namespace quobra
