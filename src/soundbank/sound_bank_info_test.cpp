#include <gtest/gtest.h>

#include "soundbank/sound_bank_info.h"

namespace quobra {
namespace {

TEST(SoundBankNotice, KindCountAndAuthor) {
  EXPECT_EQ(describe_sound_bank_not_archive({SoundBankKind::Synthesizer, 1, ""}),
            "This is a Orsolent soundbank, not a Quobra archive (1 patch). Its sounds are "
            "encrypted; open it in Orsolent to import them.");
  EXPECT_EQ(describe_sound_bank_not_archive({SoundBankKind::ReverbLibrary, 12, " Bo "}),
            "This is a Tresolo library, not a Quobra archive (12 patches, by Bo). Its sounds "
            "are encrypted; open it in Tresolo to import them.");
}

}  // namespace
}  // namespace quobra
