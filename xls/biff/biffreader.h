// The legacy road of the spreadsheet component: the engine (xls/engine) makes every `TXLSBook`
// read .xls workbooks (BIFF8 "Workbook" and BIFF5/7 "Book" streams of a compound file, bare
// BIFF2-4 files) through the legacy reader object `TBIFF5` with this library's record handlers.
// The reader object stays with the component after the load (`TXLSBook::BIFF()`).
#pragma once

#include <cstdint>
#include <span>

namespace kws {
class ByteSource;
}

namespace xls {
class TXLSBook;
}

namespace xls::biff {

// The reading itself (the engine's `ReadLegacy`): a legacy workbook's bytes into the component's
// model.
void ReadLegacyWorkbook(TXLSBook& book, std::span<const uint8_t> data);
// The same over bytes taken from a source (the engine's `ReadLegacyFile`): a compound file in an
// open file is read on demand.
void ReadLegacyWorkbook(TXLSBook& book, const kws::ByteSource& data);

// The engine's `AfterReadLegacy`: the kept reader object's pictures and notes into the model.
void PutLegacyDrawingsIntoModel(TXLSBook& book);

}  // namespace xls::biff
