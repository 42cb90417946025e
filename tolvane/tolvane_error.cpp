/*
 * Builds the engine's error values, prints them for debugging and carries them through byte-stream
 * interfaces. An error grows in place: text and source places are appended to the message in its
 * heap record. On the way through a stream the error becomes plain text laid out as marker,
 * decimal code, colon and message. The wrapping and the parsing function share that layout, so
 * they must change together.
 */
#include "tolvane/tolvane_error.h"

#include <fmt/format.h>

namespace tolvane {

namespace {

// The location as the build records it, from the engine's own folder on.
std::string_view engine_path(std::string_view file) {
  // The last match counts, so a checkout folder of the same name is cut off too:
  // "/src/tolvane/tolvane/tools/x.cpp" gives "tolvane/tools/x.cpp".
  auto at = file.rfind("tolvane/");
  if (at == std::string_view::npos) return file;
  return file.substr(at);
}

// The leading escape byte keeps ordinary I/O messages from matching. The hex escape ends at 't'
// because that is no hex digit; a text starting with 'a' to 'f' would be swallowed into it.
constexpr std::string_view kWrapMarker = "\x1btolvane-error:";

}  // namespace

std::string_view error_code_name(ReconstructionErrorCode code) {
  using C = ReconstructionErrorCode;
  switch (code) {
    case C::ReadDeflate: return "ReadDeflate";
    case C::InvalidPredictionData: return "InvalidPredictionData";
    case C::AnalyzeFailed: return "AnalyzeFailed";
    case C::RecompressFailed: return "RecompressFailed";
    case C::RoundtripMismatch: return "RoundtripMismatch";
    case C::ReadBlock: return "ReadBlock";
    case C::PredictBlock: return "PredictBlock";
    case C::PredictTree: return "PredictTree";
    case C::RecreateBlock: return "RecreateBlock";
    case C::RecreateTree: return "RecreateTree";
    case C::EncodeBlock: return "EncodeBlock";
    case C::InvalidCompressedWrapper: return "InvalidCompressedWrapper";
    case C::ZstdError: return "ZstdError";
    case C::InvalidParameterHeader: return "InvalidParameterHeader";
    case C::ShortRead: return "ShortRead";
    case C::OsError: return "OsError";
    case C::GeneralFailure: return "GeneralFailure";
    case C::InvalidIDat: return "InvalidIDat";
    case C::MatchNotFound: return "MatchNotFound";
    case C::InvalidDeflate: return "InvalidDeflate";
    case C::NoCompressionCandidates: return "NoCompressionCandidates";
    case C::InvalidParameter: return "InvalidParameter";
    case C::AssertionFailure: return "AssertionFailure";
    case C::NonZeroPadding: return "NonZeroPadding";
    case C::PredictionFailure: return "PredictionFailure";
    case C::PlainTextLimit: return "PlainTextLimit";
    case C::WebPDecodeError: return "WebPDecodeError";
    case C::OutOfMemory: return "OutOfMemory";
  }
  // Reached by numbers without an enumerator, which tolvane_error_from_io can produce from wrapped
  // text.
  return "Unknown";
}

// Moving an error away leaves record_ null, so code(), message() and the append methods must not
// be called on the moved-from object.
TolvaneError::TolvaneError(ReconstructionErrorCode code, std::string message)
    : record_(std::make_unique<Record>(Record{code, std::move(message)})) {}

void TolvaneError::append_text(std::string_view text) {
  record_->message += '\n';
  record_->message += text;
}

void TolvaneError::add_location(std::source_location where) {
  record_->message += fmt::format("\n at {}:{}:{}", engine_path(where.file_name()), where.line(), where.column());
}

std::string TolvaneError::debug_text() const {
  std::string quoted = "\"";
  // Unsigned bytes keep UTF-8 text intact: as a signed char, 0xC3 would be negative and pass the
  // control test below.
  for (unsigned char ch : record_->message) {
    switch (ch) {
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      default:
        if (ch < 0x20 || ch == 0x7f) quoted += fmt::format("\\u{{{:x}}}", ch);
        else quoted += static_cast<char>(ch);
    }
  }
  quoted += '"';
  return fmt::format("TolvaneErrorInternal {{ exit_code: {}, message: {} }}", error_code_name(code()), quoted);
}

TolvaneError new_located_error(ReconstructionErrorCode code, std::string_view message, std::source_location where) {
  TolvaneError e(code, std::string(message));
  // The place is handed on explicitly; the default argument would record this line instead of the
  // caller's.
  e.add_location(where);
  return e;
}

TolvaneError invalid_deflate_error(std::string_view message, std::source_location where) {
  return new_located_error(ReconstructionErrorCode::InvalidDeflate, message, where);
}

quobra::IoError wrap_tolvane_error(const TolvaneError& error) {
  std::string text(kWrapMarker);
  text += fmt::format("{}:", static_cast<unsigned>(error.code()));
  text += error.message();
  return quobra::IoError::other(std::move(text));
}

TolvaneError tolvane_error_from_io(const quobra::IoError& error, std::source_location where) {
  const std::string& text = error.message();
  if (error.kind() == quobra::IoErrorKind::Other && text.starts_with(kWrapMarker)) {
    auto rest = std::string_view(text).substr(kWrapMarker.size());
    auto colon = rest.find(':');
    // The first colon ends the code, whatever colons the message holds. Three digits are enough
    // for a one-byte code and keep the sum below from overflowing.
    if (colon != std::string_view::npos && colon > 0 && colon <= 3) {
      unsigned code = 0;
      bool digits = true;
      for (char c : rest.substr(0, colon)) {
        if (c < '0' || c > '9') digits = false;
        else code = code * 10 + static_cast<unsigned>(c - '0');
      }
      // A code such as 999 passes the length test but fails here, and the text is then treated as
      // an ordinary I/O error.
      if (digits && code <= 255) {
        return TolvaneError(static_cast<ReconstructionErrorCode>(code), std::string(rest.substr(colon + 1)));
      }
    }
  }
  auto code = error.kind() == quobra::IoErrorKind::UnexpectedEof ? ReconstructionErrorCode::ShortRead
                                                                 : ReconstructionErrorCode::OsError;
  return new_located_error(code, text, where);
}

void internal_failure(const std::string& text) { throw InternalFailure(text); }

}  // namespace tolvane
