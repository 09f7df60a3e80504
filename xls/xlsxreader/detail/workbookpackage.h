// The package reader's entry, internal to the engine: only the engine's file readers
// (xls/engine/xlsengine.cpp) call it, inside the component's one `Read` that the loads of
// xls/engine/xlsfileload.h reach; tests call it to read a package on one inflate road. Everyone
// else loads a workbook through those loads, which tell the file's kind, open only regular files
// and leave the component empty on any failure.
#pragma once

#include "xls/package/xlszip.h"

namespace kws {
class ByteSource;
}

namespace xls {

class TXLSBook;

// The engine's `ReadPackage`: the zip's bytes (in memory, or an open file read on demand) into
// the model of `book`, with the component's formula handler and progress event.
void ReadWorkbookPackage(TXLSBook& book, const kws::ByteSource& zip,
                         TZipInflateRoad road = TZipInflateRoad::Auto);

}  // namespace xls
