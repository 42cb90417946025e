#pragma once
// Where an entry's file may be written: below the destination, through no
// symbolic link, and under a free name when the policy asks for one.

#include <expected>
#include <string>
#include <vector>

namespace quobra {

// Refuses "'{}' is a symbolic link" when any component below base (the last
// one included) exists as a symbolic link. Missing components pass.
std::expected<void, std::string> check_no_symlink_in_path(const std::string& base,
                                                          const std::vector<std::string>& components);

std::string join_path_components(const std::string& base, const std::vector<std::string>& components);

// The first free "stem (N).ext" beside path, N from 1 to 9,999; the path
// itself when all are taken.
std::string make_unique_path(const std::string& path);

}  // namespace quobra
