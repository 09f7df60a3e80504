// The legacy road of the spreadsheet component: the engine (xls/engine) makes every `TXLSBook`
// read .xls workbooks (BIFF8 "Workbook" and BIFF5/7 "Book" streams of a compound file, bare
// BIFF2-4 files) through the legacy reader object `TBIFF5` with this library's record handlers.
// The reader object stays with the component after the load (`TXLSBook::BIFF()`). The reading's
// entry is internal to the engine (detail/legacyworkbook.h).
#pragma once

namespace xls {
class TXLSBook;
}

namespace xls::biff {

// The engine's `AfterReadLegacy`: the kept reader object's pictures and notes into the model.
void PutLegacyDrawingsIntoModel(TXLSBook& book);

}  // namespace xls::biff
