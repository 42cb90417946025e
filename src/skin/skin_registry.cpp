/*
 * Keeps the list of skins, the current skin and an optional preview behind one reader-writer lock,
 * and caches in snapshot_ the palette of whichever is shown. The operations first run
 * ensure_loaded, which builds the list outside the lock and publishes it once, so they can rely on
 * current_ being set. Changes take the write lock, update the references, refresh the snapshot and
 * then bump the generation; reads copy out under a shared lock. The free functions at the end
 * forward to one registry per process.
 */
#include "skin/skin_registry.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "settings/settings_file.h"
#include "skin/builtin_skins.h"
#include "skin/skin_file.h"
#include "util/utf8_check.h"

namespace quobra::skin {
namespace {

std::string chosen_skin_id() {
  if (const char* env = std::getenv("QUOBRA_GUI_SKIN"); env && is_valid_utf8(env)) return env;
  if (auto stored = settings_get("skin")) return *stored;
  return "felmora";
}

}  // namespace

// An empty loader falls back to load_user_skins. Constructing reads no skins; the first operation
// that needs them does.
SkinRegistry::SkinRegistry(UserSkinLoader load_user)
    : load_user_(load_user ? std::move(load_user) : UserSkinLoader(load_user_skins)) {}

// The caller holds lock_, shared or exclusive; locking here again could deadlock, as shared_mutex
// is not recursive. Null means that no skin has the id.
SkinRef SkinRegistry::find_locked(std::string_view id) const {
  for (const SkinRef& skin : skins_)
    if (skin->id == id) return skin;
  return nullptr;
}

// Needs the write lock and a current_ that is set. Run it after a change of current_ or preview_,
// or current_palette would keep handing out the old colours.
void SkinRegistry::refresh_snapshot_locked() { snapshot_ = (preview_ ? preview_ : current_)->palette; }

void SkinRegistry::ensure_loaded() {
  {
    std::shared_lock read(lock_);
    if (loaded_) return;
  }
  std::vector<SkinRef> skins = build_builtin_skins();
  for (Skin& user : load_user_()) skins.push_back(std::make_shared<const Skin>(std::move(user)));
  const std::string id = chosen_skin_id();
  // front() needs a list that is not empty, so at least one skin must have been built or loaded by
  // now.
  SkinRef current = skins.front();
  for (const SkinRef& skin : skins)
    if (skin->id == id) {
      current = skin;
      break;
    }

  std::unique_lock write(lock_);
  if (loaded_) return;  // another thread won; its list stays
  skins_ = std::move(skins);
  current_ = std::move(current);
  preview_.reset();
  refresh_snapshot_locked();
  // Set under the write lock together with the list, so a reader that sees it true sees the whole
  // state. The generation is not bumped, because no palette was handed out before this.
  loaded_ = true;
}

SkinRef SkinRegistry::current_skin() {
  ensure_loaded();
  std::shared_lock read(lock_);
  return current_;
}

SkinRef SkinRegistry::shown_skin() {
  ensure_loaded();
  std::shared_lock read(lock_);
  return preview_ ? preview_ : current_;
}

Palette SkinRegistry::current_palette() {
  ensure_loaded();
  std::shared_lock read(lock_);
  return snapshot_;
}

std::vector<SkinRef> SkinRegistry::skin_list() {
  ensure_loaded();
  std::shared_lock read(lock_);
  return skins_;
}

void SkinRegistry::apply_skin(std::string_view id) {
  ensure_loaded();
  std::string stored;
  {
    std::unique_lock write(lock_);
    if (SkinRef skin = find_locked(id)) current_ = std::move(skin);
    preview_.reset();
    refresh_snapshot_locked();
    bump();
    // Copied while locked, because the settings file is written after the lock is released, when
    // another thread may already have changed current_.
    stored = current_->id;
  }
  settings_set("skin", stored);
}

void SkinRegistry::preview_skin(std::optional<std::string_view> id) {
  ensure_loaded();
  // Comparing under the write lock keeps two previews racing from both
  // counting the same change.
  std::unique_lock write(lock_);
  if (!preview_ && !id) return;
  if (preview_ && id && preview_->id == *id) return;
  preview_ = id ? find_locked(*id) : nullptr;
  refresh_snapshot_locked();
  bump();
}

void SkinRegistry::forget_skin(std::string_view id) {
  ensure_loaded();
  std::unique_lock write(lock_);
  // current_ holds its own reference, so a forgotten current skin lives on and keeps painting.
  std::erase_if(skins_, [&](const SkinRef& skin) { return skin->id == id; });
  if (preview_ && preview_->id == id) preview_.reset();
  refresh_snapshot_locked();
  bump();
}

void SkinRegistry::install_skin(Skin skin) {
  ensure_loaded();
  auto fresh = std::make_shared<const Skin>(std::move(skin));
  std::unique_lock write(lock_);
  // The erase reads fresh->id, so it must run before the move below. current_ and preview_ keep
  // pointing to a replaced skin until another one is chosen.
  std::erase_if(skins_, [&](const SkinRef& s) { return s->id == fresh->id; });
  skins_.push_back(std::move(fresh));
  refresh_snapshot_locked();
  bump();
}

void SkinRegistry::follow_skin_setting(std::string_view id) {
  ensure_loaded();
  bool known;
  {
    std::shared_lock read(lock_);
    known = find_locked(id) != nullptr;
  }
  // Only a change counts: an id that is still unknown after the folder was
  // read again leaves the generation alone, so a setting naming a deleted
  // skin does not restyle the window at every read.
  if (!known) {
    std::vector<Skin> loaded = load_user_();
    std::unique_lock write(lock_);
    bool added = false;
    // find_locked also sees the skins pushed by this loop, so of two loaded skins with the same
    // new id only the first is added. A skin that is already known is not replaced by what its
    // file says now.
    for (Skin& skin : loaded)
      if (!find_locked(skin.id)) {
        skins_.push_back(std::make_shared<const Skin>(std::move(skin)));
        added = true;
      }
    if (added) {
      refresh_snapshot_locked();
      bump();
    }
  }
  // The lock was released since the first look and the list may have changed, so the id is looked
  // up again.
  std::unique_lock write(lock_);
  SkinRef skin = find_locked(id);
  // Compares references, not ids: a skin reinstalled under the current id counts as a change.
  // Together with a skin added above, one call can bump twice.
  if (!skin || skin == current_) return;
  current_ = std::move(skin);
  refresh_snapshot_locked();
  bump();
}

SkinRegistry& process_skin_registry() {
  // Built on the first call; C++ makes concurrent first callers wait for that one construction.
  static SkinRegistry registry;
  return registry;
}

void ensure_skins_loaded() { process_skin_registry().ensure_loaded(); }
SkinRef current_skin() { return process_skin_registry().current_skin(); }
SkinRef shown_skin() { return process_skin_registry().shown_skin(); }
Palette current_palette() { return process_skin_registry().current_palette(); }
std::vector<SkinRef> skin_list() { return process_skin_registry().skin_list(); }
void apply_skin(std::string_view id) { process_skin_registry().apply_skin(id); }
void preview_skin(std::optional<std::string_view> id) { process_skin_registry().preview_skin(id); }
void forget_skin(std::string_view id) { process_skin_registry().forget_skin(id); }
void install_skin(Skin skin) { process_skin_registry().install_skin(std::move(skin)); }
void follow_skin_setting(std::string_view id) { process_skin_registry().follow_skin_setting(id); }
// Reads the counter without loading the skins; it is 1 until the first change.
std::uint64_t skin_generation() { return process_skin_registry().generation(); }

}  // namespace quobra::skin
