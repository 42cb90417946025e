#include "recomp/recomp_verify.h"

#include <algorithm>

#include "recomp/recomp_reader.h"

namespace quobra {

namespace {

// The container as the pieces it is held in. A take within one piece is a
// view; one across pieces (only segment heads can be) is gathered.
class PiecesInput final : public RecompInput {
 public:
  explicit PiecesInput(std::vector<std::span<const std::uint8_t>> pieces) : pieces_(std::move(pieces)) {}
  IoResult<std::span<const std::uint8_t>> take(std::size_t n, std::vector<std::uint8_t>& storage) override {
    skip_empty();
    if (piece_ < pieces_.size() && n <= pieces_[piece_].size() - offset_) {
      auto view = pieces_[piece_].subspan(offset_, n);
      offset_ += n;
      return view;
    }
    storage.clear();
    while (storage.size() < n) {
      skip_empty();
      if (piece_ == pieces_.size()) return io_fail(IoError::unexpected_eof());
      const std::size_t k = std::min(n - storage.size(), pieces_[piece_].size() - offset_);
      auto part = pieces_[piece_].subspan(offset_, k);
      storage.insert(storage.end(), part.begin(), part.end());
      offset_ += k;
    }
    return std::span<const std::uint8_t>(storage);
  }
  IoResult<std::unique_ptr<HeldBytes>> set_aside(std::uint64_t n) override {
    skip_empty();
    // Plain bytes are a piece of their own when built here; a container
    // given in one piece holds them inside it.
    if (piece_ < pieces_.size() && n <= pieces_[piece_].size() - offset_) {
      auto view = pieces_[piece_].subspan(offset_, static_cast<std::size_t>(n));
      offset_ += static_cast<std::size_t>(n);
      return hold_in_place(view);
    }
    return io_fail(IoError::unexpected_eof());
  }

 private:
  void skip_empty() {
    while (piece_ < pieces_.size() && offset_ == pieces_[piece_].size()) {
      ++piece_;
      offset_ = 0;
    }
  }
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::size_t piece_ = 0;
  std::size_t offset_ = 0;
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

bool verify_pieces(std::vector<std::span<const std::uint8_t>> pieces, std::span<const std::uint8_t> original) {
  PiecesInput input(std::move(pieces));
  CompareOutput output(original);
  // The walk's end check makes sure every byte of the file was produced.
  return walk_recomp_container(input, original.size(), output).has_value();
}

}  // namespace

std::uint64_t RecompBuild::size() const {
  std::uint64_t total = 0;
  for (const Piece& piece : pieces) total += piece.bytes().size();
  return total;
}

std::vector<std::span<const std::uint8_t>> RecompBuild::views() const {
  std::vector<std::span<const std::uint8_t>> out;
  out.reserve(pieces.size());
  for (const Piece& piece : pieces) out.push_back(piece.bytes());
  return out;
}

std::vector<std::uint8_t> RecompBuild::bytes() const {
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(size()));
  for (const Piece& piece : pieces) out.insert(out.end(), piece.bytes().begin(), piece.bytes().end());
  return out;
}

bool verify_recomp_container(std::span<const std::uint8_t> container, std::span<const std::uint8_t> original) {
  return verify_pieces({container}, original);
}

bool verify_recomp_container(const RecompBuild& build, std::span<const std::uint8_t> original) {
  return verify_pieces(build.views(), original);
}

std::optional<RecompBuild> accept_recomp_container(std::optional<RecompBuild> build,
                                                   std::span<const std::uint8_t> original) {
  if (!build || !verify_recomp_container(*build, original)) return std::nullopt;
  return build;
}

}  // namespace quobra
