// A package file read in place on arbitrary bytes: the layout found agrees
// with split_package_file's, and the unencrypted body's record stream reads
// to its end or to an error, never past the limit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "package/package_body_reader.h"
#include "package/package_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  char path[] = "/tmp/package-body-fuzz-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) return 0;
  const bool written = ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  if (written) {
    constexpr std::uint64_t kLimit = 1 << 20;
    auto source = quobra::PackageSource::open(path, UINT64_MAX);
    if (source) {
      auto layout = quobra::locate_package_parts(**source);
      auto view = quobra::split_package_file(std::span<const std::uint8_t>(data, size));
      if (layout.has_value() != view.has_value()) std::abort();
      if (layout && (layout->header_text != view->header_text || layout->body_size != view->body.size()))
        std::abort();
      if (layout && !layout->tag) {
        quobra::PackageBodyReader body(**source, *layout, nullptr, kLimit, {});
        std::vector<std::uint8_t> out(65536);
        std::uint64_t total = 0;
        for (;;) {
          auto got = body.read(out);
          if (!got || *got == 0) break;
          total += *got;
          if (total > kLimit) std::abort();
        }
      }
    }
  }
  ::unlink(path);
  return 0;
}
