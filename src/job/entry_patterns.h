#pragma once
// A list of entry patterns read once, for commands that test many stored
// names against many patterns (a shell-expanded folder gives thousands).
// Each pattern is normalised and compiled once; patterns without wildcard
// characters are looked up in hash sets instead of being tried one by one,
// so a name costs the same however many plain names were given. Selects
// exactly the names match_entry_name() selects with any one of the patterns.
// Immutable once built: any thread may ask it.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "job/wildcard_match.h"

namespace quobra {

class EntryPatterns {
 public:
  EntryPatterns() = default;
  explicit EntryPatterns(const std::vector<std::string>& patterns);

  // Whether it was built from no pattern at all.
  bool empty() const { return !selects_all_ && plain_names_.empty() && wildcards_.empty(); }
  bool any_matches(std::string_view name) const;

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  using TextSet = std::unordered_set<std::string, TextHash, std::equal_to<>>;
  struct Wildcard {
    WildcardPattern pattern;
    bool tried_on_last_component;  // the pattern holds no '/'
  };

  bool lies_in_named_folder(std::string_view name) const;

  bool selects_all_ = false;
  TextSet plain_names_;       // equal to the whole name
  TextSet plain_last_names_;  // plain patterns without '/': equal to the last component
  TextSet folders_;           // every pattern, ASCII letters lowered: the name lies inside it
  std::vector<Wildcard> wildcards_;
};

}  // namespace quobra
