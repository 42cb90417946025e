/*
 * Turns the state of the view into the text and buttons of the pane, without painting and without
 * changing the view. Two or more selected entries give a summary; otherwise one node is described,
 * either the selected entry or, with no selection, the current folder, and node 0 stands for the
 * archive. The buttons carry ready-built actions, so nothing is carried out here. Two small layout
 * functions at the end decide how many of the rows fit above the pane's bottom.
 */
#include "oxtel/browser/details_pane.h"

#include <fmt/format.h>

#include "i18n/translate.h"
#include "oxtel/browser/browser_layout.h"
#include "oxtel/model/entry_texts.h"
#include "oxtel/state/extractor_app.h"
#include "util/display_text.h"
#include "window_kit/label_layout.h"
#include "window_kit/window_utilities.h"

namespace quobra {

// The result greys out the Delete buttons for other formats; they are still listed.
bool archive_allows_deleting(const ArchiveView& view) { return view.listing.format_name.empty(); }

namespace {

void several(const ArchiveView& view, std::vector<NodeIndex> nodes, bool idle, bool deletable, DetailsContent& out) {
  out.subject = DetailsSubject::Several;
  std::uint64_t files = 0, bytes = 0;
  for (NodeIndex node : nodes) {
    files += view.nodes[node].files;
    bytes += view.nodes[node].size;
  }
  out.title = tr("{} items selected", nodes.size());
  out.rows = {{tr("FILES"), std::to_string(files)}, {tr("SIZE"), format_size_short(bytes)}};
  out.buttons.push_back({"d-extract-n", tr("Extract {}", nodes.size()), IconKind::Extract, true, idle,
                         DetailCell::FullUpper, ExtractDialogAction{nodes}});
  out.buttons.push_back({"d-delete-n", tr("Delete"), IconKind::Delete, false, idle && deletable,
                         DetailCell::FullLower, DeleteConfirmAction{nodes}});
  // The move comes last because both actions above copy the list and the labels read its size;
  // moving earlier would leave them without entries.
  out.nodes = std::move(nodes);
}

// Pads with zeros to eight upper-case digits, so 0x1A2B becomes "00001A2B".
std::string crc_text(std::uint32_t crc) { return fmt::format("{:08X}", crc); }

}  // namespace

DetailsContent details_content(const ArchiveView& view, bool busy) {
  DetailsContent out;
  const bool idle = !busy;
  const bool deletable = archive_allows_deleting(view);
  std::vector<NodeIndex> selected = collect_selected_nodes(view);
  if (selected.size() >= 2) {
    several(view, std::move(selected), idle, deletable, out);
    return out;
  }
  // This index is used unchecked, so view.current must be a valid node whenever fewer than two
  // entries are selected.
  const NodeIndex n = selected.empty() ? view.current : selected.front();
  const TreeNode& node = view.nodes[n];
  out.node = n;
  const bool archive = n == 0;
  // Node 0 is tested first, so the root is reported as the archive and not as a plain folder.
  out.subject = archive ? DetailsSubject::Archive : node.is_folder ? DetailsSubject::Folder : DetailsSubject::File;
  out.title = archive ? archive_title(view.archive_path) : terminal_safe_text(node.name);
  out.kind_line = archive ? tr("Quobra archive") : describe_entry_type(node);

  auto& rows = out.rows;
  if (node.is_folder) {
    rows.push_back({tr("CONTAINS"), fmt::format("{}, {}", format_file_count(node.files), format_folder_count(node.folders))});
    rows.push_back({tr("SIZE"), format_size_short(node.size)});
  } else {
    rows.push_back({tr("SIZE"), fmt::format("{}  ({} B)", format_size_short(node.size), node.size)});
  }
  // Zero or a negative time counts as unknown and leaves the row out.
  if (node.modified >= 1) rows.push_back({tr("MODIFIED"), format_modified_time(node.modified, view.time_shift)});
  // This caption has no translation: it reads the same in every language.
  if (!archive) rows.push_back({"FOLDER()", content_label(terminal_safe_text(entry_location(node)))});
  // A node can lack a listing row, and the index is checked against the listing before use, so
  // checksum, method and attributes are dropped instead of read out of range.
  if (node.row && *node.row < view.listing.rows.size() && !view.listing.rows[*node.row].is_folder) {
    const ListingRow& row = view.listing.rows[*node.row];
    rows.push_back({"CRC32", crc_text(row.crc)});
    const std::string method = describe_method(view.listing);
    // A row method "A" in an archive described as "B" gives "A + B"; an empty row method gives
    // just "B".
    rows.push_back({tr("STORED WITH"),
                    row.method.empty() ? method : fmt::format("{} + {}", terminal_safe_text(row.method), method)});
    // Octal 0200 is the owner's write bit: mode 0644 shows Normal, 0444 shows Read-only.
    rows.push_back({tr("ATTRIBUTES"), (row.mode & 0200) ? tr("Normal") : tr("Read-only")});
  }
  // Returning here leaves the archive without buttons, which detail_rows_limit expects its caller
  // to report as has_buttons = false.
  if (archive) {
    rows.push_back({tr("ARCHIVE SIZE"), format_size_short(view.listing.archive_size)});
    rows.push_back({tr("METHOD"), describe_method(view.listing)});
    // The names of the algorithms are not translated.
    rows.push_back({tr("ENCRYPTION"), view.listing.encrypted ? "Argon2id + XChaCha20-Poly1305" : tr("None")});
    return out;
  }

  if (node.is_folder) {
    out.buttons.push_back({"d-enter", tr("Open folder"), IconKind::FolderFilled, false, idle, DetailCell::FirstRow,
                           OpenFolderAction{n}});
  } else {
    out.buttons.push_back({"d-view", tr("View"), IconKind::View, false, idle, DetailCell::FirstLeft, ViewAction{n}});
    out.buttons.push_back(
        {"d-open", tr("Open"), IconKind::OpenExternal, false, idle, DetailCell::FirstRight, OpenAction{n}});
  }
  out.buttons.push_back({"d-extract", tr("Extract\xE2\x80\xA6"), IconKind::Extract, true, idle,
                         DetailCell::SecondLeft, ExtractDialogAction{std::vector<NodeIndex>{n}}});
  out.buttons.push_back({"d-delete", tr("Delete"), IconKind::Delete, false, idle && deletable,
                         DetailCell::SecondRight, DeleteConfirmAction{{n}}});
  return out;
}

// With first_top 100, three heights of 16 and limit 150, the tops are 100, 142 and 184, so two
// rows are drawn. A row starting exactly at the limit still counts.
std::size_t detail_rows_drawn(float first_top, const std::vector<float>& value_heights, float limit) {
  float y = first_top;
  std::size_t drawn = 0;
  for (float height : value_heights) {
    if (y > limit) break;
    y += 16 + height + 10;
    ++drawn;
  }
  return drawn;
}

// For a pane ending at 600 the limit is 470 with buttons and 542 without; a row starting at 542
// takes 42 and ends at 584, 16 above the bottom.
float detail_rows_limit(float pane_bottom, bool has_buttons) {
  return has_buttons ? pane_bottom - 130 : pane_bottom - 16 - (16 + 16 + 10);
}

}  // namespace quobra
