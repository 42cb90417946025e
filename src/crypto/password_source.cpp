/*
 * Finds the password for opening an archive or for creating one. Both paths try the password given
 * in the request, then QUOBRA_PASSWORD, then a hidden prompt if stdin is a terminal, or else one
 * line of stdin. A new archive adds a length check, a repeated prompt and a random password when
 * nothing is entered; for an existing archive the password is taken as it is. Both paths reach the
 * console through PasswordConsole, so another implementation can stand in for the system one.
 */
#include "crypto/password_source.h"

#include <sodium.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crypto/random_source.h"
#include "crypto/terminal_password.h"
#include "util/le_bytes.h"
#include "util/stdout_text.h"
#include "util/utf8_check.h"
#include "i18n/translate.h"

namespace quobra {
namespace {

class SystemConsole final : public PasswordConsole {
 public:
  bool stdin_is_terminal() override { return ::isatty(STDIN_FILENO) == 1; }
  std::expected<SecretString, std::string> read_hidden(std::string_view prompt) override {
    return read_password_from_terminal(prompt);
  }
  std::optional<SecretString> read_line() override { return read_stdin_line(); }
  void write_stdout(std::string_view text) override {
    (void)write_stdout_text(text);
    (void)flush_stdout_text();
  }
  void write_stderr(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
  }
};

// Sizes are compared first because sodium_memcmp() takes one length for both buffers; its time
// does not depend on where the bytes differ. Two empty passwords are equal without the call.
bool same_bytes(const SecretString& a, const SecretString& b) {
  return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

std::expected<SecretString, CommandError> checked(SecretString password) {
  if (auto ok = check_password_length(password.view()); !ok) return std::unexpected(ok.error());
  return password;
}

// Prints the password as well as returning it, since the user has no other copy. If the random
// source fails, it returns before anything is printed.
std::expected<SecretString, CommandError> generated(PasswordConsole& console) {
  auto password = generate_random_password();
  if (!password) return password;
  SecretString block = generated_password_block(password->view());
  console.write_stdout(block.view());
  return password;
}

CommandError cannot_read(const std::string& why) {
  return {CommandErrorKind::Fatal, tr("Cannot read password: {}", why)};
}

}  // namespace

PasswordConsole& system_console() {
  static SystemConsole console;
  return console;
}

// Gives no value at end of input, on a read error or for invalid UTF-8, but an empty string for a
// blank line. Trailing line-end characters are dropped, so "abc\r\n" gives "abc".
std::optional<SecretString> read_stdin_line() {
  char* buffer = nullptr;
  std::size_t capacity = 0;
  ::flockfile(stdin);
  ssize_t got = ::getline(&buffer, &capacity, stdin);
  ::funlockfile(stdin);
  std::optional<SecretString> line;
  if (got > 0) {
    std::string_view text(buffer, static_cast<std::size_t>(got));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    if (is_valid_utf8({buffer, static_cast<std::size_t>(got)})) line.emplace(text);
  }
  // getline() may have allocated the buffer even when it fails, so this runs whatever the result.
  // The whole capacity is wiped, not just the length of the line.
  if (buffer != nullptr) {
    wipe_memory(buffer, capacity);
    std::free(buffer);
  }
  return line;
}

std::optional<SecretString> password_from_environment() {
  const char* value = std::getenv("QUOBRA_PASSWORD");
  // An empty variable counts as unset, so callers go on to the console.
  if (value == nullptr || *value == '\0' || !is_valid_utf8(value)) return std::nullopt;
  return SecretString(std::string_view(value));
}

std::expected<void, CommandError> check_password_length(std::string_view password) {
  if (count_scalar_values(password) < kMinPasswordLength)
    return command_fail(CommandErrorKind::Password,
                        tr("Password too short: at least {} characters are required.", kMinPasswordLength));
  return {};
}

std::expected<SecretString, CommandError> generate_random_password() {
  // 2^32 - 32 is 56 * 76,695,844: values below it map evenly onto the alphabet.
  constexpr std::uint32_t kLimit = 4294967264u;
  static_assert(kGeneratedPasswordAlphabet.size() == 56);
  SecretString password;
  while (password.size() < kGeneratedPasswordLength) {
    std::array<std::uint8_t, 4> raw{};
    if (auto ok = fill_random(raw); !ok) return std::unexpected(ok.error());
    std::uint32_t x = get_le<std::uint32_t>(raw);
    wipe_memory(raw.data(), raw.size());
    // Drops the top 32 values and draws again. Keeping them would favour the first 32 characters
    // of the alphabet: 4294967264 % 56 is 0 and 4294967295 % 56 is 31.
    if (x >= kLimit) continue;
    password.push_back(static_cast<std::uint8_t>(kGeneratedPasswordAlphabet[x % 56]));
    x = 0;
  }
  return password;
}

// The block contains the password itself, so it is built in a SecretString rather than a plain
// string.
SecretString generated_password_block(std::string_view password) {
  constexpr std::string_view kRule = "==============================================================\n";
  SecretString block;
  auto add = [&block](std::string_view text) { block.append({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); };
  add("\n");
  add(kRule);
  add(tr(" No password supplied - a random password was generated:"));
  add("\n\n     ");
  add(password);
  add("\n\n");
  add(tr(" Copy it NOW and keep it safe. Without it the archive can"));
  add("\n");
  add(tr(" NEVER be opened - there is no recovery."));
  add("\n");
  add(kRule);
  add("\n");
  return block;
}

std::expected<SecretString, CommandError> obtain_password(const PasswordRequest& request,
                                                          PasswordConsole& console) {
  // An empty given password is treated as not given and falls through to the environment.
  if (request.kind == PasswordRequestKind::Given && !request.given.empty()) return request.given.clone();
  if (auto from_env = password_from_environment()) return std::move(*from_env);
  if (console.stdin_is_terminal()) {
    auto typed = console.read_hidden(tr("Enter password: "));
    if (!typed) return std::unexpected(cannot_read(typed.error()));
    // An empty entry is an error here, unlike for a new archive: a random password could not open
    // an archive that already has one.
    if (typed->empty()) return command_fail(CommandErrorKind::Password, tr("No password entered."));
    return std::move(*typed);
  }
  if (auto line = console.read_line(); line && !line->empty()) return std::move(*line);
  return command_fail(CommandErrorKind::Password,
                      tr("This archive is encrypted and a password is required.\nUse -p<password> on the command "
                         "line, or set the QUOBRA_PASSWORD environment variable."));
}

std::expected<std::optional<SecretString>, CommandError> obtain_new_archive_password(
    const PasswordRequest& request, PasswordConsole& console) {
  using Result = std::expected<std::optional<SecretString>, CommandError>;
  // Lifts a password result into the optional form. An empty optional is kept for the request kind
  // None, so a missing password must come back as an error or a generated one.
  auto wrap = [](std::expected<SecretString, CommandError> password) -> Result {
    if (!password) return std::unexpected(password.error());
    return std::optional<SecretString>(std::move(*password));
  };
  if (request.kind == PasswordRequestKind::None) return std::optional<SecretString>();
  if (request.kind == PasswordRequestKind::Given && !request.given.empty())
    return wrap(checked(request.given.clone()));
  if (auto from_env = password_from_environment()) return wrap(checked(std::move(*from_env)));
  if (console.stdin_is_terminal()) {
    // The hints go to stderr, which keeps them out of stdout, where the generated password block
    // is written.
    console.write_stderr(tr("Encrypted archive: choose a password (min. {} characters).\n", kMinPasswordLength));
    console.write_stderr(tr("Press ENTER on an empty line to generate a random password.\n"));
    auto first = console.read_hidden(tr("Enter password: "));
    if (!first) return std::unexpected(cannot_read(first.error()));
    // Nothing was typed, so there is nothing to repeat and the second prompt is skipped.
    if (first->empty()) return wrap(generated(console));
    auto second = console.read_hidden(tr("Repeat password: "));
    if (!second) return std::unexpected(cannot_read(second.error()));
    // The match is tested before the length, so a short password repeated wrongly reports the
    // mismatch first.
    if (!same_bytes(*first, *second)) return command_fail(CommandErrorKind::Password, tr("Passwords do not match."));
    return wrap(checked(std::move(*first)));
  }
  auto line = console.read_line();
  // Without a terminal there is no second prompt. End of input or an empty line leads to a
  // generated password, and a line with text must pass the length check.
  if (!line || line->empty()) return wrap(generated(console));
  return wrap(checked(std::move(*line)));
}

}  // namespace quobra
