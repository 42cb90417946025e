#pragma once
// The card a dialog or the busy notice is drawn on: one interaction area over
// its rectangle, so the pointer over it reaches the card and nothing behind,
// and a painted backdrop. What the caller paints while the card lives is
// clipped to it. The card borrows the painter; window thread only.

#include <string_view>

#include "toolkit/painter.h"
#include "toolkit/toolkit_context.h"

namespace quobra {

class CardUi {
 public:
  CardUi(toolkit::ToolkitContext& ctx, toolkit::Painter& painter, const toolkit::Rect& rect, std::string_view id);
  CardUi(const CardUi&) = delete;
  CardUi& operator=(const CardUi&) = delete;

  // How the pointer treats the card this frame.
  const toolkit::Response& response() const { return response_; }

 private:
  toolkit::Response response_;
  toolkit::ClipScope clip_;
};

// The backdrop's corner: 22 × the skin's radius scale as a byte.
std::uint8_t card_corner_radius(float radius_scale);

}  // namespace quobra
