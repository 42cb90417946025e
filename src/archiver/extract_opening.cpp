#include "archiver/extract_opening.h"

#include <sys/stat.h>

#include "launch/proposed_destination.h"
#include "legal/legal_statement.h"
#include "qob_archive/archive_reader.h"
#include "split/sfx_format.h"
#include "split/volume_reader.h"

namespace quobra {

namespace {

constexpr std::uint32_t kVolumeLimit = 90'000;  // volumes 2 to 89,999 are looked for

// Opening steps that only look: the statement is noted, never accepted or
// asked about, and the opening stops where a password would be needed, so
// nothing is decrypted and nobody is asked anything.
class LookingSteps final : public OpeningSteps {
 public:
  std::expected<void, CommandError> accept_statement(const JobOptions&, std::string_view statement) override {
    statement_ = std::string(statement);
    return {};
  }
  std::expected<Decryption, CommandError> start_decryption(const JobOptions&, ByteReader&,
                                                           std::span<const std::uint8_t>,
                                                           std::span<const std::uint8_t>) override {
    encrypted_ = true;
    return std::unexpected(CommandError{CommandErrorKind::Password, "stopped before the password"});
  }

  std::optional<std::string> statement_;
  bool encrypted_ = false;
};

}  // namespace

ExtractDialogState open_extract_dialog(const std::string& path) {
  ExtractDialogState state;
  state.archive_path = path;

  if (auto trailer = probe_sfx_trailer(path)) {
    state.total_size = trailer->archive_length;
  } else {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) state.total_size = static_cast<std::uint64_t>(st.st_size);
  }
  for (std::uint32_t n = 2; n < kVolumeLimit; ++n) {
    VolumeProbe volume = probe_volume(path, n);
    if (!volume.exists || volume.size == 0) break;
    state.total_size += volume.size;
    ++state.volume_count;
  }

  JobOptions options;
  options.archive_path = path;
  options.quiet = true;
  LookingSteps steps;
  auto opened = open_archive_with(options, steps);
  state.encrypted = steps.encrypted_ || (opened && (*opened)->encrypted);
  // A damaged or foreign file tells nothing; its statement, if noted before
  // the failure, was read whole and stands.
  state.legal_statement = std::move(steps.statement_);
  state.approved = !state.legal_statement || is_legal_statement_accepted(path, *state.legal_statement);
  state.destination = proposed_extract_folder(path);
  return state;
}

}  // namespace quobra
