#pragma once
// The version both programs show: the archiver's --version line and About
// dialog, and the extractor's information dialogs.

namespace quobra {

inline constexpr const char* kProgramVersion = "1.13.10";

}  // namespace quobra
