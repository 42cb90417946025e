/*
 * Turns the program's arguments into a filled JobOptions, a help or version request, or a
 * CommandError holding the text to show. A first pass over the arguments applies options to one
 * JobOptions and sets the remaining words aside in order; only then is the first word read as the
 * command, the next as the archive and the rest as names, so options may stand anywhere on the
 * line. Names given as @file come from read_list_file, which hands the bytes to parse_list_text.
 * Checks on how options and command fit together come last, when both are known. List, statement
 * and picture files are read during parsing, but the archive is not opened here.
 */
#include "cli/option_parser.h"

#include <algorithm>
#include <array>
#include <charconv>

#include <fmt/format.h>

#include "legal/legal_statement.h"
#include "picture/cover_import.h"
#include "split/volume_size.h"
#include "util/ascii_case.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/path_parts.h"
#include "util/program_version.h"
#include "util/text_trim.h"
#include "util/unicode_trim.h"
#include "util/utf8_check.h"

namespace quobra {

namespace {

// Accepted without effect, and only as the whole argument: -t passes, while -test is refused as
// unknown. The list is consulted after the options with a meaning, so an entry here cannot take
// one of those over.
constexpr std::array<std::string_view, 36> kIgnoredOptions = {
    "-r",  "-r0",  "-s",   "-ms",  "-k",  "-ibck", "-idp", "-idc", "-idd", "-ierr", "-ilog", "-ol",
    "-tk", "-tl",  "-sc",  "-ac",  "-av", "-av-",  "-cfg-", "-rr", "-ri",  "-y-",   "-sl",   "-sm",
    "-t",  "-v",   "-ds",  "-dh",  "-dw", "-w",    "-ver", "-vn",  "-tn",  "-to",   "-ta",   "-tb"};
// Accepted without effect together with whatever text is attached, as in -w/tmp. With a space, as
// in -w /tmp, the second word is an ordinary positional one. The array size must equal the number
// of entries: a spare element would be an empty prefix, which every argument starts with, and no
// option would be reported as unknown any more.
constexpr std::array<std::string_view, 10> kIgnoredPrefixes = {"-ts", "-rr", "-ri", "-ilog", "-ierr",
                                                               "-w",  "-ag", "-ap", "-ioff", "-sc"};

CommandError usage(std::string message) { return {CommandErrorKind::Usage, std::move(message)}; }

}  // namespace

// One name per line; blank lines give none. Spaces go first and quotation marks after them, so a
// line holding "my file.txt" between spaces gives my file.txt, and spaces inside the quotes stay.
// Quotes are stripped from each end separately and need not be paired.
std::vector<std::string> parse_list_text(std::string_view bytes) {
  std::string text = display_text(bytes);
  while (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::vector<std::string> names;
  std::size_t start = 0;
  // The last line needs no line end: end then becomes text.size() and start moves one past it,
  // which stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    start = end + 1;
    line = trim_unicode_space(line);
    while (!line.empty() && line.front() == '"') line.remove_prefix(1);
    while (!line.empty() && line.back() == '"') line.remove_suffix(1);
    // The line is a view into the local text, so the name has to be copied into its own string
    // before returning.
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

// A list file that cannot be read is a usage error, which ends the parse instead of going on with
// fewer names.
std::expected<std::vector<std::string>, CommandError> read_list_file(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (!bytes)
    return std::unexpected(usage(fmt::format("Cannot read list file '{}': {}", display_text(path), bytes.error().message())));
  return parse_list_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

// Reports the first offending argument, or nullopt when all pass. parse_command_line does not make
// this check itself, so it is a separate call for its user.
std::optional<CommandError> refuse_non_utf8_arguments(const std::vector<std::string>& args) {
  for (const auto& arg : args)
    if (!is_valid_utf8(arg)) return usage(fmt::format("The argument '{}' is not valid UTF-8 text.", display_text(arg)));
  return std::nullopt;
}

// Returns at the first problem met, so of several mistakes only the earliest is reported. When a
// single-valued option is repeated the last one counts; exclude patterns add up.
ParseResult parse_command_line(const std::vector<std::string>& args) {
  JobOptions o;
  std::vector<std::string> positional;
  bool after_dashes = false;
  bool has_volumes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument are words, not options. After "--" everything is a word,
    // even -h.
    if (after_dashes || a.empty() || a == "-" || a[0] != '-') {
      positional.push_back(a);
      continue;
    }
    // Takes the following argument as the option's value and moves i, so the loop does not read it
    // again. The value is taken whatever it looks like: in -x -y the pattern is "-y".
    auto next = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (a == "--") { after_dashes = true; continue; }
    // Answers at once, so help needs no command or archive. An error in an earlier argument is
    // still reported first.
    if (a == "-h" || a == "-H" || a == "-?" || a == "-help" || a == "--help") return HelpRequest{};
    if (a == "-V" || a == "-version" || a == "--version") return VersionRequest{};
    // The bare forms ask for the password and leave the next argument alone: in -p secret,
    // "secret" is a positional word. A password is given either attached, as -psecret, or as the
    // argument after -P.
    if (a == "-p" || a == "-e" || a == "-hp") { o.password = {PasswordRequestKind::Ask, SecretString()}; continue; }
    if (a == "-P") {
      auto value = next();
      if (!value) return usage("Option -P needs a password argument.");
      o.password = {PasswordRequestKind::Given, SecretString(*value)};
      continue;
    }
    if (a.starts_with("-hp")) { o.password = {PasswordRequestKind::Given, SecretString(std::string_view(a).substr(3))}; continue; }
    // Takes every other argument beginning with -p, so a new option with that beginning has to be
    // tested above this line.
    if (a.starts_with("-p")) { o.password = {PasswordRequestKind::Given, SecretString(std::string_view(a).substr(2))}; continue; }
    if (a == "-sfx") { o.make_sfx = true; continue; }
    if (a == "-sfx-") { o.make_sfx = false; continue; }
    if (a == "-legal") {
      auto file = next();
      if (!file) return usage("Option -legal needs a text file argument.");
      // Read with bounded memory: a statement too long for an archive is
      // refused as soon as that shows, whatever the file holds.
      auto text = read_legal_statement_file(*file);
      if (!text) return text.error();
      o.legal_statement = std::move(*text);
      continue;
    }
    if (a == "-cover") {
      auto file = next();
      if (!file) return usage("Option -cover needs a picture file argument.");
      auto cover = import_cover_picture(*file);
      if (!cover) return usage(cover.error());
      o.cover_picture = std::move(*cover);
      continue;
    }
    if (a == "-accept") { o.accept_legal = true; continue; }
    // -version has been matched above. Text that does not start with a digit and does not switch
    // volumes off falls through to the later tests, which is how -ver reaches the ignored list.
    if (a.starts_with("-v")) {
      std::string t = a.substr(2);
      if (t.empty() || t == "-" || t == "n") { o.volume_size.reset(); has_volumes = false; continue; }
      if (t[0] >= '0' && t[0] <= '9') {
        if (auto size = parse_volume_size(t)) {
          // Smaller sizes are raised to 65536 bytes without a message.
          o.volume_size = std::max<std::uint64_t>(*size, 65536);
          has_volumes = true;
          continue;
        }
        // A size that does not parse but starts with 0 switches volumes off instead of being an
        // error.
        if (t[0] == '0') { o.volume_size.reset(); has_volumes = false; continue; }
        return usage(fmt::format(
            "Invalid volume size in option '{}'. Use -v700m, -v4.7g, -v1024k, or a size in bytes (-v471859200).", a));
      }
    }
    if (a == "-y" || a == "-o" || a == "-o+") { o.overwrite_mode = OverwriteMode::Overwrite; continue; }
    if (a == "-n" || a == "-o-") { o.overwrite_mode = OverwriteMode::Skip; continue; }
    if (a == "-or") { o.overwrite_mode = OverwriteMode::Rename; continue; }
    if (a == "-j" || a == "-ep") { o.path_mode = PathMode::NamesOnly; continue; }
    if (a == "-ep1") { o.path_mode = PathMode::NoBaseFolder; continue; }
    if (a == "-q" || a == "-iq" || a == "-idq" || a == "-inul") { o.quiet = true; continue; }
    if (a == "-d") {
      auto dir = next();
      if (!dir) return usage("Option -d needs a directory argument.");
      o.destination_dir = *dir;
      continue;
    }
    if (a == "-x") {
      auto pattern = next();
      if (!pattern) return usage("Option -x needs a pattern argument.");
      o.excludes.push_back(*pattern);
      continue;
    }
    if (a.starts_with("-x")) { o.excludes.push_back(a.substr(2)); continue; }
    // The -mc and -mt families must be tested before the general -m branch, which would otherwise
    // swallow them without effect.
    if (a == "-mc") { o.filter_mode = FilterMode::Trial; continue; }
    if (a == "-mc-") { o.filter_mode = FilterMode::Off; continue; }
    if (a == "-mc+") { o.filter_mode = FilterMode::Always; continue; }
    if (a.starts_with("-mt")) {
      std::string_view digits = std::string_view(a).substr(3);
      std::uint64_t n = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // The whole rest must be a number: -mt alone, -mt4x, -mt0, -mt257 and a number too large for
      // 64 bits are all refused.
      if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || n < 1 || n > 256)
        return usage(fmt::format("Invalid thread count in option '{}' (use -mt1 .. -mt256).", a));
      o.threads = n;
      continue;
    }
    // Expects a character from '0' to '9'. Digits 1 to 8 index kLevels, so -7 gives zstd level 9
    // and -8 gives level 12; 0 and 9 have cases of their own and never reach the table, which has
    // no element for 9.
    auto set_level = [&](char digit) {
      switch (digit) {
        case '0': o.level_mode = LevelMode::Store; break;
        case '9': o.level_mode = LevelMode::Maximum; break;
        default: {
          static constexpr int kLevels[] = {0, 1, 2, 3, 4, 5, 6, 9, 12};
          o.level_mode = LevelMode::Zstd;
          o.zstd_level = kLevels[digit - '0'];
        }
      }
    };
    if (a.starts_with("-m")) {
      if (a.size() == 3 && a[2] >= '0' && a[2] <= '5') {
        // Translates the -m scale to the digit scale: -m1 is level 1, -m2 is '3' and level 3, -m3
        // is '7' and level 9, -m5 is '9' and Maximum. -m4 needs level 15, which no digit gives, so
        // it is set directly; its 'x' only holds the place and must not reach set_level.
        static constexpr char kMap[] = {'0', '1', '3', '7', 'x', '9'};
        if (a[2] == '4') {
          o.level_mode = LevelMode::Zstd;
          o.zstd_level = 15;
        } else {
          set_level(kMap[a[2] - '0']);
        }
      } else if (a.size() == 3 && a[2] >= '6' && a[2] <= '9') {
        return usage(fmt::format("Invalid compression level '{}' (use -m0 .. -m5).", a));
      }
      // Other -m forms, such as -ms, are accepted and change nothing.
      continue;
    }
    if (a.size() == 2 && a[1] >= '0' && a[1] <= '9') { set_level(a[1]); continue; }
    if (std::find(kIgnoredOptions.begin(), kIgnoredOptions.end(), a) != kIgnoredOptions.end()) continue;
    if (std::any_of(kIgnoredPrefixes.begin(), kIgnoredPrefixes.end(), [&](std::string_view p) { return a.starts_with(p); }))
      continue;
    return usage(fmt::format("Unknown option '{}'. Use 'quobra -help' to see all options.", a));
  }

  if (positional.empty())
    return usage("Missing command.\nUsage: quobra <command> [options] <archive.qob> [files...]\nUse 'quobra -help' "
                 "for the full list of commands and options.");
  const std::string& word = positional[0];
  // Commands match in either case, while options are case-sensitive: -p and -P differ.
  std::string lower = ascii_lower(word);
  static const std::vector<std::pair<std::vector<std::string>, CommandCode>> kWords = {
      {{"a", "add"}, CommandCode::Add},          {{"x", "extract"}, CommandCode::ExtractWithPaths},
      {{"e"}, CommandCode::ExtractFlat},         {{"l", "list"}, CommandCode::List},
      {{"v", "vl"}, CommandCode::ListVerbose},   {{"lb"}, CommandCode::ListBare},
      {{"t", "test"}, CommandCode::Test},        {{"mt", "media"}, CommandCode::MediaTest},
      {{"d", "delete"}, CommandCode::Delete},    {{"p", "print", "cat"}, CommandCode::Print}};
  bool known = false;
  for (const auto& [words, code] : kWords)
    if (std::find(words.begin(), words.end(), lower) != words.end()) {
      o.command = code;
      known = true;
    }
  if (!known)
    return usage(fmt::format("Unknown command '{}'. Valid commands: a, x, e, l, v, lb, t, d, p.\nUse 'quobra -help' "
                             "for details.",
                             display_text(word)));
  std::size_t next_positional = 1;
  // Consumes the words from next_positional on, which the caller sets past the command and, where
  // there is one, the archive. Lines of a list file go straight into names, so neither a leading @
  // nor a trailing slash has a special meaning there.
  auto take_names = [&](bool destinations_allowed) -> std::optional<CommandError> {
    for (; next_positional < positional.size(); ++next_positional) {
      const std::string& name = positional[next_positional];
      if (name.size() >= 2 && name[0] == '@') {
        auto listed = read_list_file(name.substr(1));
        if (!listed) return listed.error();
        o.names.insert(o.names.end(), listed->begin(), listed->end());
        continue;
      }
      // Only for extraction does a trailing slash mark the destination; for add and delete, docs/
      // names a folder. A destination already set by -d counts as the first one, so adding out/ is
      // refused.
      if (destinations_allowed && !name.empty() && (name.back() == '/' || name.back() == '\\')) {
        if (o.destination_dir) return usage("More than one destination directory specified.");
        o.destination_dir = name;
        continue;
      }
      o.names.push_back(name);
    }
    return std::nullopt;
  };
  // This command has no archive, so its names start right after the command word. It returns
  // before the checks below, and options for a new archive are dropped rather than refused.
  if (o.command == CommandCode::MediaTest) {
    if (auto failed = take_names(false)) return *failed;
    if (o.names.empty())
      return usage("Missing file names.\nUsage: quobra mt [options] <file.wav|file.mod|file.bmp|...>...");
    o.archive_path.clear();
    o.volume_size.reset();
    o.legal_statement.reset();
    o.cover_picture.reset();
    return o;
  }
  if (positional.size() < 2)
    return usage(fmt::format("Missing archive name for command '{}'.\nUsage: quobra {} [options] <archive.{}>{}",
                             display_text(word), display_text(word), "qob",
                             o.command == CommandCode::Add ? " <files...>" : ""));
  o.archive_path = positional[1];
  if (o.command == CommandCode::Add) {
    std::string_view last = path_last_component(o.archive_path);
    // The search starts at the second character, so a leading dot is no extension: backup becomes
    // backup.qob and .backup becomes .backup.qob, while backup.old stays. Other commands use the
    // path exactly as given.
    if (last.size() < 2 || last.find('.', 1) == std::string_view::npos) o.archive_path += ".qob";
  }
  next_positional = 2;
  bool extracting = o.command == CommandCode::ExtractWithPaths || o.command == CommandCode::ExtractFlat;
  if (auto failed = take_names(extracting)) return *failed;
  if (o.command == CommandCode::Add && o.names.empty())
    return usage("No files specified to add.\nUsage: quobra a [options] <archive.qob> <file|dir|wildcard>...");
  if (o.command == CommandCode::Delete && o.names.empty())
    return usage("Name the files or folders to delete.\nUsage: quobra d <archive.qob> <name|folder|wildcard>...");
  // Judged on the final state, so -v100m followed by -v-, or -sfx followed by -sfx-, passes with
  // any command.
  if (o.command != CommandCode::Add) {
    if (o.legal_statement) return usage("-legal attaches a statement to a new archive: use it with 'a'.");
    if (o.cover_picture) return usage("-cover attaches a picture to a new archive: use it with 'a'.");
    if (has_volumes || o.make_sfx) return usage("-v and -sfx shape a new archive: use them with 'a'.");
  }
  if (o.command == CommandCode::Add && o.destination_dir)
    return usage("A destination directory only makes sense when extracting.");
  return o;
}

std::string version_line() {
  return fmt::format("quobra {} - the .qob archiver. Copyright (c) the Quobra developers.\n", kProgramVersion);
}

}  // namespace quobra
