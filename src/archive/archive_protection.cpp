/*
 * Gathers what protects a new archive, copies it into the header and builds the sink for the bytes
 * that follow. prepare_protection or protection_for_rewrite comes first, then apply_protection,
 * then, with the header encoded and written, make_archive_sink. The same protection object must
 * serve both later steps: a reader derives its key from the salt and cost in the header, so other
 * values in the sink would make the archive unreadable.
 */
#include "qob_archive/archive_protection.h"

#include "crypto/archive_encryption.h"
#include "crypto/encrypting_writer.h"
#include "crypto/random_source.h"
#include "legal/legal_statement.h"

namespace quobra {
namespace {

// The encrypting writer over the counted output; finishing seals the last
// chunk, then flushes and hands back the volume writer. Dropped unfinished,
// the writer wipes its key and the counted output drops the volume writer,
// which removes the temporary parts.
class EncryptedArchiveSink final : public ArchiveSink {
 public:
  explicit EncryptedArchiveSink(std::unique_ptr<CountedOutput> output) : output_(std::move(output)) {}
  // Must be called before the first write, flush or finish, which use writer_ without a check. The
  // writer cannot be passed to the constructor because it needs the output this sink already owns.
  void seal_with(std::unique_ptr<EncryptingWriter> writer) { writer_ = std::move(writer); }
  CountedOutput& output() { return *output_; }

  IoResult<void> write_all(std::span<const std::uint8_t> data) override { return writer_->write_all(data); }
  IoResult<void> flush() override { return writer_->flush(); }
  IoResult<std::unique_ptr<VolumeWriter>> finish() override {
    // Sealing still writes into output_, so the volume writer is taken out only afterwards. The
    // sink cannot be written to again, as writer_ is gone.
    if (auto sealed = writer_->finish(); !sealed) return io_fail(sealed.error());
    writer_.reset();
    return output_->take_volume_writer();
  }

 private:
  std::unique_ptr<CountedOutput> output_;
  std::unique_ptr<EncryptingWriter> writer_;  // declared last: it writes into output_
};

}  // namespace

namespace {

// Both values must be new for every archive: the same password and salt give the same key, and a
// nonce used twice under one key breaks the encryption. On failure the section may be half filled,
// and the callers drop it.
std::expected<void, CommandError> draw_fresh_values(EncryptionSection& encryption, const KdfParams& kdf) {
  encryption.kdf = kdf;
  if (auto salt = fill_random(encryption.salt); !salt) return std::unexpected(salt.error());
  if (auto prefix = fill_random(encryption.nonce_prefix); !prefix) return std::unexpected(prefix.error());
  return {};
}

}  // namespace

std::expected<NewArchiveProtection, CommandError> prepare_protection(const JobOptions& options, const KdfParams& kdf,
                                                                     PasswordConsole& console) {
  NewArchiveProtection protection;
  auto password = obtain_new_archive_password(options.password, console);
  if (!password) return std::unexpected(password.error());
  protection.password = std::move(*password);
  if (auto drawn = draw_fresh_values(protection.encryption, kdf); !drawn) return std::unexpected(drawn.error());
  auto legal = load_legal_text(options.legal_statement);
  if (!legal) return std::unexpected(legal.error());
  protection.legal_text = std::move(*legal);
  return protection;
}

std::expected<NewArchiveProtection, CommandError> protection_for_rewrite(const ArchiveReader& reader) {
  NewArchiveProtection protection;
  // The reader is const and keeps its own password, so the new archive gets a clone. For a plain
  // archive the password stays absent.
  if (reader.encrypted && reader.password) protection.password = reader.password->clone();
  if (auto drawn = draw_fresh_values(protection.encryption, kNewArchiveKdf); !drawn)
    return std::unexpected(drawn.error());
  protection.legal_text = reader.legal_text;
  return protection;
}

void apply_protection(const NewArchiveProtection& protection, ArchiveHeader& header) {
  // The flag follows from the password alone, the same test by which make_archive_sink picks its
  // sink, so header and payload agree.
  header.encrypted = protection.password.has_value();
  header.kdf_memory_kib = protection.encryption.kdf.memory_kib;
  header.kdf_passes = protection.encryption.kdf.passes;
  header.kdf_lanes = protection.encryption.kdf.lanes;
  header.salt = protection.encryption.salt;
  header.nonce_prefix = protection.encryption.nonce_prefix;
  header.legal_text = protection.legal_text;
}

std::expected<std::unique_ptr<ArchiveSink>, CommandError> make_archive_sink(std::unique_ptr<CountedOutput> output,
                                                                            const NewArchiveProtection& protection,
                                                                            std::span<const std::uint8_t> header_bytes,
                                                                            bool quiet) {
  if (!protection.password) return std::make_unique<PlainArchiveSink>(std::move(output));
  // The sink takes the output first, so the writer can refer to it at its final place. If the key
  // derivation fails, returning drops the sink and the output with it.
  auto sink = std::make_unique<EncryptedArchiveSink>(std::move(output));
  auto writer = start_archive_encryption(sink->output(), *protection.password, protection.encryption, header_bytes, quiet);
  if (!writer) return std::unexpected(writer.error());
  sink->seal_with(std::move(*writer));
  return sink;
}

}  // namespace quobra
