#include "cli/cli_main.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <span>
#include <streambuf>

#include <fmt/format.h>

#include "adders/cancel_on_interrupt.h"
#include "cli/option_parser.h"
#include "commands/add_command.h"
#include "commands/delete_command.h"
#include "commands/extract_command.h"
#include "commands/list_command.h"
#include "commands/print_command.h"
#include "commands/terminal_console.h"
#include "commands/test_command.h"
#include "desktop/desktop_menus.h"
#include "desktop/panic_report.h"
#include "desktop/path_registration.h"
#include "desktop/portal_save_dialog.h"
#include "desktop/shell_batching.h"
#include "i18n/translate.h"
#include "launch/archiver_launch.h"
#include "media/media_test_command.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/io_error.h"
#include "util/program_version.h"
#include "util/progress_state.h"
#include "util/stdout_text.h"

namespace quobra {

namespace {

void print(std::FILE* stream, const std::string& text) {
  if (stream == stdout) {
    (void)write_stdout_text(text);
    (void)flush_stdout_text();
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stream);
  std::fflush(stream);
}

// The media test's table goes to a stream: this one hands it to
// write_stdout_text, so that a failure to write it is kept with its cause.
class StdoutTextBuffer final : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return write_stdout_text(std::string_view(&one, 1)) ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    return write_stdout_text(std::string_view(text, static_cast<std::size_t>(n))) ? n : 0;
  }
  int sync() override { return flush_stdout_text() ? 0 : -1; }
};

// Error messages quote names from archives and other outside text.
void print_error(const CommandError& error) {
  print(stderr, fmt::format("ERROR: {}\n", terminal_safe_text(error.message, TerminalTextMode::Statement)));
}

std::uint8_t report_cli_error(const CommandError& error) {
  (void)flush_stdout_text();
  print_error(error);
  return exit_status_of(error.kind);
}

// A command's output is part of what it was run for: a listing, a report of
// what was extracted or added, the help text. Its work stays done, but one
// whose output was lost is no success.
std::uint8_t end_with_output_checked(std::uint8_t status) {
  if (status != 0 && status != 1) return status;
  if (auto lost = stdout_text_failure()) return report_cli_error(wrap_io_error(*lost, "Write error"));
  return status;
}

// The window's screen is drawn but its buttons, drops and choosers are not
// connected to the compression job yet: a window that cannot compress would
// leave a user with nothing done and no word why, so the text notice and its
// status stay until it can.
// The window of a plain start, when this program has one and a display and
// GL 3.3 are there; false sends the caller to its notice.
bool run_archiver_window() { return !open_plain_archiver_window().has_value(); }

bool any_argument_is(const std::vector<std::string>& args, std::string_view word) {
  for (const auto& arg : args)
    if (ascii_lower(arg) == word) return true;
  return false;
}

// The file-manager entry points: --add, --add-here, --install-menu
// (--register) and --uninstall-menu (--unregister). Their errors always give 2.
std::optional<std::uint8_t> run_desktop_entry_point(const std::vector<std::string>& args) {
  std::string first = ascii_lower(args[0]);
  CommandOutcome outcome;
  if (first == "--add" || first == "--add-here") {
    // --add asks where the archive goes with the desktop's own chooser.
    install_portal_save_dialog_hook();
    outcome = run_shell_add(std::span(args).subspan(1), first == "--add-here");
  } else if (first == "--register" || first == "--install-menu") {
    outcome = install_desktop_menus(any_argument_is(args, "--all-users"));
  } else if (first == "--unregister" || first == "--uninstall-menu") {
    outcome = uninstall_desktop_menus(false);
  } else {
    return std::nullopt;
  }
  if (outcome) return std::uint8_t{0};
  print_error(outcome.error());
  return std::uint8_t{2};
}

CommandOutcome dispatch(const JobOptions& options) {
  switch (options.command) {
    case CommandCode::Add: return create_archive(options);
    case CommandCode::ExtractWithPaths:
    case CommandCode::ExtractFlat: return extract_archive(options);
    case CommandCode::Test: return run_test_command(options);
    case CommandCode::List:
    case CommandCode::ListVerbose:
    case CommandCode::ListBare: return run_list_command(options);
    case CommandCode::Print: return run_print_command(options);
    case CommandCode::Delete: {
      auto deleted = run_delete_command(options);
      if (!deleted) return std::unexpected(deleted.error());
      // Its only warnings name what killed runs left beside the archive,
      // which raise the status as they do for an add.
      return warnings_snapshot().empty() ? 0 : 1;
    }
    case CommandCode::MediaTest: {
      StdoutTextBuffer buffer;
      std::ostream out(&buffer);
      return run_media_test(options, out, std::cerr);
    }
    default:
      return command_fail(CommandErrorKind::Fatal, "This command is not available yet in this build.");
  }
}

}  // namespace

std::uint8_t cli_main(const std::vector<std::string>& args) {
  install_quiet_panic_report();
  // A write to a closed pipe fails with an error the command reports.
  std::signal(SIGPIPE, SIG_IGN);
  register_shell_path();
  if (args.empty()) {
    CURRENT_LANGUAGE = choose_language();
    if (run_archiver_window()) return 0;
    print(stderr, "(No graphical display available - showing the command-line usage.)\n");
    print(stdout, fmt::format("quobra {} - fast archiver for the .qob format\n\n"
                              "Usage: quobra <command> [options] <archive.qob> [files...]\n"
                              "Commands: a (add)  x (extract)  e (extract flat)  l (list)  t (test)  d (delete)  p (print)\n"
                              "\nUse 'quobra -help' for all options and examples.\n",
                              kProgramVersion));
    return 7;
  }
  // A file manager hands over whatever names the files have: a name that is
  // not UTF-8 is skipped with a word in the window, as in a dropped folder,
  // and the rest of the selection is added. Only a command typed in a shell
  // is refused for such an argument, where the refusal is seen.
  if (auto status = run_desktop_entry_point(args)) return *status;
  if (auto refused = refuse_non_utf8_arguments(args)) return report_cli_error(*refused);

  ParseResult parsed = parse_command_line(args);
  if (std::holds_alternative<HelpRequest>(parsed)) {
    print(stdout, help_text());
    return end_with_output_checked(0);
  }
  if (std::holds_alternative<VersionRequest>(parsed)) {
    print(stdout, version_line());
    return end_with_output_checked(0);
  }
  if (auto* error = std::get_if<CommandError>(&parsed)) return report_cli_error(*error);
  const JobOptions& options = std::get<JobOptions>(parsed);
  // The archive commands stop cleanly on Ctrl-C, inside an entry as well as
  // between entries: they remove their temporary files (or the file being
  // written) and report "Cancelled." before the signal ends the process. The
  // media test reads no cancel flag, so the signal ends it at once.
  std::optional<CancelOnInterrupt> interrupts;
  if (options.command != CommandCode::MediaTest) interrupts.emplace();
  CommandOutcome outcome = dispatch(options);
  if (!outcome) return report_cli_error(outcome.error());
  return end_with_output_checked(*outcome);
}

}  // namespace quobra
