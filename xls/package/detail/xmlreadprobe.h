// What only tests read of the XML tokenizer: the work one reader has done since it was made.
// Each count is a plain member of the reader, so the hot loop adds to its own reader and nothing
// is shared between readers or threads. Tests bound the work per element with them: the tokens
// read over a subtree the reader skips (a row of millions of cells past the last column; the tags
// the skip scanner passed over grow with it, the tokens read do not), and the prefixes compared
// to find namespace bindings (a document that binds a new prefix at every element compares the
// few prefixes of one bucket of the bindings in scope, never every prefix bound).
#pragma once

#include <cstdint>

#include "xls/package/xpgreadxml.h"

namespace xls::detail {

struct TXmlReadProbe {
  // Tokens (tags, comments, processing instructions and the rest) the tokenizer read itself,
  // each counted once it is read whole.
  static uint64_t TokensRead(const TXpgReadXML& r) { return r.tokensRead_; }
  // Tags the scanner of skipped subtrees (TXpgReadXML::PassOver) passed over.
  static uint64_t TagsPassedOver(const TXpgReadXML& r) { return r.tagsPassedOver_; }
  // Bytes a chunked load (LoadFromReader) left at the end of a pass to read again in the next
  // one (a token not finished in the bytes at hand).
  static uint64_t BytesRetried(const TXpgReadXML& r) { return r.bytesRetried_; }
  // Prefixes compared while finding namespace bindings (a binding made, ended or looked up).
  static uint64_t PrefixesCompared(const TXpgReadXML& r) { return r.prefixesCompared_; }
  // The reader of a generated document that loads itself (the generator makes the probe its
  // friend).
  template <class TDoc>
  static const TXpgReadXML& ReaderOf(const TDoc& doc) {
    return *doc.FReader;
  }
};

}  // namespace xls::detail
