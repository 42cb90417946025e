#pragma once
// The text/uri-list a drag source hands over: one URI a line (CR LF, or a
// bare LF from careless sources), lines starting with '#' are comments. Only
// local files count: "file:" URIs with an empty host or "localhost" (or the
// host name given), percent escapes decoded. A URI whose path decodes to a
// NUL byte, is not absolute, or names another host is left out.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quobra::toolkit {

// No list yields more paths than this; the rest are left out.
inline constexpr std::size_t kMaxUriListPaths = 65536;

std::vector<std::string> parse_file_uri_list(std::string_view list, std::string_view local_host = {});
// The "file://" URI of an absolute path, bytes outside the unreserved set escaped.
std::string file_uri_for_path(std::string_view path);

}  // namespace quobra::toolkit
