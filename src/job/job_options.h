#pragma once
// The record that describes one archive command, filled completely by its
// builder (command line, window job, extractor job) and read-only for the
// executor that runs it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/secret_string.h"

namespace quobra {

enum class PasswordRequestKind : std::uint8_t { None, Ask, Given };

struct PasswordRequest {
  PasswordRequestKind kind = PasswordRequestKind::None;
  SecretString given;  // the text of a Given request
};

enum class LevelMode : std::uint32_t { Store = 0, Zstd = 1, Maximum = 2 };
enum class PathMode : std::uint8_t { FullPaths = 0, NamesOnly = 1, NoBaseFolder = 2 };
enum class FilterMode : std::uint8_t { Trial = 0, Off = 1, Always = 2 };
enum class OverwriteMode : std::uint8_t { Ask = 0, Overwrite = 1, Skip = 2, Rename = 3 };

enum class CommandCode : std::uint8_t {
  Add = 0,
  ExtractWithPaths = 1,
  ExtractFlat = 2,
  List = 3,
  ListVerbose = 4,
  ListBare = 5,
  Test = 6,
  MediaTest = 7,
  Delete = 8,
  Print = 9,
};

struct JobOptions {
  std::optional<std::uint64_t> volume_size;
  std::string archive_path;
  std::vector<std::string> names;
  std::vector<std::string> excludes;
  std::optional<std::string> destination_dir;
  std::optional<std::string> legal_statement;
  std::optional<std::vector<std::uint8_t>> cover_picture;
  PasswordRequest password;
  LevelMode level_mode = LevelMode::Maximum;
  std::int32_t zstd_level = 0;
  std::uint64_t threads = 0;
  bool quiet = false;
  bool accept_legal = false;
  bool make_sfx = false;
  PathMode path_mode = PathMode::FullPaths;
  FilterMode filter_mode = FilterMode::Trial;
  OverwriteMode overwrite_mode = OverwriteMode::Ask;
  CommandCode command = CommandCode::Add;
};

}  // namespace quobra
