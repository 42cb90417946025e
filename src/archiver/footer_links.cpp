/*
 * Supplies the footer's links with targets fixed at compile time; a macro the build leaves
 * undefined takes the default set here.
 */
#include "archiver/footer_links.h"

#ifndef QUOBRA_LINK_TELEGRAM
#define QUOBRA_LINK_TELEGRAM ""
#endif
#ifndef QUOBRA_LINK_X
#define QUOBRA_LINK_X ""
#endif
#ifndef QUOBRA_LINK_DISCORD
#define QUOBRA_LINK_DISCORD ""
#endif

namespace quobra {

const FooterLinks& built_footer_links() {
  static constexpr FooterLinks links{
      {{"Telegram", QUOBRA_LINK_TELEGRAM}, {"X", QUOBRA_LINK_X}, {"Discord", QUOBRA_LINK_DISCORD}}};
  return links;
}

}  // namespace quobra
