#pragma once
// The one place of a process that knows every skin, the current one and the
// one being previewed from the skin dialog. It loads lazily on first use (the
// built-in skins, then the user skins of the skins folder) and hands out
// shared references to immutable skins and copies of the shown palette, so
// nothing it returns is invalidated later. Every change of the palette that
// painters see adds 1 to the generation counter, which caches compare.
//
// Any thread may call every operation; one reader-writer lock guards the
// state and is held only for short copies and updates, never while skins are
// built, files are read or the settings file is written.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "skin/palette.h"
#include "skin/skin.h"

namespace quobra::skin {

class SkinRegistry {
 public:
  using UserSkinLoader = std::function<std::vector<Skin>()>;

  // The loader is called without the lock, at load time and by
  // follow_skin_setting; by default it reads the user skins folder.
  explicit SkinRegistry(UserSkinLoader load_user = {});
  SkinRegistry(const SkinRegistry&) = delete;
  SkinRegistry& operator=(const SkinRegistry&) = delete;

  // Loads the list once; the current skin comes from QUOBRA_GUI_SKIN (when
  // set and UTF-8, even empty), else the "skin" setting, else "felmora",
  // and is the first skin when no skin has that id.
  void ensure_loaded();

  SkinRef current_skin();
  // The preview skin while one is set, else the current one.
  SkinRef shown_skin();
  // The palette of shown_skin(): what every painter uses.
  Palette current_palette();
  std::vector<SkinRef> skin_list();

  // Makes the skin current (an unknown id keeps the current one), clears the
  // preview and stores the current id in the "skin" setting.
  void apply_skin(std::string_view id);
  // Previews the skin with this id; no id, or an unknown one, clears it.
  void preview_skin(std::optional<std::string_view> id);
  // Removes every skin with this id; the current skin stays current.
  void forget_skin(std::string_view id);
  // Appends a freshly built user skin in place of all skins with its id.
  void install_skin(Skin skin);
  // Follows a skin chosen by the other program, reading new user skins when
  // the id is not known yet. The setting is not written back; the generation
  // moves only when the current skin or the list changed.
  void follow_skin_setting(std::string_view id);

  std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  SkinRef find_locked(std::string_view id) const;
  void refresh_snapshot_locked();
  void bump() { generation_.fetch_add(1, std::memory_order_acq_rel); }

  UserSkinLoader load_user_;
  mutable std::shared_mutex lock_;
  bool loaded_ = false;
  std::vector<SkinRef> skins_;
  SkinRef current_;
  SkinRef preview_;
  Palette snapshot_;
  std::atomic<std::uint64_t> generation_{1};
};

// The process-wide registry both windows use, and shorthands for it.
SkinRegistry& process_skin_registry();

void ensure_skins_loaded();
SkinRef current_skin();
SkinRef shown_skin();
Palette current_palette();
std::vector<SkinRef> skin_list();
void apply_skin(std::string_view id);
void preview_skin(std::optional<std::string_view> id);
void forget_skin(std::string_view id);
void install_skin(Skin skin);
void follow_skin_setting(std::string_view id);
std::uint64_t skin_generation();

}  // namespace quobra::skin
