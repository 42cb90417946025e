/*
 * Supplies the steps of opening an archive that may have to ask the user, and hands them to
 * open_archive_with as one OpeningSteps object. The entry points differ only in the consoles they
 * choose and in whether notices are shown; both shorter ones end in the overload that takes the
 * consoles.
 */
#include "qob_archive/archive_opening.h"

#include <cstdio>

#include "crypto/archive_encryption.h"
#include "crypto/encryption_format.h"

namespace quobra {
namespace {

// Holds the consoles by reference, so they must outlive the object; here it lives for one
// open_archive call.
class ConsoleOpeningSteps final : public OpeningSteps {
 public:
  ConsoleOpeningSteps(PasswordConsole& passwords, StatementConsole& statements, bool notices)
      : passwords_(passwords), statements_(statements), notices_(notices) {}

  std::expected<void, CommandError> accept_statement(const JobOptions& options, std::string_view statement) override {
    return accept_legal_statement(options.archive_path, statement, options.quiet, options.accept_legal, statements_);
  }

  std::expected<Decryption, CommandError> start_decryption(const JobOptions& options, ByteReader& ciphertext,
                                                            std::span<const std::uint8_t> section,
                                                            std::span<const std::uint8_t> header_bytes) override {
    auto password = obtain_password(options.password, passwords_);
    if (!password) return std::unexpected(password.error());
    // first<N>() does not check the length: the section must hold at least kEncryptionSectionSize
    // bytes.
    const EncryptionSection parsed =
        decode_encryption_section(section.first<kEncryptionSectionSize>());
    // Either switch silences the notice: with quiet unset and notices_ false, the argument is
    // still true.
    auto reader = start_archive_decryption(ciphertext, *password, parsed, header_bytes, options.quiet || !notices_);
    if (!reader) return std::unexpected(reader.error());  // the password is wiped as it goes
    // The password travels on with the decrypting reader, since a rewrite of the archive needs it
    // again (protection_for_rewrite).
    return Decryption{std::move(*password), std::move(*reader)};
  }

 private:
  PasswordConsole& passwords_;
  StatementConsole& statements_;
  bool notices_;
};

// The legal question on standard error, for a command whose standard output
// is data; answers still come from standard input.
class StderrStatementConsole final : public StatementConsole {
 public:
  explicit StderrStatementConsole(StatementConsole& inner) : inner_(inner) {}
  bool stdin_is_terminal() override { return inner_.stdin_is_terminal(); }
  // Named for the interface, but the text goes to standard error; it is flushed so that the
  // question is out before read_line waits.
  void write_stdout(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
  std::optional<std::string> read_line() override { return inner_.read_line(); }

 private:
  StatementConsole& inner_;
};

}  // namespace

std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive(const JobOptions& options,
                                                                         PasswordConsole& password_console,
                                                                         StatementConsole& statement_console,
                                                                         bool notices) {
  ConsoleOpeningSteps steps(password_console, statement_console, notices);
  return open_archive_with(options, steps);
}

std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive(const JobOptions& options) {
  return open_archive(options, system_console(), system_statement_console());
}

// Only the statement console is swapped; passwords still use the system console. The local wrapper
// outlives the call that refers to it.
std::expected<std::unique_ptr<ArchiveReader>, CommandError> open_archive_for_data_output(const JobOptions& options) {
  StderrStatementConsole statements(system_statement_console());
  return open_archive(options, system_console(), statements, false);
}

}  // namespace quobra
