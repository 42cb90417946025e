#include "util/display_text.h"

#include <cstdint>
#include <vector>

#include "util/utf8_check.h"

namespace quobra {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct CodePointRange {
  char32_t first, last;
};

// The invisible format characters (Unicode general category Cf, as of
// Unicode 15): the bidirectional embeddings, overrides, isolates and marks
// that let "invoice\u202Egpj.exe" show as "invoiceexe.jpg", and the zero-width
// and other characters that make two different names look the same.
constexpr CodePointRange kFormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
    {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
    {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

bool is_format_character(char32_t cp) {
  for (const auto& range : kFormatCharacters) {
    if (cp < range.first) return false;  // the table is sorted
    if (cp <= range.last) return true;
  }
  return false;
}

// The zero-width non-joiner and joiner spell Persian and Indic words (and
// neither reorders nor hides a character), so a name keeps them.
bool spells_a_word(char32_t cp) { return cp == 0x200C || cp == 0x200D; }

// What a shown text must not carry: controls, which move the cursor or
// talk to the terminal, and, in a name, format characters, which disguise
// it. A statement is prose, whose direction marks its writer put there.
bool is_hidden_or_control(char32_t cp, TerminalTextMode mode) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F))
    return !(mode == TerminalTextMode::Statement && (cp == '\n' || cp == '\t'));
  return mode != TerminalTextMode::Statement && is_format_character(cp) && !spells_a_word(cp);
}

constexpr char32_t kFirstStrongIsolate = 0x2068, kPopDirectionalIsolate = 0x2069;

// A first-strong isolate closed by its pop keeps its content in the
// direction that content has of its own, which it cannot choose; it is how a
// right-to-left window keeps a value whole in a translated line, so a
// balanced pair stays. Every other isolate, embedding and override goes.
std::vector<bool> balanced_first_strong_isolates(std::string_view bytes) {
  std::vector<bool> kept;
  std::vector<std::size_t> open;
  while (!bytes.empty()) {
    const std::size_t n = utf8_sequence_length(bytes);
    const char32_t cp = n == 0 ? 0 : utf8_scalar_value(bytes, n);
    kept.push_back(false);
    if (cp == kFirstStrongIsolate) {
      open.push_back(kept.size() - 1);
    } else if (cp == kPopDirectionalIsolate && !open.empty()) {
      kept[open.back()] = true;
      kept.back() = true;
      open.pop_back();
    }
    bytes.remove_prefix(n == 0 ? 1 : n);
  }
  return kept;
}

}  // namespace

std::string terminal_safe_text(std::string_view bytes, TerminalTextMode mode) {
  const std::vector<bool> isolates = balanced_first_strong_isolates(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t index = 0; !bytes.empty(); ++index) {
    const std::size_t n = utf8_sequence_length(bytes);
    if (n == 0) {
      out += kReplacement;
      bytes.remove_prefix(1);
      continue;
    }
    if (!isolates[index] && is_hidden_or_control(utf8_scalar_value(bytes, n), mode))
      out += kReplacement;
    else
      out.append(bytes.substr(0, n));
    bytes.remove_prefix(n);
  }
  return out;
}

std::string display_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t n = utf8_sequence_length(bytes);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      bytes.remove_prefix(1);
    } else {
      out.append(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }
  return out;
}

std::string cut_to_characters(std::string_view text, std::size_t characters) {
  std::size_t end = 0, open = 0;
  for (std::size_t count = 0; end < text.size() && count < characters; ++count) {
    const std::size_t n = utf8_sequence_length(text.substr(end));
    const char32_t cp = n == 0 ? 0 : utf8_scalar_value(text.substr(end), n);
    if (cp == kFirstStrongIsolate) ++open;
    if (cp == kPopDirectionalIsolate && open > 0) --open;
    end += n == 0 ? 1 : n;
  }
  std::string out(text.substr(0, end));
  if (end == text.size()) return out;
  for (; open > 0; --open) out += "\xE2\x81\xA9";  // POP DIRECTIONAL ISOLATE
  return out;
}

}  // namespace quobra
