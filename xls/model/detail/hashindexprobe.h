// What only tests need of the lists that keep a seeded hash index (xls/base/xlshashindex.h): a
// sheet list's index of folded names and of its tables' names, the defined names' index, a pivot
// field's index of distinct values, and the key of a name and the hash of a value under a seed the
// test gives, so that a test can choose keys
// that crowd under that seed and read the walks over them (xls/base/detail/hashindexwalks.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/detail/keytableprobe.h"
#include "xls/base/xlshashindex.h"
#include "xls/model/xlsimages.h"
#include "xls/model/xlsshareditems.h"
#include "xls/model/xlssheetparts.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls::detail {

struct THashIndexProbe {
  static TXLSHashIndex& Index(const TXc12DataWorksheets& sheets) { return sheets.FNames; }
  static TXLSHashIndex& TableIndex(const TXc12DataWorksheets& sheets) { return sheets.FTableNames; }
  static TXLSHashIndex& Index(const TXLSUniqueSharedItemsValues& values) { return values.FIndex; }
  static TXLSHashIndex& Index(const TXc12DefinedNames& names) { return names.FHash; }
  // A sheet's comments by cell.
  static const TXLSHashIndex& Index(const TXc12Comments& comments) {
    return TKeyTableProbe::Index(comments.FByCell);
  }
  // A workbook's pictures by file id.
  static const TXLSHashIndex& Index(const TXc12GraphicImages& images) {
    return TKeyTableProbe::Index(images.FByFileId);
  }
  // A workbook's pictures by the identifiers a drawing names them by (FindByRId), and the keys
  // compared in finding them so far: one a picture found, where a scan looked at every image.
  static const TXLSHashIndex& RIdIndex(const TXc12GraphicImages& images) {
    return TKeyTableProbe::Index(images.FByRId);
  }
  static uint64_t RIdKeysCompared(const TXc12GraphicImages& images) {
    return TKeyTableProbe::EqualOf(images.FByRId).Compared;
  }
  // The key those identifiers are found by.
  static std::u16string RIdKey(std::u16string_view drawingId, std::u16string_view id) {
    return TXc12GraphicImages::RIdKey(drawingId, id);
  }
  // The key a defined name of that scope (-1: the workbook) and name is hashed by.
  static std::u16string NameKey(int32_t sheetId, std::u16string_view name) {
    return TXc12DefinedNames::NameKey(sheetId, name);
  }
  static uint64_t ValueHash(const TXLSSharedItemsValue& v, uint64_t seed) {
    return TXLSUniqueSharedItemsValues::HashOf(v, seed);
  }
};

}  // namespace xls::detail
