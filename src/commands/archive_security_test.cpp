// Encrypted archives and legal statements through the archive API: the
// writing glue with a cheap key derivation, opening, tampering and
// truncation, and the chunk layout of a stored archive.

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "commands/add_command.h"
#include "commands/extract_command.h"
#include "commands/terminal_console.h"
#include "commands/test_command.h"
#include "crypto/key_derivation.h"
#include "qob_archive/archive_opening.h"
#include "qob_archive/archive_protection.h"
#include "qob_archive/archive_writer.h"
#include "qob_archive/protected_archive_for_tests.h"
#include "qob_format/archive_header_writer.h"
#include "qob_format/entry_record_reader.h"
#include "qob_format/entry_record_writer.h"
#include "settings/test_environment.h"
#include "split/volume_writer.h"
#include "util/crc32.h"
#include "util/temp_dir_for_tests.h"

namespace quobra {
namespace {

using testing::Bytes;
using testing::StoredFile;
using testing::TempDir;
using testing::kCheapKdf;
using testing::kEncryptedHeaderSize;
using testing::write_protected_archive;
using testing::options_for;
using testing::random_bytes;
using testing::text_bytes;
using testing::contains;

// Every file of the archive with its data, read through open_archive().
std::expected<std::vector<StoredFile>, CommandError> read_protected_archive(const JobOptions& options) {
  // Walks the payload in its one valid order: record, data, CRC, repeated until the end record,
  // then the end check. The first error stops the walk and is returned without the files read so
  // far.
  auto opened = open_archive(options);
  if (!opened) return std::unexpected(opened.error());
  ArchiveReader& reader = **opened;
  std::vector<StoredFile> files;
  for (;;) {
    auto next = read_entry_record(reader.payload());
    if (!next) return std::unexpected(next.error());
    if (std::holds_alternative<EndRecord>(*next)) break;
    const EntryRecord& record = std::get<EntryRecord>(*next);
    // The buffer is sized from the record before any data arrives, and the name is copied because
    // next is replaced on the following turn.
    StoredFile f{record.name, Bytes(record.size)};
    if (auto got = reader.payload().read_exact(f.data); !got)
      return std::unexpected(wrap_io_error(got.error(), "Reading archive"));
    // The CRC has to be taken from the stream even though its value is not compared here, or its
    // four bytes would be read as the next record. Callers compare the contents instead.
    auto stored = read_stored_crc(reader);
    if (!stored) return std::unexpected(stored.error());
    files.push_back(std::move(f));
  }
  // Meeting the end record is not enough: whatever follows it is judged by this call, so success
  // also covers the tail of the archive.
  if (auto end = verify_archive_end(reader); !end) return std::unexpected(end.error());
  return files;
}

// A password console that must not be needed, and one that answers a line.
class ScriptedPasswordConsole final : public PasswordConsole {
 public:
  // With no value the console acts like an input that has ended. With a value it gives the same
  // line on every call.
  explicit ScriptedPasswordConsole(std::optional<std::string> line) : line_(std::move(line)) {}
  bool stdin_is_terminal() override { return false; }
  std::expected<SecretString, std::string> read_hidden(std::string_view) override { return std::unexpected("no tty"); }
  // Counts the call before looking at the line, so an unanswered request is counted too. As there
  // is no terminal and read_hidden() fails, a password can come from this console through here
  // alone.
  std::optional<SecretString> read_line() override {
    ++asked;
    if (!line_) return std::nullopt;
    return SecretString(*line_);
  }
  void write_stdout(std::string_view) override {}
  void write_stderr(std::string_view) override {}
  int asked = 0;

 private:
  std::optional<std::string> line_;
};

// A user who cannot be asked: no terminal and no answer. Text meant for the user is collected in
// shown, so a test can prove that nothing was displayed.
class NoTerminalStatementConsole final : public StatementConsole {
 public:
  bool stdin_is_terminal() override { return false; }
  void write_stdout(std::string_view text) override { shown += text; }
  std::optional<std::string> read_line() override { return std::nullopt; }
  std::string shown;
};

class ArchiveSecurity : public ::testing::Test {
 protected:
  // A password in the environment of whoever runs the tests would answer requests that are
  // expected to fail, so the variable is cleared before each test. Tests that need it set it
  // themselves.
  void SetUp() override { env_.unset("QUOBRA_PASSWORD"); }
  testing_support::ScopedEnv env_;
  TempDir dir_;
};

TEST_F(ArchiveSecurity, EncryptedArchiveReadsBackAndHidesItsNames) {
  // The second file is larger than two 65,536-byte chunks, so reading it back crosses chunk
  // boundaries.
  const std::vector<StoredFile> files = {{"notes/hello.txt", text_bytes("hello, world\n")},
                                         {"secret-name.bin", random_bytes(150000, 1)}};
  const std::string path = dir_ / "e.qob";
  write_protected_archive(path, files, "correct horse");
  const Bytes bytes = testing::read_file(path);
  // Guards the fixed offsets used next: flags at byte 9, key-derivation parameters at 12 to 23,
  // salt at 24 to 39.
  ASSERT_GT(bytes.size(), kEncryptedHeaderSize);
  EXPECT_EQ(bytes[9], kFlagEncrypted);
  EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 24),
            (Bytes{0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}));  // 256 KiB, 1 pass, 2 lanes, little-endian
  // File names live in the record stream, inside the encrypted chunks, so neither a name nor
  // content may show up in the raw bytes.
  EXPECT_FALSE(contains(bytes, "secret-name"));
  EXPECT_FALSE(contains(bytes, "hello"));

  auto back = read_protected_archive(options_for(path, "correct horse"));
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, files);

  auto opened = open_archive(options_for(path, "correct horse"));
  ASSERT_TRUE(opened);
  EXPECT_TRUE((*opened)->encrypted);
  ASSERT_TRUE((*opened)->password);
  EXPECT_EQ((*opened)->password->view(), "correct horse");  // kept for rewriting under the same password

  // A rewrite keeps the password but draws new values and the new-archive cost.
  auto rewrite = protection_for_rewrite(**opened);
  // The archive was written with the cheap 256 KiB setting. The rewrite must not inherit that, and
  // its salt must differ from the one at bytes 24 to 39, so the same password leads to a different
  // key.
  ASSERT_TRUE(rewrite);
  ASSERT_TRUE(rewrite->password);
  EXPECT_EQ(rewrite->password->view(), "correct horse");
  EXPECT_EQ(rewrite->encryption.kdf, kNewArchiveKdf);
  EXPECT_NE(Bytes(rewrite->encryption.salt.begin(), rewrite->encryption.salt.end()),
            Bytes(bytes.begin() + 24, bytes.begin() + 40));
}

// The format has no separate password check. Opening derives a key from whatever it is given, and
// the mistake surfaces when the first chunk fails authentication, so callers must expect the
// Password error from reading too.
TEST_F(ArchiveSecurity, WrongPasswordOpensAndFailsAtTheFirstRecord) {
  const std::string path = dir_ / "w.qob";
  write_protected_archive(path, {{"a", text_bytes("abc")}}, "correct horse");
  auto opened = open_archive(options_for(path, "battery staple"));
  ASSERT_TRUE(opened) << opened.error().message;
  auto record = read_entry_record((*opened)->payload());
  ASSERT_FALSE(record);
  EXPECT_EQ(record.error().kind, CommandErrorKind::Password);
  EXPECT_EQ(record.error().message, kWrongPasswordMessage);
}

TEST_F(ArchiveSecurity, PasswordSourcesOfTheReadingSide) {
  const std::string path = dir_ / "s.qob";
  write_protected_archive(path, {{"a", text_bytes("abc")}}, "correct horse");
  NoTerminalStatementConsole statements;
  // Ask means that no password came with the command, so the environment and then the console are
  // tried. The three blocks below take these sources in turn.
  JobOptions ask = options_for(path, "");
  ask.password.kind = PasswordRequestKind::Ask;
  {
    // Neither source has an answer, and the error must tell the user about both ways to supply a
    // password.
    ScriptedPasswordConsole none(std::nullopt);
    auto opened = open_archive(ask, none, statements);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, CommandErrorKind::Password);
    EXPECT_EQ(opened.error().message,
              "This archive is encrypted and a password is required.\nUse -p<password> on the command line, or set "
              "the QUOBRA_PASSWORD environment variable.");
  }
  {
    ScriptedPasswordConsole line("correct horse");
    EXPECT_TRUE(open_archive(ask, line, statements));
    EXPECT_EQ(line.asked, 1);
  }
  {
    // The environment wins over the console: the scripted console would yield nothing, and it must
    // not even be asked.
    env_.set("QUOBRA_PASSWORD", "correct horse");
    ScriptedPasswordConsole unused(std::nullopt);
    auto opened = open_archive(ask, unused, statements);
    ASSERT_TRUE(opened);
    EXPECT_EQ(unused.asked, 0);
    // Opening succeeds with a wrong password as well, so only a readable record shows that the
    // right one was used.
    EXPECT_TRUE(read_entry_record((*opened)->payload()));
  }
}

TEST_F(ArchiveSecurity, LegalStatementIsSettledBeforeAnyPasswordIsAsked) {
  const std::string path = dir_ / "l.qob";
  write_protected_archive(path, {{"a", text_bytes("abc")}}, "correct horse", "Terms:\r\nbe nice.\r\n\r\n");
  // Stored trimmed and with LF line ends.
  const std::string stored = "Terms:\nbe nice.";
  // The statement sits behind the fixed encrypted header, after a 4-byte length, and is stored in
  // the clear so that it can be shown before any password is known.
  const Bytes bytes = testing::read_file(path);
  ASSERT_GT(bytes.size(), kEncryptedHeaderSize + 4 + stored.size());
  EXPECT_EQ(bytes[9], kFlagEncrypted | kFlagLegal);
  EXPECT_EQ(std::string(bytes.begin() + kEncryptedHeaderSize + 4,
                        bytes.begin() + static_cast<std::ptrdiff_t>(kEncryptedHeaderSize + 4 + stored.size())),
            stored);

  // The blocks below share these options and change them step by step, so their order matters. The
  // remembered acceptance comes last; earlier, it would let the refusal case open.
  JobOptions ask = options_for(path, "");
  ask.password.kind = PasswordRequestKind::Ask;
  ask.quiet = false;
  {
    NoTerminalStatementConsole statements;
    ScriptedPasswordConsole passwords("correct horse");
    auto opened = open_archive(ask, passwords, statements);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind, CommandErrorKind::LegalRefused);
    // Refusal has an exit status of its own, 12, which separates it from the password status 11
    // and the damage status 3.
    EXPECT_EQ(exit_status_of(opened.error().kind), 12);
    EXPECT_EQ(passwords.asked, 0) << "the password was asked before the statement was settled";
  }
  {
    ask.accept_legal = true;
    NoTerminalStatementConsole statements;
    ScriptedPasswordConsole passwords("correct horse");
    ::testing::internal::CaptureStdout();
    // Quiet is off here, so the key-derivation notice must be the whole of standard output. An
    // extra line from the legal step would fail the comparison.
    auto opened = open_archive(ask, passwords, statements);
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ(passwords.asked, 1);
    EXPECT_EQ(statements.shown, "");  // -accept shows nothing
    EXPECT_EQ(out, "Deriving decryption key (Argon2id)...\n");
    EXPECT_EQ((*opened)->legal_text, stored);
    EXPECT_FALSE(is_legal_statement_accepted(path, stored));  // -accept is never remembered
  }
  {
    // An acceptance remembered for this path (as a window records it) needs no question.
    remember_accepted_statement(path, stored);
    // With the accept option off again and no terminal to ask, the remembered path and text are
    // the one thing that can let this open.
    ask.accept_legal = false;
    ask.quiet = true;
    NoTerminalStatementConsole statements;
    ScriptedPasswordConsole passwords("correct horse");
    EXPECT_TRUE(open_archive(ask, passwords, statements));
  }
}

// Flips, cuts and appends bytes across every region of an encrypted archive
// and runs the test and extract commands on each copy: every case fails with
// the password message (11) or as damage (3), and extraction leaves behind
// only files whose content is exactly what was stored.
TEST_F(ArchiveSecurity, TamperingAndTruncationAreCaught) {
  // A small file before and after a big one makes damage fall at different points: behind a
  // finished file, within one, or before any data.
  const std::vector<StoredFile> files = {{"first.txt", text_bytes("the first file\n")},
                                         {"big.bin", random_bytes(150000, 2)},
                                         {"last.txt", text_bytes("the last file\n")}};
  const std::string original_path = dir_ / "orig.qob";
  const std::string legal = "Read this first.";
  write_protected_archive(original_path, files, "correct horse", legal);
  const Bytes original = testing::read_file(original_path);
  // The legal section adds its 4-byte length and 16 characters to the 59-byte encrypted header, so
  // the chunks begin at offset 79.
  const std::size_t header = kEncryptedHeaderSize + 4 + legal.size();
  const std::size_t chunk = 4 + kMaxChunkCipherSize;  // a full chunk with its length
  // 150,000-odd payload bytes: two full chunks and a last one.
  ASSERT_GT(original.size(), header + 2 * chunk + 4 + kTagSize);
  // Offsets of the three chunks' length fields. A full chunk takes 4 + 65,552 = 65,556 bytes,
  // which puts them at 79, 65,635 and 131,191.
  const std::size_t first = header, second = header + chunk, last = header + 2 * chunk;
  const std::size_t end = original.size();

  enum class Change { Flip, Cut, Append };
  struct Case {
    const char* label;
    Change change;
    std::size_t at;  // byte flipped, or length kept, or bytes appended
    CommandErrorKind kind;
    // The default flips one bit. Cases that need a particular result set their own mask: 0x02
    // turns 2 lanes into 0, and 0x01 moves the engine byte to its neighbour.
    std::uint8_t mask = 0x40;  // what a flip changes
  };
  const CommandErrorKind password = CommandErrorKind::Password, damaged = CommandErrorKind::Damaged;
  // Changes that break the structure count as damage; changes that leave it readable fail
  // authentication and give the password message. Flipping byte 13 makes 256 KiB into 16,640 KiB,
  // a valid setting with another key. Flipping the first chunk's length turns 65,552 into
  // 4,259,856, beyond the limit. Cuts on a chunk boundary leave whole chunks, but the one now at
  // the end was not sealed as the last.
  const std::vector<Case> cases = {
      {"header signature", Change::Flip, 1, damaged},
      {"header engine byte, still a valid engine", Change::Flip, 10, password, 0x01},
      {"legal statement text", Change::Flip, kEncryptedHeaderSize + 6, password},
      {"KDF memory", Change::Flip, 13, password},
      {"KDF lanes made 0", Change::Flip, 20, damaged, 0x02},
      {"salt", Change::Flip, 24, password},
      {"nonce prefix", Change::Flip, 40 + 12, password},
      {"first chunk length", Change::Flip, first + 1, damaged},
      {"first chunk ciphertext", Change::Flip, first + 4, password},
      {"middle chunk ciphertext", Change::Flip, second + 30000, password},
      {"middle chunk tag", Change::Flip, second + chunk - 1, password},
      {"last chunk ciphertext", Change::Flip, last + 5, password},
      {"last chunk tag", Change::Flip, end - 1, password},
      {"cut inside the header", Change::Cut, 30, damaged},
      {"cut after the header", Change::Cut, header, damaged},
      {"cut inside a chunk length", Change::Cut, first + 2, damaged},
      {"cut inside the first chunk", Change::Cut, first + 1000, damaged},
      {"cut after the first chunk", Change::Cut, second, password},
      {"cut after the middle chunk", Change::Cut, last, password},
      {"cut inside the last chunk", Change::Cut, end - 1, damaged},
      {"one byte appended", Change::Append, 1, damaged},
      {"four bytes appended", Change::Append, 4, password},
      {"a chunk's worth appended", Change::Append, chunk, password},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from a fresh copy, so changes never add up.
    Bytes bytes = original;
    switch (c.change) {
      case Change::Flip: bytes[c.at] ^= c.mask; break;
      case Change::Cut: bytes.resize(c.at); break;
      case Change::Append: bytes.insert(bytes.end(), c.at, 0x55); break;
    }
    const std::string path = dir_ / ("t" + std::to_string(run) + ".qob");
    // The counter moves on here, after both names have used it. Separate output folders matter:
    // files left by one case would otherwise be checked as the result of another.
    const std::string out = dir_ / ("out" + std::to_string(run++));
    testing::write_file(path, bytes);
    JobOptions options = options_for(path, "correct horse");
    // The archive carries a statement. Without this the legal step would refuse first and hide the
    // error under test.
    options.accept_legal = true;

    options.command = CommandCode::Test;
    auto tested = run_test_command(options);
    ASSERT_FALSE(tested);
    EXPECT_EQ(tested.error().kind, c.kind) << tested.error().message;
    // The wording is compared for password failures alone, because damage is reported with
    // different messages depending on where it was found.
    if (c.kind == password) {
      EXPECT_EQ(tested.error().message, kWrongPasswordMessage);
    }

    options.command = CommandCode::ExtractWithPaths;
    options.destination_dir = out;
    auto extracted = extract_archive(options);
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().kind, c.kind) << extracted.error().message;
    const std::uint8_t status = exit_status_of(extracted.error().kind);
    EXPECT_TRUE(status == 11 || status == 3) << int(status);
    // Some cases fail before a single file is written, and then there may be no folder to inspect.
    if (!std::filesystem::exists(out)) continue;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
      if (!entry.is_regular_file()) continue;
      const std::string name = std::filesystem::relative(entry.path(), out).string();
      // Files completed before the damaged chunk may remain, as first.txt can when the middle
      // chunk is altered. They are looked up by relative path, so a leftover temporary name counts
      // as a failure as well.
      auto kept = std::find_if(files.begin(), files.end(), [&](const StoredFile& f) { return f.name == name; });
      ASSERT_NE(kept, files.end()) << name;
      EXPECT_EQ(testing::read_file(entry.path().string()), kept->data) << name << " was left with other content";
    }
  }
}

// Store mode: the payload is the record stream. One file named "f" adds 37
// bytes of records (24 before its data, its CRC, and the 9-byte end record).
struct ChunkLayout {
  // Kept whole because it doubles as the associated data when opens() decrypts a chunk. It covers
  // the encrypted header without optional sections, so the split suits archives that have no legal
  // statement, cover or volume size.
  Bytes header;
  std::vector<Bytes> chunks;  // each with its length prefix removed
  std::size_t trailing = 0;   // bytes after the last whole chunk
};

// Cuts by the length prefixes alone and needs no key. The input must be at least as long as the
// encrypted header, because that part is copied without a check.
ChunkLayout split_chunks(const Bytes& archive) {
  ChunkLayout layout;
  layout.header.assign(archive.begin(), archive.begin() + kEncryptedHeaderSize);
  std::size_t at = kEncryptedHeaderSize;
  while (at + 4 <= archive.size()) {
    // Chunk lengths are big-endian, unlike the little-endian header and record fields: 00 01 00 10
    // is 65,552.
    const std::uint32_t n = get_u32_be(archive.data() + at);
    // Stopping before at moves on makes an incomplete chunk count as trailing, its length prefix
    // included.
    if (at + 4 + n > archive.size()) break;
    layout.chunks.emplace_back(archive.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               archive.begin() + static_cast<std::ptrdiff_t>(at + 4 + n));
    at += 4 + n;
  }
  layout.trailing = archive.size() - at;
  return layout;
}

// Decrypts one chunk straight through libsodium, independent of the archive reader. True means
// that the tag matched for this exact key, header, counter and last flag; a change in any of them
// gives false.
bool opens(const Bytes& cipher, const ChunkLayout& layout, const SecretBytes& key, std::uint32_t counter, bool last) {
  NoncePrefix prefix;
  // The 19-byte prefix lies behind the 12 fixed bytes, 12 of parameters and 16 of salt, at offsets
  // 40 to 58. The cipher's nonce has 24 bytes, which leaves five for the counter and the flag.
  std::copy(layout.header.begin() + 12 + 28, layout.header.begin() + 12 + 47, prefix.begin());
  const Nonce nonce = chunk_nonce(prefix, counter, last);
  Bytes plain(cipher.size());
  unsigned long long plain_length = 0;
  return crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &plain_length, nullptr, cipher.data(), cipher.size(),
                                                    layout.header.data(), layout.header.size(), nonce.data(),
                                                    key.data()) == 0;
}

TEST_F(ArchiveSecurity, PayloadsAroundOneChunkGiveTheDocumentedChunks) {
  // Needed because this test calls libsodium directly. The function returns 1 when the library is
  // already initialised, so the check is for not negative.
  ASSERT_GE(sodium_init(), 0);
  struct Case {
    std::size_t payload;
    std::vector<std::uint32_t> lengths;
  };
  // Every chunk grows by a 16-byte tag. A payload of 65,536 fits one chunk of 65,552 with no empty
  // chunk after it; one byte more opens a second chunk of 1 + 16 = 17.
  const std::vector<Case> cases = {{65536, {65552}}, {65537, {65552, 17}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::string data_path = dir_ / "f";
    // Taking off the 37 record bytes makes the payload hit the target exactly: 65,499 bytes of
    // data for 65,536. The figure holds for a one-byte name, which is why NamesOnly is set below.
    testing::write_file(data_path, random_bytes(c.payload - 37, 3));
    JobOptions options = options_for(dir_ / "c.qob", "correct horse");
    options.command = CommandCode::Add;
    options.level_mode = LevelMode::Store;
    options.path_mode = PathMode::NamesOnly;
    options.names = {data_path};
    auto created = create_archive(options);
    ASSERT_TRUE(created) << created.error().message;

    const ChunkLayout layout = split_chunks(testing::read_file(dir_ / "c.qob"));
    EXPECT_EQ(layout.trailing, 0u);
    std::vector<std::uint32_t> lengths;
    for (const auto& ch : layout.chunks) lengths.push_back(static_cast<std::uint32_t>(ch.size()));
    EXPECT_EQ(lengths, c.lengths);
    // The header names the cost of a new archive.
    EXPECT_EQ(Bytes(layout.header.begin() + 12, layout.header.begin() + 24),
              (Bytes{0, 0, 1, 0, 3, 0, 0, 0, 4, 0, 0, 0}));

    Salt salt;
    // Bytes 24 to 39 hold the salt that create_archive() drew, so the same password and cost must
    // reproduce its key. The cost just checked reads as 65,536 KiB, 3 passes and 4 lanes.
    std::copy(layout.header.begin() + 24, layout.header.begin() + 40, salt.begin());
    auto key = derive_key_argon2id(text_bytes("correct horse"), salt, kNewArchiveKdf);
    ASSERT_TRUE(key);
    const std::uint32_t last = static_cast<std::uint32_t>(layout.chunks.size() - 1);
    // Each chunk is tried with both values of the last flag, and just the right one may open it.
    // The flag is what exposes an archive cut at a chunk boundary, and the counter ties a chunk to
    // its position.
    for (std::uint32_t i = 0; i <= last; ++i) {
      EXPECT_EQ(opens(layout.chunks[i], layout, *key, i, i == last), true) << "chunk " << i;
      EXPECT_EQ(opens(layout.chunks[i], layout, *key, i, i != last), false) << "chunk " << i << " with the other flag";
    }
    // Removed so that the next case creates a new archive instead of finding this one in place.
    std::filesystem::remove(dir_ / "c.qob");
  }
}

TEST_F(ArchiveSecurity, NewArchivePasswordRules) {
  const std::string data_path = dir_ / "f";
  testing::write_file(data_path, "data");
  // The password has seven characters, one below the minimum. The refusal must come before any
  // output, so the folder still holds nothing but the input file.
  JobOptions options = options_for(dir_ / "p.qob", "seven77");
  options.command = CommandCode::Add;
  options.level_mode = LevelMode::Store;
  options.path_mode = PathMode::NamesOnly;
  options.names = {data_path};
  auto too_short = create_archive(options);
  ASSERT_FALSE(too_short);
  EXPECT_EQ(too_short.error().kind, CommandErrorKind::Password);
  EXPECT_EQ(too_short.error().message, "Password too short: at least 8 characters are required.");
  EXPECT_EQ(testing::list_folder(dir_.path()), (std::vector<std::string>{"f"}));  // nothing written

  // An empty given password behaves like -p: QUOBRA_PASSWORD counts, by characters.
  options.password = {PasswordRequestKind::Given, SecretString()};
  // Two bytes for each character make 16 bytes but eight characters, exactly the minimum.
  env_.set("QUOBRA_PASSWORD", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9");  // 8 x é
  ASSERT_TRUE(create_archive(options));
  const Bytes bytes = testing::read_file(dir_ / "p.qob");
  EXPECT_EQ(bytes[9], kFlagEncrypted);
  // The reading side gets an empty password too, so the variable has to supply it here as well for
  // the data to come back.
  JobOptions reading = options_for(dir_ / "p.qob", "");
  auto back = read_protected_archive(reading);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, (std::vector<StoredFile>{{"f", text_bytes("data")}}));
}

}  // namespace
}  // namespace quobra
