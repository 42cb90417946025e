/*
 * Maps each choice to its label, settings word and overwrite mode through one table function,
 * texts_of, with exists_choice_of_setting as the way back from the word. The words there must
 * match those in texts_of, or a saved choice would not be restored.
 */
#include "oxtel/model/exists_choice.h"

namespace quobra {

namespace {

struct ExistsChoiceText {
  std::string_view label;
  std::string_view setting;
  OverwriteMode mode;
};

ExistsChoiceText texts_of(ExistsChoice choice) {
  switch (choice) {
    case ExistsChoice::Replace: return {"Replace it", "overwrite", OverwriteMode::Overwrite};
    case ExistsChoice::Skip: return {"Skip it", "skip", OverwriteMode::Skip};
    // Shares the final return with any value outside the enum.
    case ExistsChoice::KeepBoth: break;
  }
  return {"Keep both", "rename", OverwriteMode::Rename};
}

}  // namespace

std::string_view exists_choice_label(ExistsChoice choice) { return texts_of(choice).label; }
std::string_view exists_choice_setting(ExistsChoice choice) { return texts_of(choice).setting; }
OverwriteMode exists_choice_mode(ExistsChoice choice) { return texts_of(choice).mode; }

ExistsChoice exists_choice_of_setting(const std::optional<std::string>& text) {
  // An optional without a value equals no word, so a missing setting falls through to KeepBoth.
  if (text == "overwrite") return ExistsChoice::Replace;
  if (text == "skip") return ExistsChoice::Skip;
  return ExistsChoice::KeepBoth;
}

}  // namespace quobra
