// Test-build tool: lists an archive as the browser does and prints its folder
// tree, the rows of the root folder (or of a search), the METHOD line and,
// when asked, the size of an entry's preview.
//   oxtel-probe <archive> [--search TEXT] [--preview NAME]

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "oxtel/model/archive_view.h"
#include "oxtel/model/entry_order.h"
#include "oxtel/model/entry_preview.h"
#include "oxtel/model/entry_texts.h"
#include "oxtel/model/listing.h"
#include "util/display_text.h"
#include "util/progress_state.h"

namespace quobra {
namespace {

// Walks the tree depth-first with its own stack, so deep nesting cannot exhaust the call stack.
// Node 0 is the root and gets the summary line instead of a name.
void print_tree(const ArchiveView& view) {
  std::vector<NodeIndex> stack{0};
  while (!stack.empty()) {
    const NodeIndex at = stack.back();
    stack.pop_back();
    const TreeNode& node = view.nodes[at];
    // Two spaces per level: a node at depth 3 is indented by six.
    const std::string indent(2u * node.depth, ' ');
    if (at == 0)
      fmt::print("[{}] {} files, {} folders, {} bytes\n", display_text(view.archive_path), node.files,
                 node.folders, node.size);
    else
      fmt::print("{}{}{}\n", indent, display_text(node.name), node.is_folder ? "/" : "");
    // Pushed in reverse because the stack pops the last one first: for children A and B, A and its
    // whole subtree are printed before B.
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back(*it);
  }
}

// Returns 2 without an archive argument, 1 when listing fails, and otherwise 0, even if the
// preview could not be read.
int probe(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: oxtel-probe <archive> [--search TEXT] [--preview NAME]\n", stderr);
    return 2;
  }
  std::string search, preview;
  bool want_preview = false;
  // Options are taken in pairs, so a last option without a value is ignored, and an unknown one is
  // skipped together with its value.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--search") search = argv[i + 1];
    else if (option == "--preview") {
      preview = argv[i + 1];
      // Kept apart from the name, so that an empty NAME still counts as a request.
      want_preview = true;
    }
  }
  const char* password = std::getenv("QUOBRA_GUI_PASSWORD");
  std::optional<SecretString> secret;
  // An unset variable leaves the secret absent, while one set to an empty string still makes a
  // secret.
  if (password) secret.emplace(std::string_view(password));
  auto listing = list_for_browser(argv[1], secret);
  if (!listing) {
    fmt::print(stderr, "ERROR: {}\n", listing.error().message);
    return 1;
  }
  // The view gets a clone because the original secret is moved into the preview request further
  // down.
  std::optional<SecretString> kept;
  if (secret) kept = secret->clone();
  ArchiveView view = build_archive_view(argv[1], std::move(kept), std::move(*listing));
  print_tree(view);
  // Must be set before the refresh, which is given nothing but the view.
  view.search_text = search;
  refresh_search_results(view);
  fmt::print("\nROWS{}\n", search.empty() ? "" : fmt::format(" matching \"{}\"", search));
  for (NodeIndex row : view.rows) {
    const TreeNode& node = view.nodes[row];
    fmt::print("  {:<40} {:>12}  {:<14} {}\n", display_text(node.path), node.size, describe_entry_type(node),
               format_modified_time(node.modified, view.time_shift));
  }
  const std::string method = describe_method(view.listing);
  fmt::print("\nMETHOD {}\n", view.listing.encrypted ? fmt::format("{}  ·  XChaCha20", method) : method);
  for (const std::string& line : view.listing.method_lines) fmt::print("  block: {}\n", line);
  if (want_preview) {
    // Stays 0 if no file row has this name; with duplicate names the last row wins.
    std::uint64_t size = 0;
    for (const ListingRow& row : view.listing.rows)
      if (row.name == preview && !row.is_folder) size = row.size;
    JobMsg msg = read_entry_preview({view.archive_path, preview, std::move(secret), size});
    if (const auto* loaded = std::get_if<PreviewLoadedMsg>(&msg))
      fmt::print("\nPREVIEW {}: {} bytes of {}{}\n", display_text(preview), loaded->data.size(), loaded->size,
                 loaded->truncated ? " (truncated)" : "");
    else
      fmt::print("\nPREVIEW {}: Cannot read this file: {}\n", display_text(preview),
                 std::get<FailedMsg>(msg).error.message);
  }
  return 0;
}

}  // namespace
}  // namespace quobra

int main(int argc, char** argv) { return quobra::probe(argc, argv); }
