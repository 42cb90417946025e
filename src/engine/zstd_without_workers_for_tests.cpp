/*
 * Defines ZSTD_CCtx_setParameter in the program itself, so that calls arrive here first and are
 * refused or passed on to the shared library's function.
 */
#include "engine/zstd_without_workers_for_tests.h"

#include <dlfcn.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <atomic>
#include <cstdlib>

namespace {

// A count and not a flag: with overlapping ZstdWithoutWorkers objects, refusal lasts until the
// last one is gone.
std::atomic<int> g_refusing{0};

using SetParameter = std::size_t (*)(ZSTD_CCtx*, ZSTD_cParameter, int);

SetParameter library_set_parameter() {
  static const SetParameter next = [] {
    // RTLD_NEXT skips the definition below, which would otherwise call itself without end.
    auto* found = reinterpret_cast<SetParameter>(dlsym(RTLD_NEXT, "ZSTD_CCtx_setParameter"));
    if (!found) std::abort();  // the program does not link the shared library
    return found;
  }();
  return next;
}

}  // namespace

extern "C" std::size_t ZSTD_CCtx_setParameter(ZSTD_CCtx* cctx, ZSTD_cParameter param, int value) {
  // Zstandard returns errors as negated codes in a size_t, so ZSTD_isError() recognises this
  // value.
  if (param == ZSTD_c_nbWorkers && value > 0 && g_refusing.load() > 0)
    return static_cast<std::size_t>(-static_cast<std::ptrdiff_t>(ZSTD_error_parameter_unsupported));
  return library_set_parameter()(cctx, param, value);
}

namespace quobra::testing {

ZstdWithoutWorkers::ZstdWithoutWorkers() { g_refusing.fetch_add(1); }
ZstdWithoutWorkers::~ZstdWithoutWorkers() { g_refusing.fetch_sub(1); }

}  // namespace quobra::testing
