/*
 * Checks the signature rules on byte strings in memory first, then the same rules through real
 * paths, including ones that cannot give 8 bytes: a missing file, a device, a directory and a
 * named pipe.
 */
#include "file_kind/file_kind.h"

#include <gtest/gtest.h>

#include <string_view>

#include "util/pipe_probe_for_tests.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

// Passes the view's own length on, so zero bytes inside a header count as data.
FileKind kind_of(std::string_view bytes) {
  return sniff_file_kind(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

TEST(FileKindTest, EachSignatureNamesItsKindAndNothingElseDoes) {
  // Heads holding a zero byte carry an explicit length, as a view made from a plain literal would
  // stop there. The 7-byte heads fall one byte short of the limit.
  const struct {
    std::string_view head;
    FileKind kind;
  } cases[] = {
      {std::string_view("\x89QOB\r\n\x1a\n\x03\x00", 10), FileKind::NativeArchive},
      {"QUOBRAX2{\"name\":\"x\"}\n", FileKind::Package},
      {"QUOBRAX1{}\n", FileKind::SoundBank},
      {"TRESOLO1{}\n", FileKind::SoundBank},
      {"QUOBRAX3{}\n", FileKind::Other},
      {"QUOBRAX", FileKind::Other},  // too short to be a signature
      {std::string_view("\x89QOB\r\n\x1a", 7), FileKind::Other},
      {"PK\x03\x04....", FileKind::Other},
      {"", FileKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(kind_of(c.head), c.kind) << c.head;
}

TEST(FileKindTest, UnreadableOrShortFilesAreOther) {
  EXPECT_EQ(sniff_file("/nonexistent/quobra-file-kind"), FileKind::Other);
  // Opening /dev/null works on its own, but it has no bytes to give.
  EXPECT_EQ(sniff_file("/dev/null"), FileKind::Other);
}

TEST(FileKindTest, AFileIsSniffedByItsBytesAndANamedPipeIsNotWaitedOn) {
  testing::TempDir dir;
  testing::write_file(dir / "a.qob", std::string("\x89QOB\r\n\x1a\n\x03\x00", 10));
  EXPECT_EQ(sniff_file(dir / "a.qob"), FileKind::NativeArchive);
  EXPECT_EQ(sniff_file(dir.path()), FileKind::Other);
  const std::string pipe = dir / "pipe.qob";
  ASSERT_TRUE(testing::make_named_pipe(pipe));
  // Starts as a wrong answer, so the last check passes only if sniff_file() really ran and stored
  // Other.
  FileKind kind = FileKind::NativeArchive;
  EXPECT_TRUE(testing::returns_without_a_writer(pipe, [&] { kind = sniff_file(pipe); }));
  EXPECT_EQ(kind, FileKind::Other);
}

}  // namespace
}  // namespace quobra
