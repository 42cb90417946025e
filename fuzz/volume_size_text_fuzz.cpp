// Feeds arbitrary text to the volume dialog's size reader: a size it accepts
// lies between the smallest volume and the largest one a restart keeps, and
// the text the dialog reopens that size with reads back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "archiver/dialogs/split_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool unit_gb = (data[0] & 1) != 0;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  quobra::VolumeSizeReading reading = quobra::read_volume_size(text, unit_gb);
  if (reading.kind != quobra::VolumeSizeReading::Kind::Size) return 0;
  if (reading.bytes < quobra::kSmallestVolume || reading.bytes > quobra::kLargestVolume) std::abort();
  // Below 2^53 bytes every size is a double exactly, so its text must give it back.
  if (reading.bytes <= (std::uint64_t{1} << 53)) {
    quobra::VolumeSizeReading again = quobra::read_volume_size(quobra::volume_size_text(reading.bytes), false);
    if (again.kind != quobra::VolumeSizeReading::Kind::Size || again.bytes != reading.bytes) std::abort();
  }
  return 0;
}
