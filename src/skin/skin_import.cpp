/*
 * Adds a skin file to the user's skins folder and deletes skins from it by id. Import reads and
 * parses through the same functions as the loader, then stores the original text through a
 * temporary file and a rename. Removal parses each entry again, because the id inside a file
 * decides and not its name.
 */
#include "skin/skin_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fmt/format.h>
#include <system_error>

#include "skin/builtin_skins.h"
#include "skin/skin_file.h"
#include "util/file_io.h"
#include "util/owned_temporaries.h"
#include "util/utf8_check.h"

namespace quobra::skin {
namespace {

// Takes the error number as an argument, so errno is read at the call, before any cleanup can
// change it.
std::string system_error_text(int error) { return std::generic_category().message(error); }

// Writes the bytes into a new file beside the target and renames it over the
// target, so a failed write leaves the old file (or none), never half a skin.
std::expected<void, std::string> write_whole_file(const std::filesystem::path& target, std::string_view text) {
  // A fresh temporary of our own: a file at a predictable name beside the
  // target is never truncated or moved over it.
  auto made = create_owned_temporary(target.string());
  if (!made) return std::unexpected(made.error().message());
  const std::string temporary = std::move(made->path);
  FileHandle file = std::move(made->file);
  // The message arrives ready made, so closing and unlinking here cannot disturb it. Each failure
  // after the temporary exists has to leave through this lambda, or the temporary would stay in
  // the folder.
  auto fail = [&](std::string message) -> std::expected<void, std::string> {
    file.reset();
    ::unlink(temporary.c_str());
    return std::unexpected(std::move(message));
  };
  if (auto put = FdWriter(file.get()).write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
      !put)
    return fail(put.error().message());
  // The contents must reach the disk before the rename; otherwise a crash could leave the final
  // name on an incomplete file.
  if (::fsync(file.get()) != 0) return fail(system_error_text(errno));
  // The handle gives up the descriptor first, so the reset in fail does not close it a second
  // time.
  if (::close(file.release()) != 0) return fail(system_error_text(errno));
  if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(system_error_text(errno));
  return {};
}

}  // namespace

// Dots and slashes become dashes too, so the result is a single path component: "../../etc" gives
// "------etc.skin.json".
std::string skin_file_name(std::string_view id) {
  std::string name;
  name.reserve(id.size() + 10);
  for (std::size_t i = 0; i < id.size(); ++i) {
    const auto c = static_cast<unsigned char>(id[i]);
    if (c < 0x80) {
      const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
      name.push_back(kept ? static_cast<char>(c) : '-');
      continue;
    }
    // One "-" for the whole character, however many bytes it has.
    name.push_back('-');
    while (i + 1 < id.size() && (static_cast<unsigned char>(id[i + 1]) & 0xC0) == 0x80) ++i;
  }
  return name + ".skin.json";
}

std::expected<Skin, std::string> import_skin_file(const std::filesystem::path& file,
                                                  const std::optional<std::filesystem::path>& skins_dir) {
  // Every check on the text and id comes before the folder is created, so a refused file leaves
  // the disk untouched.
  auto text = read_skin_file_text(file);
  if (!text) return std::unexpected(text.error());
  if (!is_valid_utf8(*text)) return std::unexpected(std::string("the file is not UTF-8 text"));
  auto skin = parse_skin_json(*text);
  if (!skin) return std::unexpected(skin.error());
  if (is_builtin_skin_id(skin->id)) return std::unexpected(fmt::format("\"{}\" is the name of a built-in skin", skin->id));
  if (!skins_dir) return std::unexpected(std::string("no settings folder"));
  std::error_code ec;
  std::filesystem::create_directories(*skins_dir, ec);
  if (ec) return std::unexpected(ec.message());
  if (auto written = write_whole_file(*skins_dir / skin_file_name(skin->id), *text); !written)
    return std::unexpected(written.error());
  return skin;
}

void remove_user_skin_files(const std::filesystem::path& skins_dir, std::string_view id) {
  if (is_builtin_skin_id(id)) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(skins_dir, ec);
  if (ec) return;
  // Paths are collected first and deleted afterwards, so the folder does not change while it is
  // being iterated.
  std::vector<std::filesystem::path> doomed;
  for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    auto text = read_skin_file_text(it->path());
    if (!text || !is_valid_utf8(*text)) continue;
    auto skin = parse_skin_json(*text);
    if (skin && skin->id == id) doomed.push_back(it->path());
  }
  // The error code is overwritten on each round and not looked at, so one failed deletion does not
  // stop the others.
  for (const auto& path : doomed) std::filesystem::remove(path, ec);
}

}  // namespace quobra::skin
