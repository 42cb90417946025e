#include "recomp/recomp_verify.h"

#include <algorithm>

#include "recomp/recomp_reader.h"

namespace quobra {

namespace {

class MemoryInput final : public RecompInput {
 public:
  explicit MemoryInput(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  IoResult<std::span<const std::uint8_t>> take(std::size_t n, std::vector<std::uint8_t>&) override {
    if (n > bytes_.size() - position_) return io_fail(IoError::unexpected_eof());
    auto view = bytes_.subspan(position_, n);
    position_ += n;
    return view;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

// Compares what the container produces with the file, so that a rebuild
// that differs anywhere is caught here and not at extraction.
class CompareOutput final : public RecompOutput {
 public:
  explicit CompareOutput(std::span<const std::uint8_t> original) : original_(original) {}
  IoResult<void> put(std::span<const std::uint8_t> bytes) override {
    if (bytes.size() > original_.size() - position_ ||
        !std::equal(bytes.begin(), bytes.end(), original_.begin() + static_cast<std::ptrdiff_t>(position_)))
      return io_fail(IoError::invalid_data("rebuilt bytes differ from the file"));
    position_ += bytes.size();
    return {};
  }

 private:
  std::span<const std::uint8_t> original_;
  std::size_t position_ = 0;
};

}  // namespace

bool verify_recomp_container(std::span<const std::uint8_t> container, std::span<const std::uint8_t> original) {
  MemoryInput input(container);
  CompareOutput output(original);
  // The walk's end check makes sure every byte of the file was produced.
  return walk_recomp_container(input, original.size(), output).has_value();
}

std::optional<RecompBuild> accept_recomp_container(std::optional<RecompBuild> build,
                                                   std::span<const std::uint8_t> original) {
  if (!build || !verify_recomp_container(build->container, original)) return std::nullopt;
  return build;
}

}  // namespace quobra
