#pragma once
// A test program's Zstandard library acting, while a ZstdWithoutWorkers
// lives, as one built without worker threads: setting a worker count above 0
// answers "Unsupported parameter", as a static archive built without them
// does, and every other setting reaches the library unchanged. Only for test
// programs that link the shared library: this file's ZSTD_CCtx_setParameter
// stands in front of the library's.

namespace quobra::testing {

class ZstdWithoutWorkers {
 public:
  ZstdWithoutWorkers();
  ~ZstdWithoutWorkers();
  ZstdWithoutWorkers(const ZstdWithoutWorkers&) = delete;
  ZstdWithoutWorkers& operator=(const ZstdWithoutWorkers&) = delete;
};

}  // namespace quobra::testing
