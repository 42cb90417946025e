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

std::string fit_hint_text(std::string_view text, float max_width,
                          const std::function<float(std::string_view)>& measure) {
  if (max_width <= 0 || text.empty()) return {};
  if (measure(text) <= max_width) return std::string(text);
  if (!needs_shaping(text)) {
    std::string cut = fit_text_with_ellipsis(text, max_width, measure);
    return measure(cut) <= max_width && cut != "\u2026" ? cut : std::string();
  }
  // Longest run of whole words first; the words end where a space starts.
  for (std::size_t end = text.rfind(' '); end != std::string_view::npos && end > 0; end = text.rfind(' ', end - 1)) {
    std::string_view head = text.substr(0, end);
    // No separator or space is left dangling before the ellipsis.
    while (!head.empty() && (head.back() == ' ' || head.ends_with("\u00B7")))
      head.remove_suffix(head.back() == ' ' ? 1 : std::string_view("\u00B7").size());
    if (head.empty()) continue;
    std::string candidate = std::string(head) + "\u2026";
    if (measure(candidate) <= max_width) return candidate;
  }
  return {};
}

namespace {

// True when a cut may not fall between prev and c: c is a combining sign
// (Devanagari and Bengali vowel signs and marks, Arabic vowel marks, the
// joiners) or prev is a virama that joins c to the consonant before it.
bool inside_cluster(char32_t prev, char32_t c) {
  if (prev == 0x094D || prev == 0x09CD) return true;
  return (c >= 0x0900 && c <= 0x0903) || (c >= 0x093A && c <= 0x094F) || (c >= 0x0951 && c <= 0x0957) ||
         (c >= 0x0962 && c <= 0x0963) || (c >= 0x0981 && c <= 0x0983) || c == 0x09BC ||
         (c >= 0x09BE && c <= 0x09CD) || c == 0x09D7 || (c >= 0x09E2 && c <= 0x09E3) ||
         (c >= 0x064B && c <= 0x065F) || c == 0x0670 || (c >= 0x06D6 && c <= 0x06ED) || c == 0x200C ||
         c == 0x200D || (c >= 0x0300 && c <= 0x036F);
}

}  // namespace

std::string shorten_in_middle(std::string_view word, float max_width,
                              const std::function<float(std::string_view)>& measure) {
  if (max_width < 16 || measure(word) <= max_width) return std::string(word);
  // The byte offsets a cut may fall on.
  std::vector<std::size_t> cuts{0};
  char32_t prev = 0;
  for (std::size_t i = 0; i < word.size();) {
    const std::size_t at = i;
    const char32_t c = next_scalar(word, i);
    if (at > 0 && !inside_cluster(prev, c)) cuts.push_back(at);
    prev = c;
  }
  cuts.push_back(word.size());
  const std::size_t n = cuts.size() - 1;  // pieces between cuts
  // k pieces kept, the larger half from the start.
  auto candidate = [&](std::size_t k) {
    const std::size_t head = (k + 1) / 2, tail = k - head;
    return std::string(word.substr(0, cuts[head])) + "\u2026" + std::string(word.substr(cuts[n - tail]));
  };
  std::size_t lo = 0, hi = n - 1;
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (measure(candidate(mid)) <= max_width) lo = mid;
    else hi = mid - 1;
  }
  return candidate(lo);
}

std::string shorten_long_words(std::string_view text, float max_width,
                               const std::function<float(std::string_view)>& measure) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ' ' && text[i] != '\n') continue;
    out += shorten_in_middle(text.substr(start, i - start), max_width, measure);
    if (i < text.size()) out += text[i];
    start = i + 1;
  }
  return out;
}

}  // namespace quobra
