#include "oxtel/screens/dialog_card.h"

#include <algorithm>
#include <vector>

#include "window_kit/label_layout.h"

namespace quobra {

namespace {

// Decodes one UTF-8 sequence at i; invalid bytes count as one character.
char32_t next_scalar(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  if (i + len > s.size()) len = 1;
  char32_t c = len == 1 ? b : b & (0x7F >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) {
      len = 1;
      c = b;
      break;
    }
    c = (c << 6) | (cont & 0x3F);
  }
  i += len;
  return c;
}

}  // namespace

float cover_picture_side(SizePoints screen) {
  return std::clamp(std::min(screen.height - 150, screen.width - 80), 160.0f, 560.0f);
}

SizePoints card_size(ModalTag tag, SizePoints screen, const CardContent& c) {
  const float H = screen.height;
  switch (tag) {
    case ModalTag::PasswordPrompt: return {392, c.cover ? 466.0f : 330.0f};
    case ModalTag::LegalStatement: return {430, std::min(H - 24, 520.0f)};
    case ModalTag::Cover: {
      const float s = cover_picture_side(screen);
      return {s + 60, s + 130};
    }
    case ModalTag::ExtractTo: return {470, 470};
    case ModalTag::DeleteConfirm: return {410, 330};
    case ModalTag::Message: return {400, std::min(H - 300, c.text_height) + 230};
    case ModalTag::LibraryInfo:
      return {460, std::min(H - 24, 300 + (c.cover ? 150.0f : 0.0f) + std::min(c.description_height, 90.0f) +
                                        (c.legal_text ? 26.0f : 0.0f))};
    case ModalTag::PackageOpen: return {470, std::min(H - 24, 540.0f)};
    case ModalTag::About: return {372, 390};
    case ModalTag::ArchiverMissing: return {400, c.body_height + 250};
    case ModalTag::None:
    case ModalTag::Viewer: break;
  }
  return {0, 0};
}

ScreenRect centred_card(const ScreenRect& screen, SizePoints card) {
  return {screen.x + (screen.width - card.width) / 2, screen.y + (screen.height - card.height) / 2, card.width,
          card.height};
}

std::string fit_text_with_ellipsis(std::string_view text, float max_width,
                                   const std::function<float(std::string_view)>& measure) {
  if (max_width < 16 || measure(text) <= max_width || needs_shaping(text)) return std::string(text);
  // Byte offsets of the character boundaries, so no cut splits a character.
  std::vector<std::size_t> ends{0};
  for (std::size_t i = 0; i < text.size();) {
    next_scalar(text, i);
    ends.push_back(i);
  }
  const std::size_t n = ends.size() - 1;
  auto candidate = [&](std::size_t k) { return std::string(text.substr(0, ends[k])) + "\u2026"; };
  std::size_t lo = 0, hi = n;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (measure(candidate(mid)) <= max_width) lo = mid;
    else hi = mid - 1;
  }
  return candidate(lo);
}

}  // namespace quobra
