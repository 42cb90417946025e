#include "legal/legal_statement.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "i18n/translate.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/stdout_text.h"
#include "util/unicode_trim.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

struct AcceptedStatements {
  std::mutex lock;
  std::vector<std::pair<std::string, std::string>> pairs;  // canonical path, text
};

AcceptedStatements& accepted() {
  static AcceptedStatements list;
  return list;
}

std::string drop_empty_components(std::string_view path) {
  std::string out;
  if (path.starts_with('/')) out = "/";
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) {
      if (!out.empty() && out.back() != '/') out += '/';
      out.append(path.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  return out.empty() ? std::string(path) : out;
}


class SystemStatementConsole final : public StatementConsole {
 public:
  bool stdin_is_terminal() override { return ::isatty(STDIN_FILENO) == 1; }
  void write_stdout(std::string_view text) override {
    (void)write_stdout_text(text);
    (void)flush_stdout_text();
  }
  std::optional<std::string> read_line() override {
    char* buffer = nullptr;
    std::size_t capacity = 0;
    ::flockfile(stdin);
    ssize_t got = ::getline(&buffer, &capacity, stdin);
    ::funlockfile(stdin);
    std::optional<std::string> line;
    if (got > 0) {
      line.emplace(buffer, static_cast<std::size_t>(got));
      if (line->ends_with('\n')) line->pop_back();
    }
    std::free(buffer);
    return line;
  }
};

}  // namespace

std::string normalize_line_endings(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::string canonical_archive_path(std::string_view path) {
  std::string given(path);
  if (char* resolved = ::realpath(given.c_str(), nullptr)) {
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
  }
  return drop_empty_components(path);
}

bool is_legal_statement_accepted(std::string_view archive_path, std::string_view statement) {
  const std::string canonical = canonical_archive_path(archive_path);
  auto& list = accepted();
  std::lock_guard guard(list.lock);
  for (const auto& [path, text] : list.pairs)
    if (path == canonical && text == statement) return true;
  return false;
}

void remember_accepted_statement(std::string_view archive_path, std::string_view statement) {
  std::string canonical = canonical_archive_path(archive_path);
  auto& list = accepted();
  std::lock_guard guard(list.lock);
  std::erase_if(list.pairs, [&](const auto& pair) { return pair.first == canonical; });
  list.pairs.emplace_back(std::move(canonical), std::string(statement));
}

StatementConsole& system_statement_console() {
  static SystemStatementConsole console;
  return console;
}

std::expected<void, CommandError> accept_legal_statement(std::string_view archive_path, std::string_view statement,
                                                         bool quiet, bool accept_legal, StatementConsole& console) {
  if (accept_legal || is_legal_statement_accepted(archive_path, statement)) return {};
  if (quiet || !console.stdin_is_terminal())
    return command_fail(CommandErrorKind::LegalRefused,
                        tr("This archive carries a legal statement that must be accepted before it is opened.\n"
                           "Run the command in a console to read it, or add -accept to accept it."));
  console.write_stdout(tr("\nThis archive comes with a legal statement:\n\n"));
  // The statement comes from the archive: its lines and tabs are shown, no
  // control sequence of it reaches the terminal.
  console.write_stdout(terminal_safe_text(statement, TerminalTextMode::Statement) + "\n\n");
  for (;;) {
    console.write_stdout(tr("Do you accept it? Type YES to accept, NO to stop: "));
    std::optional<std::string> answer = console.read_line();
    if (!answer) break;
    const std::string word = ascii_lower(trim_unicode_space(*answer));
    if (word == "y" || word == "yes") {
      remember_accepted_statement(archive_path, statement);
      return {};
    }
    if (word == "n" || word == "no") break;
  }
  return command_fail(CommandErrorKind::LegalRefused, tr("The legal statement was not accepted; nothing was done."));
}

std::expected<std::optional<std::string>, CommandError> load_legal_text(const std::optional<std::string>& text) {
  if (!text) return std::optional<std::string>();
  if (!is_valid_utf8(*text))
    return command_fail(CommandErrorKind::Usage, tr("The legal statement is not UTF-8 text."));
  std::string_view trimmed = trim_unicode_space(*text);
  if (trimmed.empty()) return std::optional<std::string>();
  std::string normalised = normalize_line_endings(trimmed);
  if (normalised.size() > kMaxLegalStatementBytes)
    return command_fail(CommandErrorKind::Usage, tr("The legal statement is too long ({} bytes; at most {}).",
                                                    normalised.size(), kMaxLegalStatementBytes));
  return std::optional<std::string>(std::move(normalised));
}

std::expected<std::string, CommandError> read_legal_statement_file(std::string_view path) {
  const std::string name(path);
  auto cannot_read = [&](int err) {
    return command_fail(CommandErrorKind::Usage,
                        tr("Cannot read the legal statement '{}': {}", display_text(path), std::strerror(err)));
  };
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot_read(errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return cannot_read(err);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!is_valid_utf8(bytes))
    return command_fail(CommandErrorKind::Usage, tr("The legal statement '{}' is not UTF-8 text.", display_text(path)));
  std::string_view text = bytes;
  while (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return std::string(text);
}

}  // namespace quobra
