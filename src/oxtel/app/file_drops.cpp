#include "oxtel/app/file_drops.h"

#include <algorithm>
#include <variant>

#include "i18n/translate.h"
#include "oxtel/state/archive_probe.h"
#include "split/set_placement.h"
#include "util/path_parts.h"

namespace quobra {

namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool takes_drops(const ExtractorApp& app) {
  return !app.sfx && !app.job &&
         (std::holds_alternative<NoModal>(app.modal) || std::holds_alternative<MessageModal>(app.modal));
}

}  // namespace

bool has_qob_extension(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const std::string_view name = path_last_component(path);
  if (name == "..") return false;
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_iequal(name.substr(dot + 1), "qob");
}

void follow_file_hover(ExtractorApp& app, AppHost& host, bool hovering_now) {
  if (hovering_now && !app.files_hovering) host.play_sound(UiSound::Hover);
  app.files_hovering = hovering_now;
}

void take_dropped_files(ExtractorApp& app, AppHost& host, const std::vector<std::string>& dropped) {
  if (dropped.empty() || !takes_drops(app)) return;
  const auto qob = std::ranges::find_if(dropped, [](const std::string& p) { return has_qob_extension(p); });
  if (qob != dropped.end()) {
    app.modal = NoModal{};
    open_file_in_window(app, host, *qob, std::nullopt);
    return;
  }
  // An archive opens; a file the program recognises (a format it only
  // names, a sound bank) says what it is, as when it is opened otherwise.
  // A killed placement of its name is put right before the look, as the
  // opening does.
  settle_before_looking(dropped.front());
  if (!std::holds_alternative<ProbeUnreadable>(probe_archive_file(dropped.front()))) {
    app.modal = NoModal{};
    open_file_in_window(app, host, dropped.front(), std::nullopt);
    return;
  }
  show_message_dialog(app, tr("This is not an archive Oxtel can open"),
                      tr("Oxtel opens .qob, ZIP, TAR, TAR.GZ and GZIP archives. To create a .qob, drop your files on Quobra."));
}

}  // namespace quobra
