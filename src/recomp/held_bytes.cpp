/*
 * Sets bytes aside for one later pass of reads in order, behind one interface with three stores:
 * the caller's own span, a vector, or a temporary file. hold_bytes asks the lease for n bytes
 * first; if they are granted it gathers head and then the pieces from more in a vector, and on any
 * other answer it sends the same bytes to a file. Reading consumes, and nothing here rewinds a
 * store once it is handed out.
 */
#include "recomp/held_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "util/file_io.h"
#include "util/user_folders.h"

namespace quobra {

namespace {

constexpr std::size_t kPiece = 1 << 20;

class InPlace final : public HeldBytes {
 public:
  explicit InPlace(std::span<const std::uint8_t> bytes) : rest_(bytes) {}
  IoResult<void> read(std::span<std::uint8_t> into) override {
    // A request past the end takes nothing, so what was left can still be read with a smaller
    // span.
    if (into.size() > rest_.size()) return io_fail(IoError::unexpected_eof());
    std::copy_n(rest_.begin(), into.size(), into.begin());
    rest_ = rest_.subspan(into.size());
    return {};
  }

 private:
  std::span<const std::uint8_t> rest_;
};

// Gives its charge back when dropped.
class InMemory final : public HeldBytes {
 public:
  InMemory(std::vector<std::uint8_t> bytes, RecompBudget::Lease& lease, std::uint64_t charge)
      : bytes_(std::move(bytes)), view_(bytes_), lease_(lease), charge_(charge) {}
  ~InMemory() override {
    // The memory goes before the charge, or the budget could admit another holder while these
    // bytes are still allocated. The min keeps the subtraction from wrapping if the lease has
    // meanwhile dropped below charge_.
    std::vector<std::uint8_t>().swap(bytes_);
    lease_.resize(lease_.bytes() - std::min(charge_, lease_.bytes()));
  }
  IoResult<void> read(std::span<std::uint8_t> into) override { return view_.read(into); }

 private:
  std::vector<std::uint8_t> bytes_;
  // Declared after bytes_, because its span is taken from the vector once that has been moved into
  // place.
  InPlace view_;
  // A reference that the destructor still uses, so the lease must outlive this object.
  RecompBudget::Lease& lease_;
  std::uint64_t charge_;
};

class InFile final : public HeldBytes {
 public:
  explicit InFile(FileHandle file) : file_(std::move(file)), reader_(file_.get()) {}
  IoResult<void> read(std::span<std::uint8_t> into) override { return reader_.read_exact(into); }

 private:
  FileHandle file_;
  FdReader reader_;
};

// A file with no name: nothing is left behind however the process ends.
IoResult<FileHandle> unnamed_temporary_file() {
  const std::string folder = temporary_folder();
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return FileHandle(fd);
  // Reached when O_TMPFILE fails, for instance on a file system without it. mkostemp writes the
  // real name over the X's; after the unlink the open descriptor alone keeps the file alive.
  std::string name = folder + "/.quobra-plain-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return io_fail(IoError::from_errno(errno));
  ::unlink(name.c_str());
  return FileHandle(fd);
}

IoResult<std::unique_ptr<HeldBytes>> hold_in_file(std::span<const std::uint8_t> head, const ExactReader& more,
                                                  std::uint64_t n) {
  auto file = unnamed_temporary_file();
  if (!file) return io_fail(file.error());
  FdWriter writer(file->get());
  if (auto put = writer.write_all(head); !put) return io_fail(put.error());
  std::vector<std::uint8_t> piece;
  // Needs head to be no longer than n. With an empty head and n of 2.5 MiB, the pieces are 1 MiB,
  // 1 MiB and 512 KiB.
  for (std::uint64_t left = n - head.size(); left > 0;) {
    piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece)));
    if (auto got = more(piece); !got) return io_fail(got.error());
    if (auto put = writer.write_all(piece); !put) return io_fail(put.error());
    left -= piece.size();
  }
  // Writing left the shared file offset at the end, and the reader starts from that offset.
  if (::lseek(file->get(), 0, SEEK_SET) != 0) return io_fail(IoError::from_errno(errno));
  return std::make_unique<InFile>(std::move(*file));
}

}  // namespace

std::unique_ptr<HeldBytes> hold_in_place(std::span<const std::uint8_t> bytes) {
  return std::make_unique<InPlace>(bytes);
}

IoResult<std::unique_ptr<HeldBytes>> hold_bytes(std::span<const std::uint8_t> head, const ExactReader& more,
                                                std::uint64_t n, RecompBudget::Lease& lease) {
  // Yield is treated like TooLarge: the file needs no room in the budget, so no work has to be
  // dropped and redone.
  if (lease.resize(lease.bytes() + n) != RecompBudget::Growth::Granted) return hold_in_file(head, more, n);
  auto give_back = [&] { lease.resize(lease.bytes() - n); };
  std::vector<std::uint8_t> bytes;
  // Room for all of it, which costs memory only where bytes arrive.
  bytes.reserve(static_cast<std::size_t>(n));
  bytes.assign(head.begin(), head.end());
  while (bytes.size() < n) {
    const std::size_t old = bytes.size();
    bytes.resize(old + static_cast<std::size_t>(std::min<std::uint64_t>(n - old, kPiece)));
    if (auto got = more(std::span(bytes).subspan(old)); !got) {
      std::vector<std::uint8_t>().swap(bytes);
      give_back();
      return io_fail(got.error());
    }
  }
  // From here the charge of n belongs to the result, whose destructor returns it.
  return std::make_unique<InMemory>(std::move(bytes), lease, n);
}

}  // namespace quobra
