#include <gtest/gtest.h>

#include "package/package_info.h"

namespace quobra {
namespace {

TEST(PackageNotice, CountAndAuthor) {
  EXPECT_EQ(describe_package_not_archive({"", 1}),
            "This is a Quobra package (1 file), not a Quobra archive. Open it with Oxtel or "
            "Quobra to unpack it.");
  EXPECT_EQ(describe_package_not_archive({"  Ann  ", 3}),
            "This is a Quobra package (3 files, by Ann), not a Quobra archive. Open it with "
            "Oxtel or Quobra to unpack it.");
  EXPECT_EQ(describe_package_not_archive({" \t", 0}),
            "This is a Quobra package (0 files), not a Quobra archive. Open it with Oxtel or "
            "Quobra to unpack it.");
}

}  // namespace
}  // namespace quobra
