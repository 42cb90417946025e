#pragma once
// Opening the extractor's window for what the entry decided.

#include <expected>
#include <string>

#include "oxtel/app/extract_batches.h"

namespace quobra {

// Chooses the language, starts the sounds and runs the window until it
// closes; the failure text when no window can be opened.
std::expected<void, std::string> run_extractor_gui(GuiStart start);

}  // namespace quobra
