#pragma once
// Test support: puts back, when it goes, the interface language that was in
// force when it was made, so that a test switching languages leaves the
// next one the language it found, whichever way it ends. The thread that
// runs the test.

#include "i18n/translate.h"

namespace quobra::testing_support {

class LanguageGuard {
 public:
  LanguageGuard() : saved_(CURRENT_LANGUAGE.load()) {}
  ~LanguageGuard() { CURRENT_LANGUAGE = saved_; }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;

 private:
  LanguageIndex saved_;
};

}  // namespace quobra::testing_support
