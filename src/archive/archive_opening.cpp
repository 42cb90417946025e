#include "archive/archive_opening.h"

#include "crypto/archive_encryption.h"
#include "crypto/encryption_format.h"

namespace quobra {
namespace {

class ConsoleOpeningSteps final : public OpeningSteps {
 public:
  ConsoleOpeningSteps(PasswordConsole& passwords, StatementConsole& statements)
      : passwords_(passwords), statements_(statements) {}

  std::expected<void, CommandError> accept_statement(const JobOptions& options, std::string_view statement) override {
    return accept_legal_statement(options.archive_path, statement, options.quiet, options.accept_legal, statements_);
  }

  std::expected<Decryption, CommandError> start_decryption(const JobOptions& options, ByteReader& ciphertext,
                                                            std::span<const std::uint8_t> section,
                                                            std::span<const std::uint8_t> header_bytes) override {
    auto password = obtain_password(options.password, passwords_);
    if (!password) return std::unexpected(password.error());
    const EncryptionSection parsed =
        decode_encryption_section(section.first<kEncryptionSectionSize>());
    auto reader = start_archive_decryption(ciphertext, *password, parsed, header_bytes, options.quiet);
    if (!reader) return std::unexpected(reader.error());  // the password is wiped as it goes
    return Decryption{std::move(*password), std::move(*reader)};
  }

 private:
  PasswordConsole& passwords_;
  StatementConsole& statements_;
};

}  // namespace

std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive(const JobOptions& options,
                                                                         PasswordConsole& password_console,
                                                                         StatementConsole& statement_console) {
  ConsoleOpeningSteps steps(password_console, statement_console);
  return open_archive_with(options, steps);
}

std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive(const JobOptions& options) {
  return open_archive(options, system_console(), system_statement_console());
}

}  // namespace quobra
