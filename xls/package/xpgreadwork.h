// The work an XML tokenizer has done since it was made, as the package reader sums it over a
// workbook's sheet parts: the tokens the tokenizer read itself (tags, comments, processing
// instructions and the rest, each counted once it is read whole) and the tags its scanner of
// skipped subtrees (TXpgReadXML::PassOver) passed over. Each count is a plain member of the
// reader, so the hot loop adds to its own reader and nothing is shared between readers or
// threads. A generated document that loads itself makes this struct its friend, so that its
// reader's counts are read the same way.
#pragma once

#include <cstdint>

#include "xls/package/xpgreadxml.h"

namespace xls {

struct TXpgReadWork {
  static uint64_t TokensRead(const TXpgReadXML& r) { return r.tokensRead_; }
  static uint64_t TagsPassedOver(const TXpgReadXML& r) { return r.tagsPassedOver_; }
  // The reader of a generated document that loads itself.
  template <class TDoc>
  static const TXpgReadXML& ReaderOf(const TDoc& doc) {
    return *doc.FReader;
  }
};

}  // namespace xls
