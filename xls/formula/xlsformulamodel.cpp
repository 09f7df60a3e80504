/*
 * Default lookups of the formula views, each a linear scan in list order that returns the first
 * match or -1. Names, sheets, tables and columns compare with folded letter case, and external
 * file names with ASCII case only.
 */
#include "xls/formula/xlsformulamodel.h"

#include "platform/casefold.h"
#include "platform/textcodec.h"
#include "xls/model/xlssheetparts.h"

namespace xls {

int32_t TXLSFormulaTables::Find(std::u16string_view name) const {
  for (int32_t t = 0; t < TableCount(); ++t)
    if (kws::SameFolded(TableName(t), name)) return t;
  return -1;
}

// Bounds are inclusive, and when tables overlap the one with the lower index wins.
int32_t TXLSFormulaTables::Find(int32_t col, int32_t row) const {
  for (int32_t t = 0; t < TableCount(); ++t) {
    const TXLSFormulaTableGeometry g = Geometry(t);
    if (col >= g.Col1 && col <= g.Col2 && row >= g.Row1 && row <= g.Row2) return t;
  }
  return -1;
}

int32_t TXLSFormulaTables::FindColumn(int32_t table, std::u16string_view name) const {
  // The text is turned into the column key first, so escaped text in a reference matches the
  // stored column name.
  const std::u16string key = TXc12Tables::ColumnKey(name);
  for (int32_t c = 0; c < ColumnCount(table); ++c)
    if (kws::SameFolded(ColumnName(table, c), key)) return c;
  return -1;
}

int32_t TXLSFormulaWorkbook::FindSheet(std::u16string_view name) const {
  for (int32_t s = 0; s < SheetCount(); ++s)
    if (kws::SameFolded(SheetName(s), name)) return s;
  return -1;
}

int32_t TXLSFormulaWorkbook::FindExternalBook(std::u16string_view fileName) const {
  for (int32_t l = 0; l < ExternalLinkCount(); ++l)
    if (kws::AsciiSameText(ExternalLinkFileName(l), fileName)) return l;
  return -1;
}

int32_t TXLSFormulaWorkbook::FindExternalSheet(int32_t link, std::u16string_view name) const {
  for (int32_t s = 0; s < ExternalSheetCount(link); ++s)
    if (kws::SameFolded(ExternalSheetName(link, s), name)) return s;
  return -1;
}

int32_t TXLSFormulaWorkbook::FindName(std::u16string_view name, int32_t sheet) const {
  // A local name shadows a workbook-wide one of the same text; names local to other sheets are
  // never returned.
  if (sheet >= 0) {
    const int32_t local = FindNameInSheet(name, sheet);
    if (local >= 0) return local;
  }
  for (int32_t n = 0; n < DefinedNameCount(); ++n)
    if (DefinedNameSheet(n) < 0 && kws::SameFolded(DefinedNameName(n), name)) return n;
  return -1;
}

int32_t TXLSFormulaWorkbook::FindNameInSheet(std::u16string_view name, int32_t sheet) const {
  for (int32_t n = 0; n < DefinedNameCount(); ++n)
    if (DefinedNameSheet(n) == sheet && kws::SameFolded(DefinedNameName(n), name)) return n;
  return -1;
}

int32_t TXLSFormulaWorkbook::FindTable(std::u16string_view name, int32_t& sheet) const {
  for (int32_t s = 0; s < SheetCount(); ++s) {
    const TXLSFormulaTables* tables = SheetTables(s);
    const int32_t t = tables ? tables->Find(name) : -1;
    if (t >= 0) {
      // `sheet` is written only on a match; when two sheets hold a table of that name, the earlier
      // sheet wins.
      sheet = s;
      return t;
    }
  }
  return -1;
}

}  // namespace xls
