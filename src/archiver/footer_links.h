#pragma once
// The footer's three link icons: each a label, which picks the icon's
// drawing, and the page the icon opens. The pages are settings of the build
// (QUOBRA_LINK_TELEGRAM, QUOBRA_LINK_X, QUOBRA_LINK_DISCORD), checked when
// the build is configured to be http or https addresses; a build without one
// draws no icon for it.

#include <array>
#include <string_view>

namespace quobra {

struct FooterLink {
  std::string_view label;
  std::string_view target;  // empty: this build has no page for it
};
using FooterLinks = std::array<FooterLink, 3>;

// Telegram, X and Discord, left to right, with this build's pages.
const FooterLinks& built_footer_links();

}  // namespace quobra
