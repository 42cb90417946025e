#include "package/package_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "job/command_error.h"
#include "job/entry_names.h"
#include "job/output_paths.h"
#include "job/staged_file.h"
#include "package/json_field.h"
#include "package/package_body_reader.h"
#include "package/package_cipher.h"
#include "package/package_info.h"
#include "package/package_placement.h"
#include "util/crc32.h"
#include "util/display_text.h"
#include "util/file_io.h"
#include "util/le_bytes.h"
#include "util/path_parts.h"
#include "util/progress_state.h"
#include "util/unicode_trim.h"
#include "util/utf8_check.h"

namespace quobra {
namespace {

std::unexpected<std::string> fail(std::string message) { return std::unexpected(std::move(message)); }

std::string truncated_stream_message() { return wrap_io_error(IoError::unexpected_eof(), "Reading package").message; }

// The record stream failed below the records: its own finished message
// ("The package body is not readable: {}", "The package is too large to
// open."), "Cancelled.", or the read failure of the package file.
std::string stream_failure_message(const IoError& error) {
  if (error.kind() == IoErrorKind::Cancelled) return "Cancelled.";
  if (error.kind() == IoErrorKind::UnexpectedEof) return truncated_stream_message();
  return error.message();
}

// No valid package is larger: the header limit, the worst-case Zstandard
// expansion of the largest record stream, and the tag. Larger files are
// refused unread.
std::uint64_t max_package_file_size(const PackageLimits& limits) {
  if (limits.max_record_stream >= ZSTD_MAX_INPUT_SIZE) return UINT64_MAX;
  return 8 + kMaxPackageHeaderBytes + 1 + ZSTD_compressBound(limits.max_record_stream) + kPackageTagBytes;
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

// Reads the record stream from the front through a buffer of its own; a
// failure of the stream below is kept for the caller to report.
class RecordCursor {
 public:
  explicit RecordCursor(ByteReader& stream) : stream_(stream), buffer_(kPackageCopyBufferBytes) {}
  // Exactly n bytes (n at most the buffer's size), or none when the stream
  // ended or failed first.
  std::optional<std::span<const std::uint8_t>> take(std::size_t n) {
    if (!fill(n)) return std::nullopt;
    auto piece = std::span<const std::uint8_t>(buffer_).subspan(pos_, n);
    pos_ += n;
    return piece;
  }
  // Between 1 and n bytes, or none at the end of the stream or on failure.
  std::optional<std::span<const std::uint8_t>> take_some(std::size_t n) {
    if (!fill(1)) return std::nullopt;
    const std::size_t k = std::min(n, len_ - pos_);
    auto piece = std::span<const std::uint8_t>(buffer_).subspan(pos_, k);
    pos_ += k;
    return piece;
  }
  template <class T>
  std::optional<T> take_le() {
    auto piece = take(sizeof(T));
    if (!piece) return std::nullopt;
    return get_le<T>(*piece);
  }
  // Reads ahead as far as the buffer goes, so that a body the decoder
  // refuses at its start is known before anything is written.
  void prefetch() { (void)fill(1); }
  const std::optional<IoError>& failure() const { return failure_; }

 private:
  // At least n bytes buffered, unless the stream ends or fails first.
  bool fill(std::size_t n) {
    if (len_ - pos_ >= n) return true;
    if (failure_ || ended_) return false;
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_), buffer_.begin() + static_cast<std::ptrdiff_t>(len_),
              buffer_.begin());
    len_ -= pos_;
    pos_ = 0;
    while (len_ < n || len_ == 0) {
      auto got = stream_.read(std::span(buffer_).subspan(len_));
      if (!got) {
        if (got.error().kind() == IoErrorKind::Interrupted) continue;
        failure_ = got.error();
        return false;
      }
      if (*got == 0) {
        ended_ = true;
        break;
      }
      len_ += *got;
      if (len_ >= n && len_ > 0) break;
    }
    return len_ - pos_ >= n;
  }

  ByteReader& stream_;
  std::vector<std::uint8_t> buffer_;
  std::size_t pos_ = 0, len_ = 0;
  bool ended_ = false;
  std::optional<IoError> failure_;
};

// One file record's data and CRC-32 into a new file for `target`, unnamed
// until it is whole and checked; it then takes its name, or the first free
// one beside it. A file that fails on the way never gets a name.
std::expected<void, std::string> write_file_record(RecordCursor& records, PackagePlacement& placement,
                                                   const std::string& target, std::string_view stored_name,
                                                   std::uint64_t size, std::uint64_t mtime, std::uint32_t mode) {
  const std::string shown = display_text(target);
  auto created = StagedFile::create(target);
  if (!created) return fail(fmt::format("Cannot create '{}': {}", shown, created.error().message()));
  StagedFile& file = *created;
  FdWriter writer(file.fd());
  Crc32 crc;
  std::uint64_t left = size;
  while (left > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPackageCopyBufferBytes));
    auto piece = records.take_some(n);
    if (!piece) return fail(records.failure() ? stream_failure_message(*records.failure())
                                              : std::string("The package is damaged (truncated file)."));
    crc.update(*piece);
    if (auto w = writer.write_all(*piece); !w)
      return fail(fmt::format("Write error on '{}': {}", shown, w.error().message()));
    left -= piece->size();
  }
  auto stored_crc = records.take_le<std::uint32_t>();
  if (!stored_crc) return fail(records.failure() ? stream_failure_message(*records.failure()) : truncated_stream_message());
  if (*stored_crc != crc.value())
    return fail(fmt::format("CRC mismatch in '{}': the package is damaged. The file was not kept.",
                            display_text(stored_name)));
  file.seal(static_cast<std::int64_t>(mtime), mode);
  auto placed = placement.place(file);
  if (!placed) return fail(fmt::format("Cannot create '{}': {}", display_text(file.target()), placed.error().message()));
  return {};
}

// "Terms of use.txt" in the destination, replacing a file of that name whole
// (a failed write leaves it as it was) and never following a link planted
// there. Failures are ignored.
void write_terms_of_use(const std::string& destination, const PackageInfo& info) {
  const std::vector<std::string> name = {"Terms of use.txt"};
  if (!check_no_symlink_in_path(destination, name)) return;
  std::string text = info.name + "\n\n";
  std::string_view description = trim_unicode_space(info.description);
  if (!description.empty()) text += std::string(description) + "\n\n";
  text += info.eula.value_or("");
  text += "\n";
  auto staged = StagedFile::create(join_path_components(destination, name));
  if (!staged) return;
  if (!FdWriter(staged->fd()).write_all(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
    return;
  (void)staged->publish(Placement::ReplaceExisting);
}

}  // namespace

std::expected<PackageOpenResult, std::string> open_package(const PackageOpenRequest& request,
                                                           const PackageLimits& limits) {
  const std::string shown_package = display_text(request.package);
  auto source = PackageSource::open(request.package, max_package_file_size(limits));
  if (!source) return fail(fmt::format("Cannot open '{}': {}", shown_package, source.error().message()));
  if ((*source)->too_large()) return fail("The package is too large to open.");
  auto layout = locate_package_parts(**source);
  if (!layout) return std::unexpected(layout.error());
  const std::string_view header_text = layout->header_text;
  const PackageInfo info = parse_package_header(header_text);
  if (auto eula = read_json_field(header_text, "eula"); eula && request.approved_eula != eula)
    return fail("This package's EULA must be approved before it is opened.");

  // The body is read twice when it is encrypted: once for the tag, which is
  // checked before anything is decrypted, and once to unpack it.
  BYTES_DONE.store(0);
  BYTES_TOTAL.store(std::max<std::uint64_t>(layout->body_size * (info.encrypted ? 2 : 1), 1));
  auto cancelled = [&] { return request.cancel && request.cancel->load(); };
  auto count_piece = [&](std::uint64_t bytes) {
    BYTES_DONE.fetch_add(bytes, std::memory_order_relaxed);
    return !cancelled();
  };
  std::unique_ptr<PackageKeystream> keystream;
  if (info.encrypted) {
    auto salt = decode_hex(read_json_field(header_text, "salt").value_or(""));
    if (!salt) return fail("The package has no salt.");
    auto nonce = decode_hex(read_json_field(header_text, "nonce").value_or(""));
    if (!nonce) return fail("The package has no nonce.");
    if (salt->size() != kPackageSaltBytes || nonce->size() != kPackageNonceBytes)
      return fail("The package header is damaged.");
    SecretBytes keys = derive_package_keys(request.password.bytes(), std::span<const std::uint8_t, 16>(salt->data(), 16));
    if (!layout->tag) return fail("The package is truncated.");
    auto tag = compute_package_tag_of(**source, *layout, keys, count_piece);
    if (cancelled()) return fail("Cancelled.");
    if (!tag) return fail(fmt::format("Cannot open '{}': {}", shown_package, "read error"));
    if (!package_tags_equal(*tag, *layout->tag)) return fail("Wrong password (or the package is damaged).");
    keystream = std::make_unique<PackageKeystream>(keys, std::span<const std::uint8_t, 16>(nonce->data(), 16));
  }

  PackageBodyReader body(**source, *layout, std::move(keystream), limits.max_record_stream, count_piece);
  RecordCursor records(body);
  // A body that does not decode at its start, or whose frame says it is
  // larger than the limit, is refused before anything is created.
  records.prefetch();
  if (records.failure()) return fail(stream_failure_message(*records.failure()));
  if (body.stated_size() && *body.stated_size() > limits.max_record_stream) return fail("The package is too large to open.");

  const std::string& destination = request.destination;
  // Everything this run places goes again unless the whole body passes, so
  // any failure leaves the destination as it was.
  PackagePlacement placement(destination);
  if (auto opened = placement.open_destination(); !opened) return std::unexpected(opened.error());

  std::uint64_t record_count = 0, file_count = 0;
  // A record cut short by a failure of the stream gives that failure's text.
  auto cut_short = [&] { return fail(records.failure() ? stream_failure_message(*records.failure()) : truncated_stream_message()); };
  for (;;) {
    if (cancelled()) return fail("Cancelled.");
    auto type = records.take_le<std::uint8_t>();
    if (!type) return cut_short();
    if (*type == kPackageRecordEnd) {
      auto stored_count = records.take_le<std::uint64_t>();
      if (!stored_count) return cut_short();
      if (*stored_count != record_count) return fail("Entry count mismatch: the package is damaged.");
      break;
    }
    if (*type != kPackageRecordFile && *type != kPackageRecordFolder) return fail("The package is damaged (unknown record).");
    const bool is_file = *type == kPackageRecordFile;
    auto name_length = records.take_le<std::uint16_t>();
    if (!name_length) return cut_short();
    if (*name_length > kMaxPackageNameBytes) return fail("The package is damaged (bad name length).");
    auto name_bytes = records.take(*name_length);
    if (!name_bytes) return cut_short();
    std::string name(reinterpret_cast<const char*>(name_bytes->data()), name_bytes->size());
    if (!is_valid_utf8(name)) return fail("The package is damaged (invalid name).");
    auto mtime = records.take_le<std::uint64_t>();
    auto mode = mtime ? records.take_le<std::uint32_t>() : std::nullopt;
    auto size = is_file && mode ? records.take_le<std::uint64_t>() : std::optional<std::uint64_t>(0);
    if (!mtime || !mode || !size) return cut_short();

    auto components = sanitize_entry_path(name);
    if (!components) return fail(fmt::format("The package contains an unsafe entry '{}': {}", name, components.error()));
    ++record_count;
    if (auto safe = check_no_symlink_in_path(destination, *components); !safe)
      return fail(fmt::format("Refusing to write '{}': {}", name, safe.error()));
    const std::string target = join_path_components(destination, *components);
    if (!is_file) {
      if (auto ec = placement.make_folders(target))
        return fail(fmt::format("Cannot create folder '{}': {}", display_text(target), ec.message()));
      continue;
    }
    if (auto ec = placement.make_folders(std::string(path_parent_folder(target))))
      return fail(fmt::format("Cannot create folder '{}': {}", display_text(path_parent_folder(target)),
                              ec.message()));
    // Two records of one name: the second gets a name of its own, as a file
    // already in the destination does.
    if (auto written = write_file_record(records, placement, target, name, *size, *mtime, *mode); !written)
      return std::unexpected(written.error());
    ++file_count;
  }

  placement.keep();
  if (info.eula) write_terms_of_use(destination, info);
  if (request.window) request.window();
  return PackageOpenResult{request.destination, file_count};
}

}  // namespace quobra
