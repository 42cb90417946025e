#include "package/package_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "archive/command_error.h"
#include "archive/safe_paths.h"
#include "archive/staged_file.h"
#include "package/json_field.h"
#include "package/package_cipher.h"
#include "package/package_file.h"
#include "package/package_info.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/unicode_trim.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

std::string truncated_stream_message() { return wrap_io_error(IoError::unexpected_eof(), "Reading package").message; }

// No valid package is larger: the header limit, the worst-case Zstandard
// expansion of the largest record stream, and the tag. Larger files are
// refused before they are read into memory.
std::uint64_t max_package_file_size(const PackageLimits& limits) {
  return 8 + kMaxPackageHeaderBytes + 1 + ZSTD_compressBound(limits.max_record_stream) + kPackageTagBytes;
}

// The whole file, or none when it is longer than `limit` (which no valid
// package is); a device or pipe that never ends is cut off there too.
IoResult<std::optional<std::vector<std::uint8_t>>> read_package_bytes(const std::string& path, std::uint64_t limit) {
  auto file = open_for_reading(path);
  if (!file) return io_fail(file.error());
  FdReader reader(file->get());
  std::vector<std::uint8_t> bytes;
  struct stat st {};
  if (::fstat(file->get(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<std::uint64_t>(st.st_size) > limit) return std::optional<std::vector<std::uint8_t>>{};
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::vector<std::uint8_t> piece(1 << 20);
  for (;;) {
    auto got = reader.read(piece);
    if (!got) return io_fail(got.error());
    if (*got == 0) return std::optional(std::move(bytes));
    if (bytes.size() + *got > limit) return std::optional<std::vector<std::uint8_t>>{};
    bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*got));
  }
}

std::optional<std::vector<std::uint8_t>> decode_hex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = digit(text[i]), lo = digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

struct ZstdDCtxFree {
  void operator()(ZSTD_DCtx* d) const { ZSTD_freeDCtx(d); }
};

// The record stream, or "too large" (empty optional inside) when the output
// would pass the limit.
std::expected<std::optional<std::vector<std::uint8_t>>, std::string> decompress_body(std::span<const std::uint8_t> body,
                                                                                      std::uint64_t limit) {
  std::unique_ptr<ZSTD_DCtx, ZstdDCtxFree> ctx(ZSTD_createDCtx());
  if (!ctx) return fail("The package body is not readable: out of memory");
  std::vector<std::uint8_t> out;
  ZSTD_inBuffer in{body.data(), body.size(), 0};
  std::size_t last = 0;
  constexpr std::size_t kStep = 1 << 20;
  while (in.pos < in.size || last > 0) {
    std::size_t old = out.size();
    out.resize(old + kStep);
    ZSTD_outBuffer dst{out.data() + old, kStep, 0};
    std::size_t before = in.pos;
    last = ZSTD_decompressStream(ctx.get(), &dst, &in);
    out.resize(old + dst.pos);
    if (ZSTD_isError(last)) return fail(fmt::format("The package body is not readable: {}", ZSTD_getErrorName(last)));
    if (out.size() > limit) return std::optional<std::vector<std::uint8_t>>{};
    if (in.pos == in.size && dst.pos == 0 && before == in.pos && last > 0)
      return fail("The package body is not readable: the compressed data ends early");
  }
  return std::optional(std::move(out));
}

// Reads the record stream from the front.
class RecordCursor {
 public:
  explicit RecordCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::optional<std::span<const std::uint8_t>> take(std::size_t n) {
    if (bytes_.size() - pos_ < n) return std::nullopt;
    auto piece = bytes_.subspan(pos_, n);
    pos_ += n;
    return piece;
  }
  template <class T>
  std::optional<T> take_le() {
    auto piece = take(sizeof(T));
    if (!piece) return std::nullopt;
    return get_le<T>(*piece);
  }
  std::size_t left() const { return bytes_.size() - pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

std::error_code create_folders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  return ec;
}

// One file record's data and CRC-32 into a new file at target, written under
// a temporary name that takes the target's name only when the file is
// complete and checked; the temporary goes on any failure.
std::expected<void, std::string> write_file_record(RecordCursor& records, const std::string& target,
                                                   std::string_view stored_name, std::uint64_t size,
                                                   std::uint64_t mtime, std::uint32_t mode) {
  const std::string shown = display_text(target);
  auto created = StagedFile::create(target);
  if (!created) return fail(fmt::format("Cannot create '{}': {}", shown, created.error().message()));
  StagedFile& file = *created;
  FdWriter writer(file.fd());
  Crc32 crc;
  std::uint64_t left = size;
  while (left > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPackageCopyBufferBytes));
    auto piece = records.take(std::min<std::size_t>(n, records.left()));
    if (!piece || piece->empty()) return fail("The package is damaged (truncated file).");
    crc.update(*piece);
    if (auto w = writer.write_all(*piece); !w)
      return fail(fmt::format("Write error on '{}': {}", shown, w.error().message()));
    left -= piece->size();
    if (piece->size() < n) return fail("The package is damaged (truncated file).");
  }
  auto stored_crc = records.take_le<std::uint32_t>();
  if (!stored_crc) return fail(truncated_stream_message());
  if (*stored_crc != crc.value())
    return fail(fmt::format("CRC mismatch in '{}': the package is damaged. The file was not kept.",
                            display_text(stored_name)));
  if (static_cast<std::int64_t>(mtime) >= 0) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = static_cast<time_t>(mtime);
    times[1].tv_nsec = 0;
    (void)::futimens(file.fd(), times);
  }
  (void)::fchmod(file.fd(), (mode & 0777) | 0400);
  // A file that appeared at the target since its name was chosen stays.
  if (auto placed = file.publish(Placement::KeepExisting); !placed)
    return fail(fmt::format("Cannot create '{}': {}", shown, placed.error().message()));
  return {};
}

// "Terms of use.txt" in the destination, replacing a file of that name but
// never following a link planted there. Failures are ignored.
void write_terms_of_use(const std::string& destination, const PackageInfo& info) {
  const std::vector<std::string> name = {"Terms of use.txt"};
  if (!check_no_symlink_in_path(destination, name)) return;
  std::string text = info.name + "\n\n";
  std::string_view description = trim_unicode_space(info.description);
  if (!description.empty()) text += std::string(description) + "\n\n";
  text += info.eula.value_or("");
  text += "\n";
  const std::string path = join_path_components(destination, name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return;
  FileHandle handle(fd);
  FdWriter writer(handle.get());
  (void)writer.write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

std::expected<PackageOpenResult, std::string> open_package(const PackageOpenRequest& request,
                                                           const PackageLimits& limits) {
  const std::string shown_package = display_text(request.package);
  auto bytes = read_package_bytes(request.package, max_package_file_size(limits));
  if (!bytes) return fail(fmt::format("Cannot open '{}': {}", shown_package, bytes.error().message()));
  if (!*bytes) return fail("The package is too large to open.");

  auto view = split_package_file(**bytes);
  if (!view) return std::unexpected(view.error());
  const PackageInfo info = parse_package_header(view->header_text);
  if (auto eula = read_json_field(view->header_text, "eula"); eula && request.approved_eula != eula)
    return fail("This package's EULA must be approved before it is opened.");

  // Decrypting in place: the file's bytes are ours and the stored body is not
  // needed once the tag has been checked.
  std::vector<std::uint8_t>& file = **bytes;
  std::span<std::uint8_t> body(file.data() + (view->body.data() - file.data()), view->body.size());
  if (info.encrypted) {
    auto salt = decode_hex(read_json_field(view->header_text, "salt").value_or(""));
    if (!salt) return fail("The package has no salt.");
    auto nonce = decode_hex(read_json_field(view->header_text, "nonce").value_or(""));
    if (!nonce) return fail("The package has no nonce.");
    if (salt->size() != kPackageSaltBytes || nonce->size() != kPackageNonceBytes)
      return fail("The package header is damaged.");
    SecretBytes keys = derive_package_keys(request.password.bytes(), std::span<const std::uint8_t, 16>(salt->data(), 16));
    if (!view->tag) return fail("The package is truncated.");
    const auto header = std::span(reinterpret_cast<const std::uint8_t*>(view->header_text.data()), view->header_text.size());
    PackageTag tag = compute_package_tag(keys, header, body);
    if (!package_tags_equal(tag, *view->tag)) return fail("Wrong password (or the package is damaged).");
    package_keystream_xor(keys, std::span<const std::uint8_t, 16>(nonce->data(), 16), body);
  }

  auto records_or = decompress_body(body, limits.max_record_stream);
  if (!records_or) return std::unexpected(records_or.error());
  if (!*records_or) return fail("The package is too large to open.");
  std::vector<std::uint8_t> records_bytes = std::move(**records_or);
  file = {};

  struct stat st {};
  const std::string& destination = request.destination;
  const std::string shown_destination = display_text(destination);
  if (::stat(destination.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return fail(fmt::format("Destination '{}' is not a folder.", shown_destination));
  } else if (auto ec = create_folders(destination)) {
    return fail(fmt::format("Cannot create destination '{}': {}", shown_destination, ec.message()));
  }

  RecordCursor records(records_bytes);
  std::uint64_t record_count = 0, file_count = 0;
  for (;;) {
    auto type = records.take_le<std::uint8_t>();
    if (!type) return fail(truncated_stream_message());
    if (*type == kPackageRecordEnd) {
      auto stored_count = records.take_le<std::uint64_t>();
      if (!stored_count) return fail(truncated_stream_message());
      if (*stored_count != record_count) return fail("Entry count mismatch: the package is damaged.");
      break;
    }
    if (*type != kPackageRecordFile && *type != kPackageRecordFolder) return fail("The package is damaged (unknown record).");
    const bool is_file = *type == kPackageRecordFile;
    auto name_length = records.take_le<std::uint16_t>();
    if (!name_length) return fail(truncated_stream_message());
    if (*name_length > kMaxPackageNameBytes) return fail("The package is damaged (bad name length).");
    auto name_bytes = records.take(*name_length);
    if (!name_bytes) return fail(truncated_stream_message());
    std::string name(reinterpret_cast<const char*>(name_bytes->data()), name_bytes->size());
    if (!is_valid_utf8(name)) return fail("The package is damaged (invalid name).");
    auto mtime = records.take_le<std::uint64_t>();
    auto mode = mtime ? records.take_le<std::uint32_t>() : std::nullopt;
    auto size = is_file && mode ? records.take_le<std::uint64_t>() : std::optional<std::uint64_t>(0);
    if (!mtime || !mode || !size) return fail(truncated_stream_message());

    auto components = sanitize_entry_path(name);
    if (!components) return fail(fmt::format("The package contains an unsafe entry '{}': {}", name, components.error()));
    ++record_count;
    if (auto safe = check_no_symlink_in_path(destination, *components); !safe)
      return fail(fmt::format("Refusing to write '{}': {}", name, safe.error()));
    std::string target = join_path_components(destination, *components);
    if (!is_file) {
      if (auto ec = create_folders(target))
        return fail(fmt::format("Cannot create folder '{}': {}", display_text(target), ec.message()));
      continue;
    }
    std::string parent = target.substr(0, target.rfind('/'));
    if (auto ec = create_folders(parent))
      return fail(fmt::format("Cannot create folder '{}': {}", display_text(parent), ec.message()));
    if (::lstat(target.c_str(), &st) == 0) target = make_unique_path(target);
    if (auto written = write_file_record(records, target, name, *size, *mtime, *mode); !written)
      return std::unexpected(written.error());
    ++file_count;
  }

  if (info.eula) write_terms_of_use(destination, info);
  if (request.window) request.window();
  return PackageOpenResult{request.destination, file_count};
}

}  // namespace quobra
