// The work of an XML tokenizer that a caller counts: the tokens the tokenizer read itself (tags,
// comments, processing instructions and the rest, each counted once it is read whole), the tags
// its scanner of skipped subtrees (TXpgReadXML::PassOver) passed over, the prefixes compared to
// find namespace bindings and the bytes a chunked load read again. A caller hands a count to the
// tokenizer (TXpgReadXML::CountWork) and the loads that follow add to it; a tokenizer handed none,
// as every reader of the engine, counts nothing. Tests bound the work of a load with it. A
// generated document that loads itself makes this struct its friend, so that a caller can hand
// its reader a count the same way.
#pragma once

#include <cstdint>

#include "xls/package/xpgreadxml.h"

namespace xls {

struct TXpgReadWork {
  uint64_t TokensRead = 0;
  uint64_t TagsPassedOver = 0;
  // Prefixes compared while finding namespace bindings (a binding made, ended or looked up).
  uint64_t PrefixesCompared = 0;
  // Bytes a pass of a chunked load (LoadFromReader, LoadFromStream) left for the next pass: a
  // token not finished at the end of the bytes in hand, read again once more bytes came.
  uint64_t BytesRetried = 0;
  // Names of the elements open compared with the end tags of a recovering reading's faults,
  // looking for the element each names (TXpgReadXML::RecoverEndTags).
  uint64_t FaultNamesCompared = 0;

  // The reader of a generated document that loads itself.
  template <class TDoc>
  static TXpgReadXML& ReaderOf(TDoc& doc) {
    return doc.FReader;
  }
};

}  // namespace xls
