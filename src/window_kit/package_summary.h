#pragma once
// What a package holds, in a few centred lines: its cover picture when it has
// one, its name, its author and how many files it carries. Both programs show
// it at the top of their package forms, which scroll: the summary is measured
// first (no painter) and painted at its place afterwards, and either way
// returns the height it takes so the form can place what follows.
// Window thread, during a frame.

#include <cstdint>
#include <optional>
#include <string_view>

#include "toolkit/painter.h"
#include "toolkit/texture.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

inline constexpr float kPackageCoverSide = 108;
inline constexpr float kPackageCoverGap = 8;

// The header facts the summary shows, borrowed from the caller's package
// information for the call.
struct PackageSummaryFacts {
  std::string_view name;    // shown as stored
  std::string_view author;  // trimmed; no "by" line when blank
  // The files, as the opening will count them; a header written before it
  // told them apart gives only its records (files and folders).
  std::optional<std::uint64_t> file_count;
  std::uint64_t record_count = 0;
};

// The column centred on centre_x from top, every line fitted to width (a
// long name from a package header shrinks rather than spilling past the
// form). With painter null nothing is painted and only the height is worked
// out. A null cover leaves the tile out, unless it is still being decoded
// (cover_coming): then the tile's empty shade holds its room, so the lines
// below do not jump when the picture arrives.
float package_summary(toolkit::ToolkitContext& ctx, toolkit::Painter* painter, float centre_x, float top,
                      float width, const toolkit::TextureHandle& cover, const PackageSummaryFacts& facts,
                      bool cover_coming = false);

}  // namespace quobra
