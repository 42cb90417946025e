#include "foreign/foreign_kind.h"

namespace quobra {

// Foreign archives are not read yet: everything is treated as native and left
// to the native reader's own checks.
ForeignKind detect_foreign_kind(std::string_view) { return ForeignKind::None; }

std::string_view foreign_kind_label(ForeignKind kind) {
  switch (kind) {
    case ForeignKind::Zip: return "ZIP";
    case ForeignKind::Tar: return "TAR";
    case ForeignKind::TarGz: return "TAR.GZ (compressed TAR)";
    case ForeignKind::Gzip: return "GZIP";
    case ForeignKind::None: break;
  }
  return {};
}

}  // namespace quobra
