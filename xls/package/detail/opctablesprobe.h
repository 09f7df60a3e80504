// What only tests need of the package's tables (xls/base/xlshashindex.h): the content types' keys
// and types, a relationships part's types and an item's children by Id, so that a test can read the walks
// over keys that crowd (xls/base/detail/hashindexwalks.h).
#pragma once

#include "xls/base/xlshashindex.h"
#include "xls/package/detail/opcparts.h"
#include "xls/package/xlspackageopc.h"

namespace xls::detail {

struct TOPCTablesProbe {
  static const TXLSHashIndex& Keys(const TOPC_ContentTypes& types) { return types.FTable; }
  static const TXLSHashIndex& Types(const TOPC_ContentTypes& types) { return types.FTypeTable; }
  static const TXLSHashIndex& Types(const TOPCRelationshipsPart& part) { return part.FTypeIndex; }
  // An item's children by Id (empty while it has a few).
  static const TXLSHashIndex& Ids(const TOPCItem& item) { return item.FKids->Table; }
};

}  // namespace xls::detail
