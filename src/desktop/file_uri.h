#pragma once
// The local path a "file://" URI names. Choosers answer with URIs whose path
// is percent-encoded bytes; a path is bytes too, so decoding gives exactly
// the name on disk, UTF-8 or not.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace quobra {

// The path of a "file:" URI with an empty or "localhost" host, its percent
// escapes decoded and nothing else changed. Refused, with a finished text
// that shows the URI safely: another scheme or host, a malformed escape, an
// escaped NUL, a query or fragment, or no path at all. Pure.
std::expected<std::filesystem::path, std::string> path_from_file_uri(std::string_view uri);

}  // namespace quobra
