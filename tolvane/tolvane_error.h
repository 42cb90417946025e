#pragma once
// The error value of the reconstruction engine and the guard that keeps every
// internal failure inside the engine call that caused it.
//
// A TolvaneError is one owning pointer to a heap record (code + finished
// message), so a result that carries it stays small. Messages end with one or
// more "\n at file:line:column" lines naming the engine places that raised or
// passed the error on, innermost first.

#include <cstdint>
#include <expected>
#include <memory>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include "util/io_error.h"

namespace tolvane {

enum class ReconstructionErrorCode : std::uint8_t {
  ReadDeflate = 1,
  InvalidPredictionData = 2,
  AnalyzeFailed = 3,
  RecompressFailed = 4,
  RoundtripMismatch = 5,
  ReadBlock = 6,
  PredictBlock = 7,
  PredictTree = 8,
  RecreateBlock = 9,
  RecreateTree = 10,
  EncodeBlock = 11,
  InvalidCompressedWrapper = 12,
  ZstdError = 14,
  InvalidParameterHeader = 15,
  ShortRead = 16,
  OsError = 17,
  GeneralFailure = 18,
  InvalidIDat = 19,
  MatchNotFound = 20,
  InvalidDeflate = 21,
  NoCompressionCandidates = 22,
  InvalidParameter = 23,
  AssertionFailure = 24,
  NonZeroPadding = 25,
  PredictionFailure = 26,
  PlainTextLimit = 27,
  WebPDecodeError = 28,
  OutOfMemory = 29,
};

// The debug name of a code ("PlainTextLimit"); "Unknown" for 13 and values
// outside the table.
std::string_view error_code_name(ReconstructionErrorCode code);

class TolvaneError {
 public:
  TolvaneError(ReconstructionErrorCode code, std::string message);
  TolvaneError(TolvaneError&&) noexcept = default;
  TolvaneError& operator=(TolvaneError&&) noexcept = default;
  TolvaneError(const TolvaneError&) = delete;
  TolvaneError& operator=(const TolvaneError&) = delete;

  ReconstructionErrorCode code() const { return record_->exit_code; }
  const std::string& message() const { return record_->message; }

  // Appends "\n" + text to the message (used by steps that add context).
  void append_text(std::string_view text);
  // Appends one "\n at file:line:column" line for the given place.
  void add_location(std::source_location where = std::source_location::current());

  // "TolvaneErrorInternal { exit_code: Name, message: \"...\" }"
  std::string debug_text() const;

 private:
  struct Record {
    ReconstructionErrorCode exit_code;
    std::string message;
  };
  std::unique_ptr<Record> record_;
};

template <class T>
using TolvaneResult = std::expected<T, TolvaneError>;

inline std::unexpected<TolvaneError> tolvane_fail(TolvaneError e) { return std::unexpected(std::move(e)); }

// An error with the raising place appended.
TolvaneError new_located_error(ReconstructionErrorCode code, std::string_view message,
                               std::source_location where = std::source_location::current());
TolvaneError invalid_deflate_error(std::string_view message,
                                   std::source_location where = std::source_location::current());

// Passes an engine error up through a byte-stream interface and back: the
// wrapped form is an IoError of kind Other whose text carries the code.
quobra::IoError wrap_tolvane_error(const TolvaneError& error);
// An IoError that wraps an engine error gives that error back unchanged;
// otherwise ShortRead for an unexpected end of input, else OsError, with the
// IoError's text and this place appended.
TolvaneError tolvane_error_from_io(const quobra::IoError& error,
                                   std::source_location where = std::source_location::current());

// The failure of an internal consistency check: thrown inside the engine,
// never out of it (every public entry catches it, see guard_engine_call).
class InternalFailure : public std::runtime_error {
 public:
  explicit InternalFailure(const std::string& what) : std::runtime_error(what) {}
};

[[noreturn]] void internal_failure(const std::string& text);

#define TOLVANE_CHECK(cond)                                            \
  do {                                                                 \
    if (!(cond)) ::tolvane::internal_failure("assertion failed: " #cond); \
  } while (0)

// Runs body (which returns TolvaneResult<T>) and turns an internal failure,
// an out-of-memory or any other exception into an AssertionFailure (or
// OutOfMemory) error of this call. Nothing is printed.
template <class T, class F>
TolvaneResult<T> guard_engine_call(F&& body, std::source_location where = std::source_location::current()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::OutOfMemory, "Out of memory", where));
  } catch (const std::exception& e) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::AssertionFailure,
                                          std::string("internal failure: ") + e.what(), where));
  } catch (...) {
    return tolvane_fail(new_located_error(ReconstructionErrorCode::AssertionFailure,
                                          "internal failure", where));
  }
}

}  // namespace tolvane
