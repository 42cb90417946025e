/*
 * Turns skin files on disk into Skin values. load_user_skins_from drives the path: it lists a
 * folder, reads each candidate with a size bound, checks the UTF-8, parses the JSON and finally
 * sorts and thins the result. The parser lays the file's variables over those of the default skin
 * and hands the merged map to build_skin. Reader and parser report failures as text, which the
 * loader drops to go on with the next file. The parser does not check the encoding itself, so its
 * callers run is_valid_utf8 first.
 */
#include "skin/skin_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cerrno>
#include <system_error>

#include "settings/settings_file.h"
#include "skin/builtin_skins.h"
#include "skin/skin_json.h"
#include "util/unicode_trim.h"
#include "util/utf8_check.h"

namespace quobra::skin {
namespace {

// Closes the descriptor on every path out of the reader.
class FileDescriptor {
 public:
  // Takes ownership of the descriptor. A negative value is allowed, so the result of open can be
  // wrapped before it is tested.
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and by then it might belong to another open file.
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Looks only at the text after the last dot and folds ASCII case: "B.JSON" passes and "a.json.txt"
// does not. A name whose only dot comes first, such as ".json", counts as having no extension.
bool has_json_extension(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext == "json";
}

// Removes whole pairs only: "----radius" becomes "radius", while "---x" keeps one dash and becomes
// "-x".
std::string strip_dash_pairs(std::string_view name) {
  while (name.starts_with("--")) name.remove_prefix(2);
  return std::string(name);
}

// The shortest text that reads back as the same number, never with an
// exponent, so 12 stays "12" and 0.5 stays "0.5".
std::string number_text(double value) {
  // Fixed notation of a double can be long: 1e308 alone takes 309 digits.
  char buffer[400];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc{}) return "0";
  return std::string(buffer, end);
}

// A missing member, one of another kind and a blank string all give nullopt, so a caller's
// value_or treats them alike.
std::optional<std::string> trimmed_string_member(const JsonValue& object, std::string_view key) {
  const JsonValue* v = object.find(key);
  if (!v || v->kind != JsonValue::Kind::String) return std::nullopt;
  std::string_view trimmed = trim_unicode_space(v->string);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

}  // namespace

// Opening without blocking and checking the opened descriptor means a FIFO or
// device named x.json is passed over instead of hanging the window, and a file
// swapped in after listing is judged by what was actually opened. A file
// above the limit is refused from its size, never read whole.
std::expected<std::string, std::string> read_skin_file_text(const std::filesystem::path& path) {
  // Reads errno when it is called, so it has to run straight after the failing call. The message
  // is built before the descriptor's destructor runs close, which could change errno.
  auto system_error = [] { return std::generic_category().message(errno); };
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.get() < 0) return std::unexpected(system_error());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(system_error());
  if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));
  const std::string too_large = "the file is larger than 1 MiB";
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > kMaxSkinFileBytes)
    return std::unexpected(too_large);
  std::string text;
  // The limit is tested after every chunk, so the text can pass it by at most one buffer before
  // the file is refused.
  char buffer[16384];
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error());
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // The file may have grown since fstat.
    if (text.size() > kMaxSkinFileBytes) return std::unexpected(too_large);
  }
  return text;
}

// Maps one code point at a time into a new string, because the lower-case form can differ in byte
// length: the three-byte Kelvin sign becomes the one-byte "k".
std::string unicode_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    utf8proc_int32_t c = 0;
    const auto got = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                                      static_cast<utf8proc_ssize_t>(text.size() - pos), &c);
    if (got <= 0) {
      // Stepping over a single malformed byte keeps the loop moving and lets decoding resume at
      // the next byte.
      out.push_back(text[pos++]);
      continue;
    }
    utf8proc_uint8_t encoded[4];
    const auto length = utf8proc_encode_char(utf8proc_tolower(c), encoded);
    out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
    pos += static_cast<std::size_t>(got);
  }
  return out;
}

// Runs of dashes are kept and only the ends are trimmed: "Ocean Deep!" gives "ocean-deep-" and
// then "custom-ocean-deep".
std::string custom_skin_id(std::string_view name) {
  const std::string lower = unicode_lower(name);
  std::string slug;
  std::size_t pos = 0;
  while (pos < lower.size()) {
    const char c = lower[pos];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      slug.push_back(c);
      ++pos;
      continue;
    }
    // One "-" per character, however many bytes it takes.
    utf8proc_int32_t code = 0;
    const auto got = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(lower.data() + pos),
                                      static_cast<utf8proc_ssize_t>(lower.size() - pos), &code);
    pos += got > 0 ? static_cast<std::size_t>(got) : 1;
    slug.push_back('-');
  }
  const std::size_t first = slug.find_first_not_of('-');
  // No ASCII letter or digit was found, so nothing remains after the prefix. Names written wholly
  // in another script share this id.
  if (first == std::string::npos) return "custom-";
  const std::size_t last = slug.find_last_not_of('-');
  return "custom-" + slug.substr(first, last - first + 1);
}

std::expected<Skin, std::string> parse_skin_json(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Reading stops after the root value and pos is not compared with the end, so text behind the
  // closing brace is ignored.
  std::size_t pos = 0;
  auto root = read_json(text, pos);
  if (!root) return std::unexpected(root.error());
  if (root->kind != JsonValue::Kind::Object) return std::unexpected(std::string("a skin is a JSON object"));
  const JsonValue* vars_object = root->find("vars");
  if (!vars_object || vars_object->kind != JsonValue::Kind::Object)
    return std::unexpected(std::string("the skin needs a \"vars\" object"));

  const std::string name = trimmed_string_member(*root, "name").value_or("Custom skin");
  std::string id = trimmed_string_member(*root, "id").value_or(custom_skin_id(name));
  const JsonValue* dark_value = root->find("dark");
  // Only a literal false makes the skin light; a missing member or one of another kind, such as
  // "no", counts as dark.
  const bool dark = !(dark_value && dark_value->kind == JsonValue::Kind::Bool) || dark_value->boolean;

  SkinVars file_vars;
  // Values of other kinds are skipped and leave an earlier entry standing. "--accent" and "accent"
  // share one key after stripping, so the later of them wins.
  for (const JsonMember& member : vars_object->members) {
    if (member.value.kind == JsonValue::Kind::String)
      file_vars[strip_dash_pairs(member.key)] = member.value.string;
    else if (member.value.kind == JsonValue::Kind::Number)
      file_vars[strip_dash_pairs(member.key)] = number_text(member.value.number);
  }

  // A file that sets its own base colour must not keep the default skin's
  // gradient over it.
  SkinVars vars = builtin_skin_vars(default_skin_row());
  if (file_vars.contains("bg")) vars.erase("app-bg");
  if (file_vars.contains("panel")) vars.erase("panel-bg");
  if (file_vars.contains("dialog")) vars.erase("dialog-bg");
  // The overlay comes after the erasures, so a file that sets both "bg" and "app-bg" keeps its own
  // gradient.
  for (auto& [key, value] : file_vars) vars[key] = value;
  return build_skin(std::move(id), name, dark, true, vars);
}

std::optional<std::filesystem::path> user_skins_dir() {
  const auto settings = settings_path();
  // A bare file name has no folder part to put "skins" beside, so it counts as no settings path.
  if (!settings || !settings->has_parent_path()) return std::nullopt;
  return settings->parent_path() / "skins";
}

std::vector<Skin> load_user_skins() {
  const auto folder = user_skins_dir();
  if (!folder) return {};
  return load_user_skins_from(*folder);
}

std::vector<Skin> load_user_skins_from(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return {};
  // Listed in byte order of the names, so which of two same-named skins with
  // one id stays does not depend on the file system.
  std::vector<std::string> names;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    // Names listed before the failure are still loaded.
    if (ec) break;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());

  std::vector<Skin> skins;
  for (const std::string& name : names) {
    if (name == "." || name == ".." || !has_json_extension(name)) continue;
    auto text = read_skin_file_text(folder / name);
    if (!text || !is_valid_utf8(*text)) continue;
    auto skin = parse_skin_json(*text);
    // A file cannot take over the id of a built-in skin.
    if (!skin || is_builtin_skin_id(skin->id)) continue;
    skins.push_back(std::move(*skin));
  }

  // Lower-cased names are computed once, and indices are sorted instead of skins, so keys[i] and
  // skins[i] keep belonging together until the final move.
  std::vector<std::string> keys;
  keys.reserve(skins.size());
  std::vector<std::size_t> order(skins.size());
  for (std::size_t i = 0; i < skins.size(); ++i) {
    keys.push_back(unicode_lower(skins[i].name));
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

  std::vector<Skin> sorted;
  for (std::size_t i : order) {
    // Compares with the last skin kept, not with all earlier ones, so an id can appear twice when
    // another skin stands between.
    if (!sorted.empty() && sorted.back().id == skins[i].id) continue;
    sorted.push_back(std::move(skins[i]));
  }
  return sorted;
}

}  // namespace quobra::skin
