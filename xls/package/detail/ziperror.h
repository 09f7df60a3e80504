// How the zip layer raises its errors: the engine's exception with the layer's message.
#pragma once

#include <string>

#include "xls/base/xlsexception.h"

namespace xls::detail {
[[noreturn]] inline void RaiseZipError(const std::string& message) { throw XLSRWException(message); }
// The same, with the entry (when known) and the byte offset of the archive where the fault lies.
[[noreturn]] inline void RaiseZipError(const std::string& message, std::u16string entry,
                                       int64_t archiveOffset) {
  TXLSErrorPlace place;
  place.Part = std::move(entry);
  place.Offset = archiveOffset;
  place.OffsetOf = TXLSOffsetOf::Archive;
  throw XLSRWException(message, std::move(place));
}
}  // namespace xls::detail
