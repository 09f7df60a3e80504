// What only tests need of the package's tables (xls/base/xlshashindex.h): the content types' keys
// and types, a relationships part's types, an item's children by Id and the container's tables of
// part names and types, so that a test can read the walks over keys that crowd
// (xls/base/detail/hashindexwalks.h).
#pragma once

#include "xls/base/detail/keytableprobe.h"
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
  // The container's: the relationship types kept, the relationships parts read, the parts kept
  // packed and the readers of parts the archive lacks.
  static const TXLSHashIndex& Types(const TOPCContainer& c) { return TKeyTableProbe::Index(c.FTypes); }
  static const TXLSHashIndex& Expanded(const TOPCContainer& c) { return TKeyTableProbe::Index(c.FExpanded); }
  static const TXLSHashIndex& Kept(const TOPCContainer& c) { return TKeyTableProbe::Index(c.FKept); }
  static const TXLSHashIndex& Readers(const TOPCContainer& c) { return TKeyTableProbe::Index(c.FReaders); }
};

}  // namespace xls::detail
