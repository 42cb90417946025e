/*
 * Works out card sizes and shortens text with plain arithmetic on the numbers and strings passed
 * in; nothing is painted or remembered. Text width comes from a measuring function of the
 * caller's, so the results hold only for the font it measures with. A paragraph is split into
 * words, and each word goes through the same middle cut.
 */
#include "oxtel/screens/dialog_card.h"

#include <algorithm>
#include <vector>

#include "textshape/text_line_cut.h"
#include "window_kit/label_layout.h"
#include "window_kit/label_painting.h"

namespace quobra {

float cover_picture_side(SizePoints screen) {
  // A 500 × 560 screen gives min(410, 420) = 410. Below 160 the lower bound wins, even if the card
  // then outgrows the screen.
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
    // The text counts for at most H − 300, so the card never exceeds H − 70: 490 on a screen 560
    // high.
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

std::string fit_hint_text(std::string_view text, float max_width,
                          const std::function<float(std::string_view)>& measure) {
  if (max_width <= 0 || text.empty()) return {};
  if (measure(text) <= max_width) return std::string(text);
  if (!needs_shaping(text)) {
    std::string cut = fit_text_with_ellipsis(text, max_width, measure);
    // Measured again, as the cut may still be too wide; a bare ellipsis says nothing and becomes
    // empty.
    return measure(cut) <= max_width && cut != kLineEllipsis ? cut : std::string();
  }
  return cut_line_at_word_to_width(text, max_width, measure).value_or(std::string());
}

std::string shorten_in_middle(std::string_view word, float max_width,
                              const std::function<float(std::string_view)>& measure) {
  if (max_width < kLeastCutWidth || measure(word) <= max_width) return std::string(word);
  // The byte offsets a cut may fall on: between whole clusters, as every cut.
  std::vector<std::size_t> cuts = line_cut_offsets(word);
  // The word's end closes the last piece, so n + 1 offsets bound n pieces.
  cuts.push_back(word.size());
  const std::size_t n = cuts.size() - 1;  // pieces between cuts
  // k pieces kept, the larger half from the start.
  auto candidate = [&](std::size_t k) {
    // For k = 5 the head keeps 3 pieces and the tail 2; k = 0 leaves the ellipsis alone.
    const std::size_t head = (k + 1) / 2, tail = k - head;
    return std::string(word.substr(0, cuts[head])) + "\u2026" + std::string(word.substr(cuts[n - tail]));
  };
  // Finds the largest k that fits, starting below n because the whole word is known to be too
  // wide. This relies on the width growing with k.
  std::size_t lo = 0, hi = n - 1;
  while (lo < hi) {
    // Rounded up, or lo = 0 and hi = 1 would give mid = 0 and never end.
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
  // Runs one step past the end so the last word, which has no separator after it, is handled too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ' ' && text[i] != '\n') continue;
    out += shorten_in_middle(text.substr(start, i - start), max_width, measure);
    if (i < text.size()) out += text[i];
    start = i + 1;
  }
  return out;
}

}  // namespace quobra
