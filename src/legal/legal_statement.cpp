#include "legal/legal_statement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "i18n/translate.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/file_io.h"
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

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Where the text's first character that is not white space starts and where
// its last one ends; both npos when it is all white space. The text is
// whole UTF-8.
struct SpaceBounds {
  std::size_t first = std::string_view::npos;
  std::size_t end = std::string_view::npos;
};
SpaceBounds find_non_space(std::string_view text) {
  SpaceBounds bounds;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    const std::size_t length = std::max<std::size_t>(1, utf8_sequence_length(rest));  // whole UTF-8: never 0
    if (!is_unicode_white_space(utf8_scalar_value(rest, length))) {
      if (bounds.first == std::string_view::npos) bounds.first = at;
      bounds.end = at + length;
    }
    at += length;
  }
  return bounds;
}

// The bytes at the end of `data` that may belong with what follows: a CR
// that a LF may pair with, or a UTF-8 sequence still incomplete.
std::size_t held_back_tail(std::string_view data) {
  if (data.empty()) return 0;
  if (data.back() == '\r') return 1;
  for (std::size_t back = 1; back <= std::min<std::size_t>(3, data.size()); ++back) {
    const auto byte = static_cast<unsigned char>(data[data.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// The statement as the archive will carry it, made while the file is read:
// byte-order marks at its start removed, white space trimmed at both ends,
// CR LF made LF. Of the text it keeps at most one byte past the limit; once
// the trimmed text is known to be longer, it is too long, and reading stops.
class StatementGatherer {
 public:
  // The most bytes worth reading next: enough to see one byte past the
  // limit, and no more than a piece.
  std::size_t wanted() const {
    constexpr std::size_t kPiece = 65536;
    const std::uint64_t held = committed_ + pending_;
    if (held >= kMaxLegalStatementBytes + 1) return kPiece;
    return static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, kMaxLegalStatementBytes + 1 - held));
  }
  // False when the bytes are not UTF-8.
  bool feed(std::string_view bytes, bool at_end) {
    held_ += bytes;
    std::string data = std::exchange(held_, {});
    if (in_marks_) {
      while (data.starts_with(kByteOrderMark)) data.erase(0, kByteOrderMark.size());
      if (!at_end && data.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(data)) {
        held_ = std::move(data);
        return true;
      }
      in_marks_ = false;
    }
    const std::size_t tail = at_end ? 0 : held_back_tail(data);
    held_.assign(data, data.size() - tail, tail);
    data.resize(data.size() - tail);
    if (!is_valid_utf8(data)) return false;
    std::string piece = normalize_line_endings(data);
    SpaceBounds bounds = find_non_space(piece);
    if (!started_) {
      if (bounds.first == std::string_view::npos) return true;
      piece.erase(0, bounds.first);
      bounds.end -= bounds.first;
      started_ = true;
    }
    if (bounds.end != std::string_view::npos) {
      committed_ += pending_ + bounds.end;
      pending_ = piece.size() - bounds.end;
    } else {
      pending_ += piece.size();
    }
    if (too_long()) return true;
    text_ += piece;
    // A run of white space past the limit can only be trimmed away: anything
    // after it makes the text too long.
    if (text_.size() > kMaxLegalStatementBytes + 1) text_.resize(static_cast<std::size_t>(committed_));
    return true;
  }
  bool too_long() const { return committed_ > kMaxLegalStatementBytes; }
  std::string take_text() {
    text_.resize(static_cast<std::size_t>(committed_));
    return std::move(text_);
  }

 private:
  std::string held_;  // bytes that may belong with the next ones
  std::string text_;  // the text from its first character that is not white space
  std::uint64_t committed_ = 0;  // its length up to the end of the last such character
  std::uint64_t pending_ = 0;    // white space after that
  bool in_marks_ = true;
  bool started_ = false;
};

}  // namespace

std::expected<std::string, CommandError> read_legal_statement_file(std::string_view path) {
  const std::string name(path);
  auto cannot_read = [&](int err) {
    return command_fail(CommandErrorKind::Usage,
                        tr("Cannot read the legal statement '{}': {}", display_text(path), std::strerror(err)));
  };
  auto not_text = [&] {
    return command_fail(CommandErrorKind::Usage, tr("The legal statement '{}' is not UTF-8 text.", display_text(path)));
  };
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot_read(errno);
  FileHandle file(fd);
  StatementGatherer gatherer;
  std::vector<char> buffer;
  for (;;) {
    buffer.resize(gatherer.wanted());
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannot_read(errno);
    const std::string_view got(buffer.data(), static_cast<std::size_t>(n));
    if (!gatherer.feed(got, n == 0)) return not_text();
    if (gatherer.too_long()) {
      // Only a regular file tells its size without being read to its end.
      struct stat st {};
      const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
      const std::string size = sized ? std::to_string(st.st_size) : tr("more than 65,536");
      return command_fail(CommandErrorKind::Usage, tr("The legal statement is too long ({} bytes; at most {}).", size,
                                                      kMaxLegalStatementBytes));
    }
    if (n == 0) return gatherer.take_text();
  }
}

}  // namespace quobra
