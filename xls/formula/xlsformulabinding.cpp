/*
 * Wires a component's formula handler to its model. TWorkbookView answers the handler's questions
 * about sheets, tables, defined names and external links by reading the component's hub at each
 * call, and TTablesView does the same for one sheet's tables. TFormulaBinding owns the view and
 * the handler over it. BindingOf makes the binding on first use and stores it in the component's
 * formula-service slot, where later calls find it again by a dynamic_cast. When built, the binding
 * sets the component's OnDecodeFormula and registers itself as the compile link of the defined
 * names; its destructor undoes both.
 */
#include "xls/formula/xlsformulabinding.h"

#include <memory>
#include <utility>
#include <vector>

#include "xls/formula/xlsptgs.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {

namespace {

// The tables of one worksheet.
class TTablesView : public TXLSFormulaTables {
 public:
  // Set by TWorkbookView::SheetTables each time the view is handed out; every member below reads
  // through it, so it must be set before any call.
  const TXc12Tables* FTables = nullptr;

  int32_t TableCount() const override { return int32_t(FTables->Count()); }
  std::u16string_view TableName(int32_t t) const override { return Table(t).FName; }
  int32_t ColumnCount(int32_t t) const override { return int32_t(Table(t).ColumnCount()); }
  std::u16string_view ColumnName(int32_t t, int32_t c) const override {
    return Table(t).Columns(size_t(c))->FName;
  }
  // A column whose stored id is not positive answers with its one-based position: column index 2
  // with id 0 answers 3.
  int32_t ColumnId(int32_t t, int32_t c) const override {
    const int32_t id = Table(t).Columns(size_t(c))->FId;
    return id > 0 ? id : c + 1;
  }
  // Fields in order: first column, first row, last column, last row, header row count, totals row
  // count.
  TXLSFormulaTableGeometry Geometry(int32_t t) const override {
    const TXc12Table& table = Table(t);
    return {table.FRef.Col1, table.FRef.Row1,       table.FRef.Col2,
            table.FRef.Row2, table.FHeaderRowCount, table.FTotalsRowCount};
  }
  int32_t Find(std::u16string_view name) const override { return FTables->Find(name); }
  int32_t Find(int32_t col, int32_t row) const override { return FTables->Find(col, row); }

 private:
  // No range check here; the decoder checks a table or column index against TableCount and
  // ColumnCount before it asks for names.
  const TXc12Table& Table(int32_t t) const { return *FTables->Items(size_t(t)); }
};

// The workbook over the hub, read live.
class TWorkbookView : public TXLSFormulaWorkbook {
 public:
  // Holds only the hub, so a load, a clear or a new sheet is seen at the next call without
  // rebuilding the view.
  explicit TWorkbookView(TXc12Manager& manager) : FManager(manager) {}

  int32_t SheetCount() const override { return int32_t(FManager.Worksheets().Count()); }
  std::u16string_view SheetName(int32_t s) const override { return Sheet(s).FName; }
  const TXLSFormulaTables* SheetTables(int32_t s) const override {
    // A sheet without tables is passed over without making its rarer parts.
    const TXc12Tables& tables = std::as_const(Sheet(s)).Tables();
    if (tables.Count() == 0) return nullptr;
    // The cache grows to cover the asked index: sheet 5 on an empty cache gives six slots, and the
    // slots of other sheets stay null until those sheets are asked for.
    if (FTables.size() <= size_t(s)) FTables.resize(size_t(s) + 1);
    if (!FTables[size_t(s)]) FTables[size_t(s)] = std::make_unique<TTablesView>();
    // Re-pointed on every call, so the pointer handed out stays the same object while the binding
    // lives but shows the tables the sheet had at the last call.
    FTables[size_t(s)]->FTables = &tables;
    return FTables[size_t(s)].get();
  }
  int32_t DefinedNameCount() const override { return int32_t(Names().Count()); }
  std::u16string_view DefinedNameName(int32_t n) const override {
    const TXc12DefinedName& name = *Names().Items(size_t(n));
    // A built-in name keeps no text of its own; formula text names it in its file form.
    if (name.Name().empty() && name.BuiltIn() != TXc12BuiltInName::bnNone) {
      // The built-in kind indexes the table of file-form texts; a kind past its end falls through
      // to the name's own text, which is empty here.
      const size_t kind = size_t(name.BuiltIn());
      if (kind < std::size(Xc12BuiltInNameTexts)) return Xc12BuiltInNameTexts[kind];
    }
    return name.Name();
  }
  // The scope used by the lookups below; FindName's last step searches scope -1 for a built-in
  // name that belongs to no sheet.
  int32_t DefinedNameSheet(int32_t n) const override { return Names().Items(size_t(n))->LocalSheetId(); }
  int32_t ExternalLinkCount() const override { return int32_t(FManager.XLinks().Count()); }
  std::u16string_view ExternalLinkFileName(int32_t l) const override { return Link(l).FFilename; }
  int32_t ExternalSheetCount(int32_t l) const override { return int32_t(Link(l).FSheetNames.size()); }
  std::u16string_view ExternalSheetName(int32_t l, int32_t s) const override {
    // at() throws std::out_of_range for a sheet index past the link's list.
    return Link(l).FSheetNames.at(size_t(s));
  }

  int32_t FindSheet(std::u16string_view name) const override { return FManager.Worksheets().Find(name); }
  int32_t FindTable(std::u16string_view name, int32_t& sheet) const override {
    return FManager.Worksheets().FindTable(name, sheet);
  }
  int32_t FindExternalSheet(int32_t link, std::u16string_view name) const override {
    return Link(link).FindSheetName(name);
  }
  // The model's lookups skip deleted names; a built-in name is found by its file form.
  int32_t FindName(std::u16string_view name, int32_t sheet) const override {
    // Search order: the model's lookup of the name for this sheet, then a built-in name local to
    // the sheet, then a built-in name of scope -1. With sheet -1 the middle step is skipped,
    // because the last step covers it.
    int32_t i = Names().FindId(name, sheet);
    if (i < 0 && sheet >= 0) i = FindBuiltIn(name, sheet);
    return i >= 0 ? i : FindBuiltIn(name, -1);
  }
  int32_t FindNameInSheet(std::u16string_view name, int32_t sheet) const override {
    // Unlike FindName, the search never leaves the given sheet.
    const int32_t i = Names().FindIdInSheet(name, sheet);
    return i >= 0 ? i : FindBuiltIn(name, sheet);
  }

 private:
  TXc12DataWorksheet& Sheet(int32_t s) const { return *FManager.Worksheets().Items(size_t(s)); }
  const TXc12DefinedNames& Names() const { return FManager.Workbook().DefinedNames(); }
  const TXc12XExternalBook& Link(int32_t l) const {
    return FManager.XLinks().Items(size_t(l))->FExternalBook;
  }
  int32_t FindBuiltIn(std::u16string_view text, int32_t sheet) const {
    // The text must equal a file-form text exactly. Within that kind, the first name that is not
    // deleted, has no text of its own and has the same scope wins; -1 when no kind and name match.
    for (size_t kind = 0; kind < std::size(Xc12BuiltInNameTexts); ++kind) {
      if (Xc12BuiltInNameTexts[kind] != text) continue;
      const TXc12DefinedNames& names = Names();
      for (size_t n = 0; n < names.Count(); ++n) {
        const TXc12DefinedName& d = *names.Items(n);
        if (!d.Deleted() && d.Name().empty() && size_t(d.BuiltIn()) == kind && d.LocalSheetId() == sheet)
          return int32_t(n);
      }
    }
    return -1;
  }

  TXc12Manager& FManager;
  // Mutable because SheetTables is const but fills this cache on demand.
  mutable std::vector<std::unique_ptr<TTablesView>> FTables;
};

// What the component keeps: the views, the handler over them and the names' compile link.
class TFormulaBinding : public TXLSFactoryObject, public TXLSNameFormulas, public TXLSFormulaFlags {
 public:
  // FView is declared before FHandler, so it is built first and the handler can take it by
  // reference. The separators are read once, when the binding is made.
  explicit TFormulaBinding(TXLSBook& book)
      : FBook(book),
        FView(book.Manager()),
        FHandler(FView, *book.Manager().Errors(), FormulaSeparatorsOf(book)) {
    // A formula stored for another cell (Moved) is decoded from a shifted copy, so the stored
    // tokens stay as they are. The cells view lets tokens that stand for another cell read that
    // cell's formula.
    book.OnDecodeFormula = [this](TXLSWorksheet& sheet, const TXLSStoredPtgs& ptgs) {
      TXLSFormulaCellsOf cells(sheet.Cells());
      if (!ptgs.Moved()) return FHandler.DecodeFormula(&cells, sheet.Index(), ptgs.Ptgs, false);
      std::vector<uint8_t> moved(ptgs.Ptgs.begin(), ptgs.Ptgs.end());
      FHandler.AdjustCell(moved, ptgs.DeltaCol, ptgs.DeltaRow, false);
      return FHandler.DecodeFormula(&cells, sheet.Index(), moved, false);
    };
    // Only a names list of the model's TXLSNames type gets the compile link; any other kind of
    // list is left without one.
    if (auto* names = dynamic_cast<TXLSNames*>(&book.Manager().Workbook().DefinedNames()))
      names->SetFormulas(this);
    FHandler.SetFormulasUncalced(book.FormulasUncalced());
  }
  ~TFormulaBinding() override {
    // Unhooks only while this binding is still the installed link, so a link installed by another
    // binding since then is kept.
    if (auto* names = dynamic_cast<TXLSNames*>(&FBook.Manager().Workbook().DefinedNames());
        names && names->Formulas() == this)
      names->SetFormulas(nullptr);
    FBook.OnDecodeFormula = nullptr;
  }

  bool FormulasUncalced() const override { return FHandler.FormulasUncalced(); }
  void SetFormulasUncalced(bool v) override { FHandler.SetFormulasUncalced(v); }

  // Sheet -1: a name's formula is compiled with no current sheet.
  std::vector<uint8_t> EncodeName(std::u16string_view text) override {
    return FHandler.EncodeFormula(text, -1);
  }
  std::u16string DecodeName(std::span<const uint8_t> ptgs, bool saveToFile) override {
    // No cells view: a name's tokens that stand for another cell raise "Decode formula with ACells
    // = Nil".
    return FHandler.DecodeFormula(nullptr, -1, ptgs, saveToFile);
  }
  // Legacy 3-D references find their sheet through the legacy reader's external references.
  // A legacy area comes back with its column words as stored (column in bits 0-13, bit 14 set for
  // a relative column, bit 15 for a relative row); names keep the own form (bit 15 of a column,
  // bit 31 of a row set when absolute), so the flags are turned over here.
  uint8_t NameArea(std::span<const uint8_t> ptgs, TXLS3dCellArea& area) override {
    // The work is done on a copy and written back only when PtgsToArea3d finds an area, so on
    // failure (kind 0) the caller's area is unchanged.
    TXLS3dCellArea found = area;
    const uint8_t kind = PtgsToArea3d(ptgs, found, FBook.Manager().FExtSheet97);
    if (kind == 0) return 0;
    // Only tokens that begin with 0xFF have their flags turned over.
    if (!ptgs.empty() && ptgs[0] == 0xFF) {
      auto own = [](int32_t& col, int32_t& row) {
        const uint32_t word = uint32_t(col) & 0xFFFF;
        // Example: a stored column word 0x4005 with row 9 gives column 5 (bit 14 set, so no
        // 0x8000: relative) and row 0x80000009 (bit 15 of the word clear, so the row is absolute).
        col = int32_t((word & 0x3FFF) | ((word & 0x4000) ? 0 : 0x8000));
        row = int32_t((uint32_t(row) & 0xFFFF) | ((word & 0x8000) ? 0 : 0x80000000u));
      };
      own(found.Col1, found.Row1);
      own(found.Col2, found.Row2);
    }
    area = found;
    return kind;
  }

  TXLSBook& FBook;
  TWorkbookView FView;
  TXLSFormulaHandler FHandler;
};

TFormulaBinding& BindingOf(TXLSBook& book) {
  // A service of any other type in the slot is replaced by a new binding.
  if (auto* b = dynamic_cast<TFormulaBinding*>(book.FormulaService())) return *b;
  auto binding = std::make_unique<TFormulaBinding>(book);
  // The reference is taken before ownership moves into the slot, which keeps the binding alive as
  // long as the component.
  TFormulaBinding& ref = *binding;
  book.SetFormulaService(std::move(binding));
  return ref;
}

}  // namespace

// The list separator comes from the hub's row separator and the array column separator from its
// column separator; only the decimal separator comes from the settings.
TXLSFormulaSeparators FormulaSeparatorsOf(TXLSBook& book) {
  TXLSFormulaSeparators s;
  s.List = book.Manager().FRowSeparator;
  s.Decimal = book.Settings().DecimalSeparator;
  s.ArrayCol = book.Manager().FColSeparator;
  return s;
}

TXLSCellFormula TXLSFormulaCellsOf::GetFormula(int32_t col, int32_t row) const {
  TXLSCellFormula f;
  TXLSCellItem cell;
  // A missing cell, or a cell that holds no formula, returns the result unfilled (neither tokens
  // nor text); the decoder raises "Formula is not compiled" for it.
  if (!FCells.FindCell(col, row, cell)) return f;
  switch (FCells.CellType(cell)) {
    case TXLSCellType::xctFloatFormula:
    case TXLSCellType::xctStringFormula:
    case TXLSCellType::xctBooleanFormula:
    case TXLSCellType::xctErrorFormula:
      break;
    default:
      return f;
  }
  if (FCells.IsFormulaCompiled(cell)) {
    const TXLSStoredPtgs ptgs = FCells.GetFormulaTokens(cell);
    f.kind = TXLSCellFormula::Tokens;
    // Unmoved tokens are handed out as a view into the cell store itself.
    f.ptgs = ptgs.Ptgs;
    if (ptgs.Moved()) {
      // Moved tokens, and formula text, are handed out from FMoved and FText, so they stay valid
      // only until the next GetFormula on this view.
      FMoved.assign(ptgs.Ptgs.begin(), ptgs.Ptgs.end());
      AdjustPtgs(FMoved, ptgs.DeltaCol, ptgs.DeltaRow, false);
      f.ptgs = FMoved;
    }
  } else {
    FText = FCells.GetFormula(cell);
    f.kind = TXLSCellFormula::Text;
    f.text = FText;
  }
  return f;
}

// The first call on a component makes the binding; every later call returns the same handler.
TXLSFormulaHandler& FormulaHandlerOf(TXLSBook& book) { return BindingOf(book).FHandler; }

// Called for its side effect only: it makes sure the binding exists.
void AttachFormulaBinding(TXLSBook& book) { FormulaHandlerOf(book); }

const TXLSFormulaWorkbook& FormulaWorkbookOf(TXLSBook& book) { return BindingOf(book).FView; }

}  // namespace xls
