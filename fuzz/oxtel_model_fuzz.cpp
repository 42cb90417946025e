// Arbitrary listings through the browser model: the tree build, a rebuild
// after a "delete", navigation, every sort in both directions and searches.
// The bytes give the rows (names split at '\n', flags and sizes from a
// small header per row) and the texts searched for.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/model/entry_texts.h"

namespace {

// Each newline ends a row, so a final newline adds no extra row, while an empty line in between
// gives a row with default fields and an empty name. Rows past 4096 are dropped.
quobra::Listing listing_from(std::string_view text) {
  quobra::Listing listing;
  while (!text.empty() && listing.rows.size() < 4096) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    quobra::ListingRow row;
    if (!line.empty()) {
      const auto flags = static_cast<std::uint8_t>(line.front());
      // The first byte of a line serves all three fields and is then cut from the name: 'a' (97)
      // gives a folder of size 48 modified at 97 * 86399 = 8380703, and bytes from 0x80 up give
      // times before zero.
      row.is_folder = flags & 1;
      row.size = flags >> 1;
      row.modified = static_cast<std::int8_t>(flags) * 86399;
      line.remove_prefix(1);
    }
    row.name = std::string(line);
    listing.rows.push_back(std::move(row));
  }
  return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Without a NUL every byte belongs to the rows, and the queries stay empty.
  const auto split = bytes.find('\0');
  const std::string_view rows = bytes.substr(0, split);
  const std::string_view queries = split == std::string_view::npos ? std::string_view() : bytes.substr(split + 1);

  quobra::ArchiveView view = quobra::build_archive_view("fuzz.qob", std::nullopt, listing_from(rows));
  // A parent must have a lower index than its child, so that climbing from any node ends at node
  // 0.
  for (quobra::NodeIndex i = 1; i < view.nodes.size(); ++i) {
    if (view.nodes[i].parent >= i) __builtin_trap();
    (void)quobra::describe_entry_type(view.nodes[i]);
    (void)quobra::format_modified_time(view.nodes[i].modified, -5400);
  }
  if (view.nodes.size() > 1) quobra::enter_folder(view, view.nodes.size() - 1);
  for (int column = 0; column < 4; ++column) {
    quobra::change_sort(view, static_cast<quobra::SortColumn>(column));
    quobra::refresh_search_results(view);
    quobra::move_list_cursor(view, 3, true);
    quobra::change_sort(view, static_cast<quobra::SortColumn>(column));
    quobra::refresh_search_results(view);
  }
  std::size_t start = 0;
  // The bound is inclusive so that empty queries still run one empty search, as does the end after
  // a trailing NUL; "a\0b" searches "a", then "b" from offset 2.
  while (start <= queries.size()) {
    const auto end = queries.find('\0', start);
    view.search_text = std::string(queries.substr(start, end == std::string_view::npos ? end : end - start));
    view.rows_dirty = true;
    quobra::refresh_search_results(view);
    for (quobra::NodeIndex row : view.rows)
      if (row == 0 || row >= view.nodes.size()) __builtin_trap();
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  (void)quobra::collect_entry_names(view, view.rows);
  quobra::go_up(view);
  quobra::go_back(view);
  // A delete that kept every other row.
  quobra::Listing kept = listing_from(rows);
  // Only the names at even indices are emptied; the rows themselves stay, so five rows remain
  // five, with names left at 1 and 3.
  for (std::size_t i = 0; i < kept.rows.size(); i += 2) kept.rows[i].name.clear();
  quobra::rebuild_archive_view(view, std::move(kept));
  quobra::refresh_search_results(view);
  return 0;
}
