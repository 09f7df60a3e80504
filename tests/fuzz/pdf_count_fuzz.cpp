// Fuzz target over the count of a PDF's objects that the PDF routine makes before poppler reads a
// file (the objects, those that never end, the first of those). Every input must be counted
// without a crash, and the count must not depend on how the bytes arrive: whole (a file read
// once) or in pieces (a larger file read a piece at a time), the pieces here of 1 to 64 bytes, so
// that every keyword and number meets a piece's edge. A difference is a finding: it is printed
// and the process aborts. See README.md.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/detail/pdfreason.h"

namespace {

struct Counted {
  uint64_t objects, unended, firstUnended;
  bool operator==(const Counted&) const = default;
};

Counted Count(std::string_view bytes, size_t piece) {
  kws::detail::TPdfObjectCount count;
  if (piece == 0) {
    count.Add(bytes);
  } else {
    for (size_t at = 0; at < bytes.size(); at += piece) count.Add(bytes.substr(at, piece));
  }
  count.Finish();
  return {count.objects(), count.unended(), count.firstUnended()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Counted whole = Count(bytes, 0);
  // The piece size from the last byte, so that the fuzzer chooses it beside the content.
  const size_t piece = size ? 1 + data[size - 1] % 64 : 1;
  const Counted pieces = Count(bytes, piece);
  if (!(pieces == whole)) {
    std::fprintf(stderr,
                 "whole: %llu objects, %llu never end (first at %llu); in pieces of %zu: %llu, %llu (%llu)\n",
                 (unsigned long long)whole.objects, (unsigned long long)whole.unended,
                 (unsigned long long)whole.firstUnended, piece, (unsigned long long)pieces.objects,
                 (unsigned long long)pieces.unended, (unsigned long long)pieces.firstUnended);
    std::abort();
  }
  return 0;
}
