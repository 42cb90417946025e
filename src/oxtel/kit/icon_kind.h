#pragma once
// The numbers of the extractor's vector pictograms, shared by the browser,
// the viewer, the context menu and the dialogs that draw them.

#include <cstdint>

namespace quobra {

enum class IconKind : std::uint8_t {
  Back = 0,
  Forward = 1,
  Up = 2,
  Search = 3,
  Extract = 4,
  View = 5,
  OpenExternal = 6,
  Delete = 7,
  Test = 8,
  DetailsPane = 9,
  TextDocument = 10,
  Copy = 11,
  Wrap = 12,
  Hex = 13,
  Archive = 14,
  Lock = 15,
  FolderFilled = 16,
  ChevronUp = 17,
  ChevronDown = 18,
  Maximise = 19,
  Eject = 20,
  Destination = 21,
};

}  // namespace quobra
