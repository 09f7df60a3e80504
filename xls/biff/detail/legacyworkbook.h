// The legacy reader's entry, internal to the engine: only the engine's file readers
// (xls/engine/xlsengine.cpp) call it, inside the component's one `Read` that the loads of
// xls/engine/xlsfileload.h reach. Everyone else loads a workbook through those loads, which tell
// the file's kind, open only regular files and leave the component empty on any failure.
#pragma once

#include <cstdint>
#include <span>

namespace kws {
class ByteSource;
class CfbStorage;
}  // namespace kws

namespace xls {
class TXLSBook;
}

namespace xls::biff {

// The engine's `ReadLegacy`: a legacy workbook's bytes into the component's model.
void ReadLegacyWorkbook(TXLSBook& book, std::span<const uint8_t> data);
// The same over bytes taken from a source (the engine's `ReadLegacyFile`): a compound file in an
// open file is read on demand. `root`: the compound file's root storage when the caller has
// opened it over `data` (it lives for the call), so that its directory is not read again.
void ReadLegacyWorkbook(TXLSBook& book, const kws::ByteSource& data, const kws::CfbStorage* root = nullptr);

}  // namespace xls::biff
