/*
 * Reads one hidden line from /dev/tty. A session object opens the terminal, saves its settings,
 * installs signal handlers and then switches echo off; its destructor undoes this, so every return
 * from the reading function restores the terminal. The handlers find the descriptor and settings
 * in process-wide variables, which is why only one read may run at a time.
 */
#include "crypto/terminal_password.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/utf8_check.h"

namespace quobra {
namespace {

constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler needs to put the terminal back; written before the
// handlers are installed and only read inside them.
volatile sig_atomic_t g_tty_fd = -1;
struct termios g_saved_termios;

// The signal is blocked while its handler runs, so the raised one takes its default effect once
// the handler returns.
extern "C" void restore_and_reraise(int signo) {
  if (g_tty_fd >= 0) ::tcsetattr(g_tty_fd, TCSANOW, &g_saved_termios);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  ::sigaction(signo, &plain, nullptr);
  ::raise(signo);
}

std::string errno_text(int err) { return std::strerror(err); }

// Continues after partial writes and gives up silently on an error.
void write_fully(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Owns the terminal descriptor, its echo-off state and the signal handlers
// for the duration of one read.
class EchoOffSession {
 public:
  EchoOffSession() = default;
  EchoOffSession(const EchoOffSession&) = delete;
  EchoOffSession& operator=(const EchoOffSession&) = delete;

  std::expected<void, std::string> open() {
    fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) return std::unexpected(errno_text(errno));
    if (::tcgetattr(fd_, &saved_) != 0) return std::unexpected(errno_text(errno));
    return {};
  }

  int fd() const { return fd_; }

  std::expected<void, std::string> echo_off() {
    g_saved_termios = saved_;
    g_tty_fd = fd_;
    struct sigaction handler {};
    handler.sa_handler = &restore_and_reraise;
    sigemptyset(&handler.sa_mask);
    for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i)
      ::sigaction(kRestoredSignals[i], &handler, &previous_[i]);
    // Set before the terminal is changed, so the destructor puts the old handlers back even if
    // that change fails.
    handlers_installed_ = true;
    struct termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    // Line mode lets the terminal handle the erase key, so corrected characters never reach the
    // reader.
    quiet.c_lflag |= ICANON;
    if (::tcsetattr(fd_, TCSAFLUSH, &quiet) != 0) return std::unexpected(errno_text(errno));
    echo_is_off_ = true;
    return {};
  }

  // Echo returns while the handlers are still installed; in the other order, a signal in between
  // could leave the terminal silent.
  ~EchoOffSession() {
    if (echo_is_off_) {
      while (::tcsetattr(fd_, TCSANOW, &saved_) != 0 && errno == EINTR) {
      }
      write_fully(fd_, "\n");  // the Enter key was not echoed
    }
    if (handlers_installed_) {
      for (std::size_t i = 0; i < std::size(kRestoredSignals); ++i)
        ::sigaction(kRestoredSignals[i], &previous_[i], nullptr);
    }
    g_tty_fd = -1;
    wipe_memory(&g_saved_termios, sizeof g_saved_termios);
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
  struct termios saved_ {};
  struct sigaction previous_[std::size(kRestoredSignals)] {};
  bool handlers_installed_ = false;
  bool echo_is_off_ = false;
};

}  // namespace

std::expected<SecretString, std::string> read_password_from_terminal(std::string_view prompt) {
  EchoOffSession session;
  if (auto opened = session.open(); !opened) return std::unexpected(opened.error());
  // Echo goes off before the prompt appears: whatever is typed once the
  // prompt is visible must neither be shown nor be flushed away.
  if (auto off = session.echo_off(); !off) return std::unexpected(off.error());
  write_fully(session.fd(), prompt);

  SecretString line;
  for (;;) {
    char byte = 0;
    ssize_t n = ::read(session.fd(), &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(errno_text(errno));
    // End of input finishes the line as Enter does, so with nothing typed the result is an empty
    // password and not an error.
    if (n == 0 || byte == '\n') break;
    line.push_back(static_cast<std::uint8_t>(byte));
    wipe_memory(&byte, 1);
  }
  while (!line.empty() && line.view().back() == '\r') line.pop_back();
  if (!is_valid_utf8(line.view())) return std::unexpected(std::string("the password is not valid UTF-8 text"));
  return line;
}

}  // namespace quobra
