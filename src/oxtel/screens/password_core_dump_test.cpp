// A password typed into the extractor's prompt, on the recording toolkit,
// takes the whole road: the prompt, the listing job that derives the key and
// opens the archive, the browser that keeps it for later extractions, and an
// extraction. Once the prompt has closed, a core dump of the process must not
// hold the password in any of the encodings a text can take on that road
// (UTF-8, and the UTF-16 and UTF-32 characters of the widget library's
// queues). The password itself lives only in secret memory here too, so
// the search cannot find the test's own copy.
#include <gtest/gtest.h>
#include <sys/random.h>

#include <filesystem>
#include <thread>

#include "oxtel/model/job_bodies.h"
#include "oxtel/screens/dialog_frame.h"
#include "oxtel/state/extraction_start.h"
#include "oxtel/state/extractor_app.h"
#include "settings/test_environment.h"
#include "sfx/ui_sounds.h"
#include "toolkit/recording_toolkit.h"
#include "toolkit/system_fonts_for_tests.h"
#include "util/core_dump_for_tests.h"
#include "util/progress_state.h"
#include "util/secret_string.h"
#include "util/wait_for_tests.h"

namespace quobra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::wait_until;

// The window's own job bodies, with nothing of the desktop.
class RealJobsHost : public AppHost {
 public:
  void play_sound(UiSound) override {}
  void close_window() override {}
  void update_ui_scale(ExtractorApp&, bool) override {}
  void open_with_desktop(std::string_view) override {}
  std::move_only_function<JobMsg()> listing_body(ListJob job) override {
    return [job = std::move(job)]() mutable { return run_list_job(std::move(job)); };
  }
  void start_extraction(ExtractorApp& app, ExtractPrefs prefs) override {
    quobra::start_extraction(app, *this, std::move(prefs));
  }
};

// 24 random letters and digits, made here so that no literal of it exists.
SecretString random_password() {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  SecretBytes noise(24);
  if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size())) std::abort();
  SecretString password;
  for (std::uint8_t b : noise.bytes()) password.push_back(static_cast<std::uint8_t>(kAlphabet[b % 36]));
  return password;
}

// The ASCII text widened to 2- or 4-byte little-endian characters.
SecretBytes widened(const SecretString& text, std::size_t width) {
  SecretBytes wide(text.size() * width);
  for (std::size_t i = 0; i < text.size(); ++i) wide.data()[i * width] = text.data()[i];
  return wide;
}

void wipe(std::string& text) {
  wipe_memory(text.data(), text.capacity());
  text.clear();
}

class PasswordInCore : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("QUOBRA_GUI_SETTINGS", (tmp_.path() / "settings.txt").string());
    env_.set("HOME", tmp_.path().string());
    env_.unset("QUOBRA_GUI_SKIN");
    env_.unset("QUOBRA_GUI_PASSWORD");
    env_.unset("QUOBRA_PASSWORD");
    SOUNDS_ENABLED = 0;
    ASSERT_TRUE(toolkit::load_system_fonts_for_tests(ctx_.font_set()));
  }
  void TearDown() override {
    exit_extractor_app(app_);
    CANCEL_REQUESTED.store(false);
  }
  void frame(toolkit::FrameInput input = {}) {
    ctx_.begin_frame(input);
    painter_.clear();
    run_dialog_step(app_, host_, ctx_, painter_, screen_, {});
  }
  void collect() {
    ASSERT_TRUE(app_.job);
    ASSERT_TRUE(wait_until([&] { return app_.job->finished(); })) << "the job did not finish";
    finish_background_job(app_, host_);
  }

  testing_support::TempFolder tmp_;
  testing_support::ScopedEnv env_;
  toolkit::RecordingContext ctx_;
  toolkit::RecordingPainter painter_;
  toolkit::Rect screen_{{0, 0}, {500, 560}};
  ExtractorApp app_;
  RealJobsHost host_;
};

// A sanitized process maps terabytes of shadow memory: its core is not the
// one a user's program leaves, and taking it outlasts any test and fills the
// disk.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(PasswordInCore, NoCopyOfATypedPasswordIsLeftInACoreDumpOnceThePromptHasClosed) {
  if (kSanitized) GTEST_SKIP() << "a sanitized build's core dump is not a user's; the normal build runs this";
  const SecretString password = random_password();
  const fs::path archive = tmp_.path() / "sealed.qob";
  {
    fs::create_directories(tmp_.path() / "in");
    std::ofstream(tmp_.path() / "in/hello.txt") << "hello\n";
    std::vector<std::string> argv{QUOBRA_BINARY_DIR "/bin/quobra", "a", "-y", "-m1", "-p", archive.string(),
                                  (tmp_.path() / "in").string()};
    argv[4].append(password.view());
    const auto run = testing_support::run_program(argv);
    for (std::string& arg : argv) wipe(arg);
    ASSERT_EQ(run.status, 0) << run.err;
  }

  open_file_in_window(app_, host_, archive.string(), std::nullopt);
  ASSERT_TRUE(std::holds_alternative<PasswordPromptModal>(app_.modal));
  frame();  // the field takes the focus it was given
  {
    toolkit::FrameInput typing;
    typing.typed_text.append(password.view());
    frame(typing);
    wipe(typing.typed_text);
  }
  toolkit::FrameInput enter;
  enter.keys.push_back({toolkit::Key::Enter, {}, false});
  frame(enter);
  ASSERT_TRUE(std::holds_alternative<NoModal>(app_.modal));
  collect();
  ASSERT_TRUE(app_.view) << "the typed password did not open the archive";
  ASSERT_TRUE(std::holds_alternative<NoModal>(app_.modal));

  // An extraction with the password the browser kept.
  host_.start_extraction(
      app_, ExtractPrefs{(tmp_.path() / "out").string(), std::nullopt, true, false, ExistsChoice::KeepBoth});
  collect();
  bool extracted = false;
  for (const auto& entry : fs::recursive_directory_iterator(tmp_.path() / "out"))
    extracted = extracted || entry.path().filename() == "hello.txt";
  ASSERT_TRUE(extracted);
  frame();

  auto core = testing::dump_this_process(tmp_.path().string());
  if (!core) GTEST_SKIP() << "no core dump of this process could be taken: " << core.error();
  struct Form {
    const char* name;
    SecretBytes bytes;
  } forms[] = {{"UTF-8", password.clone()}, {"UTF-16", widened(password, 2)}, {"UTF-32", widened(password, 4)}};
  for (const Form& form : forms) {
    auto found = testing::count_in_file(*core, form.bytes.view());
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(*found, 0u) << "copies of the password as " << form.name << " in the core";
  }
  // The search itself works: the archive's path, an ordinary string, is there.
  auto path_found = testing::count_in_file(*core, archive.string());
  ASSERT_TRUE(path_found);
  EXPECT_GT(*path_found, 0u);
  fs::remove(*core);
}

}  // namespace
}  // namespace quobra
