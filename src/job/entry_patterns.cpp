#include "job/entry_patterns.h"

#include "util/ascii_case.h"
#include "util/path_parts.h"

namespace quobra {

EntryPatterns::EntryPatterns(const std::vector<std::string>& patterns) {
  for (const std::string& pattern : patterns) {
    std::string p = pattern;
    for (char& c : p)
      if (c == '\\') c = '/';
    while (!p.empty() && p.back() == '/') p.pop_back();
    if (p.empty()) {
      selects_all_ = true;
      continue;
    }
    const bool has_folder = p.find('/') != std::string::npos;
    folders_.insert(ascii_lower(p));
    // An invalid pattern matches its own bytes, as a plain one does.
    std::optional<WildcardPattern> compiled;
    if (has_wildcard_chars(p)) compiled = WildcardPattern::compile(p);
    if (compiled) {
      wildcards_.push_back({std::move(*compiled), !has_folder});
    } else {
      if (!has_folder) plain_last_names_.insert(p);
      plain_names_.insert(std::move(p));
    }
  }
}

bool EntryPatterns::any_matches(std::string_view name) const {
  if (selects_all_) return true;
  if (plain_names_.contains(name)) return true;
  const std::string_view last = path_last_component(name);
  if (plain_last_names_.contains(last)) return true;
  if (lies_in_named_folder(name)) return true;
  for (const Wildcard& wildcard : wildcards_) {
    if (wildcard.pattern.matches(name)) return true;
    if (wildcard.tried_on_last_component && wildcard.pattern.matches(last)) return true;
  }
  return false;
}

// Whether the name is longer than a pattern followed by '/' and starts with
// both, ASCII case ignored: every '/' of the name but a last one ends a
// prefix to look up.
bool EntryPatterns::lies_in_named_folder(std::string_view name) const {
  if (folders_.empty()) return false;
  const std::string lowered = ascii_lower(name);
  for (std::size_t slash = lowered.find('/'); slash != std::string::npos; slash = lowered.find('/', slash + 1)) {
    if (slash + 1 < lowered.size() && folders_.contains(std::string_view(lowered).substr(0, slash))) return true;
  }
  return false;
}

}  // namespace quobra
