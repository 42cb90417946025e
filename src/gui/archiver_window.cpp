/*
 * Runs the archiver window from its options to its exit. open_archiver_window makes the port and
 * hands run_window a factory that builds the ArchiverWindowApp once there is a toolkit context;
 * each frame then passes through update_archiver_app. A close arrives by one of two flags: the
 * port's own, read by after_frame once a frame is done, or the shared close_requested, which
 * CloseOnSignal sets from its watcher thread. The port sits on open_archiver_window's stack and
 * must outlive the app, which keeps a reference to it.
 */
#include "gui/archiver_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "gui/archiver_app.h"
#include "gui/archiver_launch.h"
#include "gui/extractor_start.h"
#include "gui/language_menu.h"
#include "gui/program_location.h"
#include "gui/window_icon.h"
#include "sfx/ui_sounds.h"
#include "toolkit/window.h"


namespace quobra {

namespace {

// The window as far as the toolkit port reaches today: no monitor size, no
// zoom and no drops yet; a close ends the run after the frame.
class ToolkitWindowPort final : public ArchiverWindowPort {
 public:
  std::optional<toolkit::Vec2> monitor_size() const override { return std::nullopt; }
  std::optional<toolkit::Vec2> outer_position() const override { return std::nullopt; }
  float zoom() const override { return 1.0f; }
  void set_zoom(float) override {}
  void set_resizable(bool) override {}
  void set_inner_size(toolkit::Vec2) override {}
  void move_outer(toolkit::Vec2) override {}
  // Only raises the flag, so the frame in progress still finishes before after_frame acts on it.
  void close() override { close_asked = true; }
  void minimise() override {}
  void start_system_move() override {}
  bool escape_pressed() const override { return false; }
  bool any_click() const override { return false; }
  std::vector<std::filesystem::path> dropped_files() override { return {}; }
  bool files_hovering() const override { return false; }

  std::atomic<bool> close_asked{false};
};

// SIGTERM and SIGHUP close the window the normal way, so that its workers are
// cancelled and joined: the handler only writes a byte into a pipe, and a
// watcher thread turns that into a close request and a frame.
class CloseOnSignal {
 public:
  CloseOnSignal(std::shared_ptr<std::atomic<bool>> close, toolkit::RepaintHandle repaint) {
    // On failure fds_ stays at -1 and no handler is installed, so both signals keep their earlier
    // action and the destructor has nothing to undo. O_NONBLOCK keeps the handler from hanging on
    // a full pipe.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Set before the handlers are installed, so the first signal already finds the pipe.
    write_end.store(fds_[1]);
    struct sigaction action {};
    action.sa_handler = [](int) {
      int fd = write_end.load();
      if (fd >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = ::write(fd, &byte, 1);
      }
    };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, &old_term_);
    ::sigaction(SIGHUP, &action, &old_hup_);
    watcher_ = std::thread([this, close = std::move(close), repaint] {
      pollfd fd{fds_[0], POLLIN, 0};
      // Sleeps without a timeout; a poll interrupted by a signal is started again instead of
      // ending the watcher.
      while (::poll(&fd, 1, -1) >= 0 || errno == EINTR) {
        char byte = 0;
        if (::read(fds_[0], &byte, 1) != 1) continue;
        // The handler writes 1 and the destructor 0, so one pipe carries both requests. After a 1
        // the loop goes on, and a repeated signal merely sets the flag again.
        if (byte == 0) return;  // the window is gone
        close->store(true);
        repaint.request_repaint();
      }
    });
  }
  ~CloseOnSignal() {
    if (fds_[1] < 0) return;
    ::sigaction(SIGTERM, &old_term_, nullptr);
    ::sigaction(SIGHUP, &old_hup_, nullptr);
    char stop = 0;
    [[maybe_unused]] ssize_t n = ::write(fds_[1], &stop, 1);
    // The join comes before the descriptors are closed because the watcher still polls and reads
    // fds_[0].
    if (watcher_.joinable()) watcher_.join();
    write_end.store(-1);
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

 private:
  // Static because a signal handler is a plain function pointer and cannot capture an object. It
  // holds one pipe for the whole process, so only one CloseOnSignal may be alive at a time.
  static inline std::atomic<int> write_end{-1};
  int fds_[2] = {-1, -1};
  struct sigaction old_term_ {}, old_hup_ {};
  std::thread watcher_;
};

class ArchiverWindowApp final : public toolkit::WindowApp {
 public:
  ArchiverWindowApp(toolkit::ToolkitContext& ctx, const std::optional<InitialCompressRequest>& request,
                    std::string version, ToolkitWindowPort& port)
      : port_(port) {
    ArchiverActions actions;
    actions.launch_extractor = [this](const std::string& text, bool pass, bool close_window) {
      std::function<void()> close;
      // Left empty when the window is to stay open.
      if (close_window) close = [this] { port_.close(); };
      return launch_extractor(close, text, pass);
    };
    app_ = new_archiver_app(ctx, read_archiver_switches(), request, std::move(actions), [version] {
      return update::start_update_check(update::default_update_check_settings(version));
    });
    signals_.emplace(app_->close_requested, ctx.repaint_handle());
  }
  void update(toolkit::ToolkitContext& ctx, toolkit::Painter& painter) override {
    update_archiver_app(*app_, ctx, painter, port_);
  }
  void on_exit() override { exit_archiver_app(*app_); }

 private:
  ToolkitWindowPort& port_;
  std::unique_ptr<ArchiverApp> app_;
  // Declared after app_ and therefore destroyed first: the watcher is joined before the app goes.
  std::optional<CloseOnSignal> signals_;
};

}  // namespace

std::optional<std::string> open_archiver_window(const std::optional<InitialCompressRequest>& request,
                                               std::string_view program_version) {
  start_ui_sounds();
  ToolkitWindowPort port;
  toolkit::WindowOptions options;
  options.title = "Quobra";
  options.inner_size = {500, 560};
  options.icon = make_window_icon();
  options.after_frame = [&port](const toolkit::FrameReport& report) {
    if (port.close_asked.load()) report.close();
  };
  auto ran = toolkit::run_window(options, [&](toolkit::ToolkitContext& ctx) -> std::unique_ptr<toolkit::WindowApp> {
    return std::make_unique<ArchiverWindowApp>(ctx, request, std::string(program_version), port);
  });
  if (!ran) return ran.error();
  return std::nullopt;
}

void install_archiver_window_hook(std::string_view program_version) {
  // The hook keeps its own string, since the view's characters may be gone when it is called.
  set_archiver_window_hook([version = std::string(program_version)](const InitialCompressRequest& request) {
    return open_archiver_window(request, version);
  });
  set_plain_archiver_window_hook(
      [version = std::string(program_version)] { return open_archiver_window(std::nullopt, version); });
}

}  // namespace quobra
