// `quobra a` of one real text file at the default level against 7-Zip's PPMd
// order 8 on the same file: maximum mode must pick the coder that suits
// text, so the archive stays within 3 % of 7zz's. Labelled slow (a 4 MB
// file through both programs).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "cli/program_sandbox_for_tests.h"

namespace quobra {
namespace {

using testing::ProgramRun;
using testing::ProgramSandbox;

TEST(TextCoderCli, OneChangelogEndsWithinThreePercentOfSevenZipPpmd) {
  if (std::system("command -v 7zz >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "7zz (Debian package 7zip, listed in scripts/deps.d) is not installed: no oracle to compare with";
  ProgramSandbox box;
  // 4 MB of the machine's Debian changelogs in name order, one per source
  // package (the binary packages of one source carry copies of one file).
  ProgramRun made = box.sh(
      "for f in /usr/share/doc/*/changelog.Debian.gz; do\n"
      "  echo \"$(gzip -dc \"$f\" 2>/dev/null | awk 'NR == 1 { print $1 }') $f\"\n"
      "done | awk '$2 != \"\" && !seen[$1]++ { print $2 }' > sources\n"
      "while read -r f; do gzip -dc \"$f\"; done < sources | head -c 4000000 > changelog.txt\n"
      "stat -c %s changelog.txt\n");
  ASSERT_EQ(made.status, 0) << made.err;
  if (std::stoull(made.out) < 4000000)
    GTEST_SKIP() << "needs 4 MB of distinct Debian changelogs under /usr/share/doc, found only " << made.out;

  ProgramRun ours = box.sh("$Q a -y one.qob changelog.txt", 300);
  ASSERT_EQ(ours.status, 0) << ours.out << ours.err;
  EXPECT_NE(ours.out.find("Text block:   1 files, PPMd order 8"), std::string::npos) << ours.out;
  ProgramRun peer = box.sh("7zz a -bd -bso0 -m0=PPMd:o=8 one.7z changelog.txt", 300);
  ASSERT_EQ(peer.status, 0) << peer.out << peer.err;

  const auto ours_size = std::filesystem::file_size(box.path("one.qob"));
  const auto peer_size = std::filesystem::file_size(box.path("one.7z"));
  EXPECT_LE(ours_size * 100, peer_size * 103) << "quobra " << ours_size << " B, 7zz -m0=PPMd:o=8 " << peer_size << " B";

  ProgramRun back = box.sh("mkdir back && $Q x -y -d back one.qob >/dev/null && cmp changelog.txt back/changelog.txt",
                           300);
  EXPECT_EQ(back.status, 0) << back.out << back.err;
}

}  // namespace
}  // namespace quobra
