/*
 * Runs the archiver on the toolkit's window. open_archiver_window owns the port and starts the
 * toolkit, whose factory builds the window app; that app hands the archiver its actions (choosers,
 * extractor launch, close) and passes each frame on with the port bound to the frame's context. A
 * close asked through the port sets a flag that the after-frame hook reads. A signal takes another
 * path: a watcher thread sets the archiver's own close_requested and asks for a frame.
 */
#include "archiver/archiver_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "archiver/archiver_app.h"
#include "archiver/extractor_start.h"
#include "archiver/language_menu.h"
#include "desktop/portal_file_chooser.h"
#include "i18n/translate.h"
#include "launch/archiver_launch.h"
#include "launch/program_location.h"
#include "sfx/ui_sounds.h"
#include "textshape/embedded_fonts.h"
#include "toolkit/window.h"
#include "window_kit/window_fonts.h"
#include "window_kit/window_icon.h"


namespace quobra {

namespace {

// The window port over the toolkit's window commands, drops and keys; the
// context is the one of the frame being drawn.
class ToolkitWindowPort final : public ArchiverWindowPort {
 public:
  // Must run before any other method except reading close_asked: the rest use ctx_ without a null
  // check.
  void attach(toolkit::ToolkitContext& ctx) { ctx_ = &ctx; }

  std::optional<toolkit::Vec2> monitor_size() const override { return ctx_->monitor_size(); }
  std::optional<toolkit::Vec2> outer_position() const override {
    auto rect = ctx_->outer_rect();
    if (!rect) return std::nullopt;
    return rect->min;
  }
  float zoom() const override { return ctx_->zoom_factor(); }
  void set_zoom(float zoom) override { ctx_->set_zoom_factor(zoom); }
  void set_resizable(bool resizable) override { ctx_->set_resizable(resizable); }
  void set_inner_size(toolkit::Vec2 size) override { ctx_->set_inner_size(size); }
  void move_outer(toolkit::Vec2 top_left) override { ctx_->set_outer_position(top_left); }
  void close() override {
    // Never cleared, so the after-frame hook in open_archiver_window closes through every later
    // frame report as well.
    close_asked = true;
    ctx_->close_window();
  }
  void minimise() override { ctx_->minimise(); }
  void start_system_move() override { ctx_->start_system_move(); }
  std::vector<std::filesystem::path> dropped_files() override {
    std::vector<std::filesystem::path> paths;
    // Reads the frame's input without consuming it: a second call in the same frame returns the
    // same paths.
    for (const std::string& path : ctx_->input().dropped_files)
      if (!path.empty()) paths.emplace_back(path);
    return paths;
  }
  bool files_hovering() const override { return ctx_->input().file_hover.has_value(); }

  std::atomic<bool> close_asked{false};

 private:
  toolkit::ToolkitContext* ctx_ = nullptr;
};

// SIGTERM and SIGHUP close the window the normal way, so that its workers are
// cancelled and joined: the handler only writes a byte into a pipe, and a
// watcher thread turns that into a close request and a frame.
class CloseOnSignal {
 public:
  CloseOnSignal(std::shared_ptr<std::atomic<bool>> close, toolkit::RepaintHandle repaint) {
    // Without a pipe both descriptors stay -1, no handler is installed, and the destructor has
    // nothing to undo. O_NONBLOCK keeps the handler's write from blocking on a full pipe.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // Published before the handlers are installed, so a signal arriving straight away already
    // finds the descriptor.
    write_end.store(fds_[1]);
    struct sigaction action {};
    // A signal handler is a plain function pointer and can capture nothing, hence the static
    // write_end. write() is among the few calls allowed in a handler; locking or asking for a
    // repaint here is not.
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
    // Sleeps in poll without a timeout. Byte 1 comes from the handler and asks for a close, byte 0
    // comes from the destructor and ends the thread. A signal followed by destruction is read as
    // 1, then 0: the flag is set, then the loop returns.
    watcher_ = std::thread([this, close = std::move(close), repaint] {
      pollfd fd{fds_[0], POLLIN, 0};
      while (::poll(&fd, 1, -1) >= 0 || errno == EINTR) {
        char byte = 0;
        if (::read(fds_[0], &byte, 1) != 1) continue;
        if (byte == 0) return;  // the window is gone
        close->store(true);
        repaint.request_repaint();
      }
    });
  }
  // The order matters: the old handlers come back first, then the stop byte wakes the watcher, and
  // the descriptors are closed only after the join, when the thread no longer polls them.
  ~CloseOnSignal() {
    if (fds_[1] < 0) return;
    ::sigaction(SIGTERM, &old_term_, nullptr);
    ::sigaction(SIGHUP, &old_hup_, nullptr);
    char stop = 0;
    [[maybe_unused]] ssize_t n = ::write(fds_[1], &stop, 1);
    if (watcher_.joinable()) watcher_.join();
    write_end.store(-1);
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  CloseOnSignal(const CloseOnSignal&) = delete;
  CloseOnSignal& operator=(const CloseOnSignal&) = delete;

 private:
  // One slot for the whole process, so only one instance may live at a time; a second would
  // redirect the first one's signals to its own pipe.
  static inline std::atomic<int> write_end{-1};
  int fds_[2] = {-1, -1};
  struct sigaction old_term_ {}, old_hup_ {};
  std::thread watcher_;
};

class ArchiverWindowApp final : public toolkit::WindowApp {
 public:
  ArchiverWindowApp(toolkit::ToolkitContext& ctx, const std::optional<InitialCompressRequest>& request,
                    std::string version, ToolkitWindowPort& port)
      : port_(port),
        // SIGTERM or SIGHUP while a chooser is open ends the wait, and then
        // the window; so does SIGINT, which the toolkit turns into a quit.
        chooser_(modal_chooser_options(ChooserParent{ctx.x11_window_id()}, [this, &ctx] {
          // app_ is still null while the constructor runs, as the chooser is built before it.
          return (app_ && app_->close_requested->load()) || ctx.quit_requested();
        })) {
    port_.attach(ctx);
    ArchiverActions actions;
    actions.launch_extractor = [this](const std::string& text, bool pass, bool close_window) {
      std::function<void()> close;
      // Left empty when the window is to stay open; launch_extractor receives the empty function.
      if (close_window) close = [this] { port_.close(); };
      return launch_extractor(close, text, pass);
    };
    // The desktop's choosers; a failure to show one is told on standard
    // error and the window carries on as after a cancel.
    auto as_texts = [](ChosenPaths chosen) -> std::optional<std::vector<std::string>> {
      // Failure, cancel and an empty choice all become nullopt, so a returned list has at least
      // one path; choose_destination relies on that when it takes front().
      if (!chosen || chosen->empty()) return std::nullopt;
      std::vector<std::string> paths;
      for (const auto& path : *chosen) paths.push_back(path.string());
      return paths;
    };
    actions.choose_files = [this, as_texts] {
      return as_texts(chosen_or_reported(
          chooser_.open_file({tr("Choose the files to compress"), {}, std::nullopt, true, {}})));
    };
    actions.choose_folder = [this, as_texts] {
      return as_texts(chosen_or_reported(chooser_.open_folder({tr("Choose the folder to compress"), {}, {}})));
    };
    actions.choose_destination = [this, as_texts](const std::optional<std::string>& start) {
      auto chosen = as_texts(chosen_or_reported(chooser_.open_folder(
          {tr("Where should the .qob archives be saved?"), {}, start ? std::filesystem::path(*start) : std::filesystem::path()})));
      return chosen ? std::optional<std::string>(chosen->front()) : std::nullopt;
    };
    // Browse in the dialogs' forms; the form gives the title.
    actions.choose_extraction_folder = [this](std::string_view title,
                                              const std::string& start) -> std::optional<std::filesystem::path> {
      ChosenPaths chosen = chosen_or_reported(chooser_.open_folder({std::string(title), {}, start}));
      if (!chosen || chosen->empty()) return std::nullopt;
      return chosen->front();
    };
    actions.choose_file = [this](const OpenFileRequest& asked) -> std::optional<std::filesystem::path> {
      ChosenPaths chosen = chosen_or_reported(chooser_.open_file(asked));
      if (!chosen || chosen->empty()) return std::nullopt;
      return chosen->front();
    };
    // A plain pointer to a member, so the app must not outlive chooser_; the declaration order
    // below sees to that.
    actions.skin_chooser = &chooser_;
    actions.language_restart.program = []() -> std::expected<std::string, std::string> {
      auto path = running_program_path();
      if (!path) return std::unexpected(path.error());
      return path->string();
    };
    actions.language_restart.close_window = [this] { port_.close(); };
    app_ = new_archiver_app(
        ctx, read_archiver_switches(), request, std::move(actions),
        [version] { return update::start_update_check(update::default_update_check_settings(version)); },
        find_system_fonts());
    // Comes last because it needs the flag that new_archiver_app created. It is built in place
    // since it can be neither copied nor moved.
    signals_.emplace(app_->close_requested, ctx.repaint_handle());
  }
  void update(toolkit::ToolkitContext& ctx, toolkit::Painter& painter) override {
    // Rebinds the port before the frame's code uses it, so commands and drops belong to this
    // frame's context.
    port_.attach(ctx);
    update_archiver_app(*app_, ctx, painter, port_);
  }
  void on_exit() override { exit_archiver_app(*app_); }

 private:
  ToolkitWindowPort& port_;
  PortalFileChooser chooser_;  // modal to this window
  std::unique_ptr<ArchiverApp> app_;
  // Members are destroyed in reverse order: first the watcher is joined and the old signal
  // handlers restored, then the app goes, then the chooser it points to.
  std::optional<CloseOnSignal> signals_;
};

}  // namespace

std::optional<std::string> open_archiver_window(const std::optional<InitialCompressRequest>& request,
                                               std::string_view program_version) {
  // The Chinese face unpacks beside the window's own start.
  start_unpacking_fonts();
  start_ui_sounds();
  // Declared outside run_window because both the after-frame hook and the window app hold it by
  // reference.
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
  // Each hook keeps its own string, because the view passed in may end before the hook is called.
  set_archiver_window_hook([version = std::string(program_version)](const InitialCompressRequest& request) {
    return open_archiver_window(request, version);
  });
  set_plain_archiver_window_hook(
      [version = std::string(program_version)] { return open_archiver_window(std::nullopt, version); });
}

}  // namespace quobra
