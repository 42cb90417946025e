#pragma once
// Volume sizes as people type them: "700m", "4,7 GB", "1024k", "471859200".
// Units are powers of 1,024; the text is read the same way in every locale.

#include <cstdint>
#include <optional>
#include <string_view>

namespace quobra {

// The byte count a volume-size text means, rounded to the nearest whole byte;
// none for anything that is not a size of 1 byte to 2^63 bytes.
std::optional<std::uint64_t> parse_volume_size(std::string_view text);

}  // namespace quobra
