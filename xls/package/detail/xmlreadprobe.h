// What only tests read of the XML tokenizer, beside the work counts the package reader reads too
// (xls/package/xpgreadwork.h): the bytes a chunked load read again and the prefixes compared to
// find namespace bindings. Tests bound the work per element with them: a token handed over a few
// bytes at a time is not read again at every short read, and a document that binds a new prefix
// at every element compares the few prefixes of one bucket of the bindings in scope, never every
// prefix bound.
#pragma once

#include <cstdint>

#include "xls/package/xpgreadxml.h"

namespace xls::detail {

struct TXmlReadProbe {
  // Bytes a chunked load (LoadFromReader) left at the end of a pass to read again in the next
  // one (a token not finished in the bytes at hand).
  static uint64_t BytesRetried(const TXpgReadXML& r) { return r.bytesRetried_; }
  // Prefixes compared while finding namespace bindings (a binding made, ended or looked up).
  static uint64_t PrefixesCompared(const TXpgReadXML& r) { return r.prefixesCompared_; }
};

}  // namespace xls::detail
