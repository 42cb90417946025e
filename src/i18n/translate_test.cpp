#include <gtest/gtest.h>

#include "i18n/translate.h"

namespace quobra {
namespace {

TEST(Translate, FillsPlaceholdersInOrder) {
  EXPECT_EQ(tr("Cannot open '{}': {}", "a b", 5), "Cannot open 'a b': 5");
  EXPECT_EQ(tr("{} and {}", "one"), "one and {}");
  EXPECT_EQ(tr("no placeholder", 1), "no placeholder");
}

}  // namespace
}  // namespace quobra
