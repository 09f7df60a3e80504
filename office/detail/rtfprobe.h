// What only tests need of the RTF reader (rtftext.h): a reading with its work counted and its
// window's size chosen, so that a test can tell how the work and what is held grow with what a
// document holds, and read one document through windows of any size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "office/wordtext.h"
#include "platform/filebytes.h"

namespace kws::detail {

struct RtfReadCounts {
  uint64_t bytes = 0;    // bytes of the document looked at, a byte passed over by \bin not among them
  uint64_t read = 0;     // bytes read from a file (or copied from memory) into the window
  uint64_t held = 0;     // the largest window buffer held (0: the bytes looked at where they lie)
  uint64_t deepest = 0;  // the deepest group whose state was held
};

struct RtfProbe {
  // Reads as ReadRtfText does, the work added to `counts`; `chunk` bytes at a time where it is not
  // 0 (from memory too), else as the reader chooses.
  static void Read(const ByteSource& source, const WordTextSink& sink, WordTextLost* lost,
                   RtfReadCounts& counts, size_t chunk = 0);
};

}  // namespace kws::detail
