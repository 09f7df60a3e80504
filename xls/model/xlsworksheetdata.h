// The data of one worksheet (its cell store and every other part a worksheet part or a legacy
// sheet substream carries) and the hub's list of them.
//
// Readers add one object per sheet in workbook order and fill it; the sheet objects of the
// component wrap them. A sheet name used in reference text is quoted unless it is made of ASCII
// letters and digits only; inside the quotes an apostrophe is doubled ('Bob''s'), which is how
// ECMA-376 formula text and the legacy formula text both escape it.
// Design choice: the members that belong to later layers (the drawing document, the pivot
// tables) are held here as the model's own interfaces and made by the makers those layers
// register, so the model includes no header of theirs; the lists the class factory makes
// (hyperlinks, merged cells, autofilter, conditional formats, data validations) are created
// through it so that the editing layer can put its own subclasses in. The legacy (VML) drawing
// is kept as the package layer's tree with the part's relationships, since nothing in the model
// reads it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/smallpool.h"
#include "xls/base/xlshashindex.h"
#include "xls/base/xlskeptxml.h"
#include "xls/base/xlskeytable.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsclassfactory.h"
#include "xls/model/xlsdrawinglists.h"
#include "xls/model/xlspivotlists.h"
#include "xls/model/xlssheetextras.h"
#include "xls/model/xlssheetobjects.h"
#include "xls/model/xlssheetparts.h"
#include "xls/model/xlsutils.h"

namespace xls {

namespace detail {
struct THashIndexProbe;
struct TRepeatedNamesProbe;
}  // namespace detail

class TXc12DataSST;
class TXc12DataStyleSheet;

class TXc12DataWorksheet : public TIndexObject, public kws::PooledObject {
 public:
  TXc12DataWorksheet(TXLSClassFactory* factory, int32_t index, TXc12DataSST* sst,
                     TXc12DataStyleSheet* styles);
  ~TXc12DataWorksheet() override;
  TXc12DataWorksheet(const TXc12DataWorksheet&) = delete;
  TXc12DataWorksheet& operator=(const TXc12DataWorksheet&) = delete;

  // The cell store, made at the first call: most sheets of a workbook of many may hold no cell,
  // and a store costs its tables and block manager. MadeCells gives it as made so far, nullptr
  // before (a sheet without a store holds no cell).
  TXLSCellMMU& Cells() {
    if (!FCells) [[unlikely]]
      MakeCells();
    return *FCells;
  }
  TXLSCellMMU* MadeCells() const { return FCells.get(); }
  // The store's CalcDimensions; a sheet without a store answers as an empty store does (its area
  // (0, 0, 0, 0), true) and makes none.
  bool CalcDimensions();
  TXc12Columns& Columns() { return FColumns; }
  // Comments, tables, protected ranges, scenarios, consolidation, phonetic settings, custom
  // properties, OLE objects, controls, web publish items, the legacy drawing, print options,
  // margins, header and footer, cell watches and ignored errors: the non-const accessors make them
  // at their first call (see TRareParts); the const ones make nothing.
  TXc12Comments& Comments();
  const TXc12Comments& Comments() const;
  TXc12Tables& Tables();
  const TXc12Tables& Tables() const;
  // The sheet's pivot tables (made by the registered pivot maker on first use); nullptr when no
  // pivot library has registered.
  TXc12PivotTableList* PivotTables();
  // The pivot tables when PivotTables() has made them; nullptr otherwise (makes nothing).
  TXc12PivotTableList* MadePivotTables() const { return FPivotTables.get(); }
  // The sheet's drawing document: nullptr until MakeDrawing; MakeDrawing makes it through the
  // class factory (kind xcftDrawing, the graphic manager as owner) or the registered maker, and
  // gives nullptr when no drawing library has registered.
  TXc12DrawingDocument* Drawing() const { return FDrawing.get(); }
  TXc12DrawingDocument* MakeDrawing(TXc12GraphicManager& graphics);
  // The lists below (hyperlinks, merged cells, autofilter, conditional formats, validations),
  // custom views, sort state and smart tags are made at their first use: most sheets have none,
  // and a legacy file may list tens of thousands of sheets.
  TXc12Hyperlinks& Hyperlinks();
  // These as made so far, nullptr for one not made yet (that holds nothing); they make nothing.
  TXc12Hyperlinks* MadeHyperlinks() const { return FHyperlinks.get(); }
  TXc12MergedCells* MadeMergedCells() const { return FMergedCells.get(); }
  TXc12AutoFilter* MadeAutofilter() const { return FAutofilter.get(); }
  TXc12ConditionalFormattings* MadeConditionalFormatting() const { return FConditionalFormatting.get(); }
  TXc12DataValidations* MadeDataValidations() const { return FDataValidations.get(); }
  TXc12MergedCells& MergedCells();
  TXc12AutoFilter& Autofilter();
  TXc12CustomSheetViews& CustomSheetViews();
  TXc12SortState& SortState();
  // Made by the class factory (kind xcftConditionalFormats), the component's list without one.
  TXc12ConditionalFormattings& ConditionalFormatting();
  TXc12SmartTags& SmartTags();
  // The first view as the sheet has it, making none: a new sheet's default view until SheetViews
  // makes it, nullptr for a sheet without views.
  const TXc12SheetView* FirstView() const;
  TXc12SheetViews& SheetViews() {
    if (FDefaultViewDue) [[unlikely]]
      MakeDefaultView();
    return FSheetViews;
  }
  // The sheet's properties and its format and calculation properties: made with the rare parts
  // (see TRareParts) by the non-const accessors, read as a sheet's defaults by the const ones until
  // then.
  TXc12SheetPr& SheetPr();
  const TXc12SheetPr& SheetPr() const;
  TXc12SheetFormatPr& SheetFormatPr();
  const TXc12SheetFormatPr& SheetFormatPr() const;
  TXc12SheetCalcPr& SheetCalcPr();
  const TXc12SheetCalcPr& SheetCalcPr() const;
  TXc12SheetProtection& SheetProtection() { return FSheetProtection; }
  std::vector<std::unique_ptr<TXc12ProtectedRange>>& ProtectedRanges();
  const std::vector<std::unique_ptr<TXc12ProtectedRange>>& ProtectedRanges() const;
  // Made by the class factory (kind xcftDataValidations), the model's own list without one.
  TXc12DataValidations& DataValidations();
  // Appends a validation made by the class factory (the model's own class without one).
  TXc12DataValidation* AddDataValidation() { return DataValidations().AddDV(); }
  TXc12Scenarios& Scenarios();
  const TXc12Scenarios& Scenarios() const;
  TXc12DataConsolidate& DataConsolidate();
  const TXc12DataConsolidate& DataConsolidate() const;
  TXc12PhoneticPr& PhoneticPr();
  const TXc12PhoneticPr& PhoneticPr() const;
  TXc12CustomProperties& CustomProperties();
  const TXc12CustomProperties& CustomProperties() const;
  TXc12OleObjects& OleObjects();
  const TXc12OleObjects& OleObjects() const;
  TXc12Controls& Controls();
  const TXc12Controls& Controls() const;
  TXc12WebPublishItems& WebPublishItems();
  const TXc12WebPublishItems& WebPublishItems() const;
  // The legacy drawing part's tree (comment shapes taken out to their comments) and its
  // relationships, "type&target" each; empty when the sheet names none.
  TXc12KeptXml& VmlDrawing();
  const TXc12KeptXml& VmlDrawing() const;
  std::vector<std::u16string>& VmlDrawingRels();
  const std::vector<std::u16string>& VmlDrawingRels() const;
  TXc12PrintOptions& PrintOptions();
  const TXc12PrintOptions& PrintOptions() const;
  TXc12PageMargins& PageMargins();
  const TXc12PageMargins& PageMargins() const;
  TXc12PageSetup& PageSetup() { return FPageSetup; }
  TXc12HeaderFooter& HeaderFooter();
  const TXc12HeaderFooter& HeaderFooter() const;
  std::vector<TXc12Break>& RowBreaks() { return FRowBreaks; }
  std::vector<TXc12Break>& ColBreaks() { return FColBreaks; }
  TCellRefs& CellWatches();
  const TCellRefs& CellWatches() const;
  std::vector<std::unique_ptr<TXc12IgnoredError>>& IgnoredErrors();
  const std::vector<std::unique_ptr<TXc12IgnoredError>>& IgnoredErrors() const;

  TXLSCellArea Dimension() const { return FCells ? FCells->FDimension : FDimensionNoCells; }
  void SetDimension(const TXLSCellArea& a) { (FCells ? FCells->FDimension : FDimensionNoCells) = a; }
  // The name as reference text names it: unchanged when made of ASCII letters and digits only
  // (also when empty), else in apostrophes with inner apostrophes doubled.
  std::u16string QuotedName() const;

  // The sheet's name, read-only: the list's Add and Rename are its only writers, so that the
  // list's index of folded names never holds a name the sheet no longer has.
  const std::u16string& FName = FNameHeld;
  int32_t FSheetId = 0;
  TXc12Visibility FState = TXc12Visibility::x12vVisible;
  std::u16string FRId;
  bool FIsChartSheet = false;

 private:
  std::u16string FNameHeld;  // FName's text, written by the list alone
  TXLSClassFactory* FClassFactory;
  TXc12DataSST* FSST;
  TXc12DataStyleSheet* FStyles;
  // The parts that few sheets have (comments, tables, scenarios, print options and margins,
  // header and footer, objects, the legacy drawing, ...): made at the first call of a non-const
  // accessor of one of them. The const accessors read them as made so far, or a sheet's defaults
  // (one shared object that holds nothing) without making them, so that reading an empty sheet
  // makes nothing.
  struct TRareParts;
  TRareParts& Rare();
  const TRareParts& RareAsMade() const;
  std::unique_ptr<TRareParts> FRare;
  // The list's record of sheets whose tables were reached to be changed (the non-const Tables),
  // this sheet put on it once until the list's table index takes it; nullptr outside a list.
  friend class TXc12DataWorksheets;
  std::vector<TXc12DataWorksheet*>* FTablesTouched = nullptr;
  bool FTablesOnRecord = false;
  // A new sheet has one view, made at the first SheetViews call, not with the sheet: a sheet that
  // nothing asks for its views costs none.
  bool FDefaultViewDue = true;
  void MakeDefaultView();
  void MakeCells();
  // The store's sheet index (the sheet's position when it was added) and, while no store is made,
  // the area Dimension gives (then the store's).
  int32_t FCellsIndex;
  TXLSCellArea FDimensionNoCells{-1, -1, -1, -1};
  std::unique_ptr<TXLSCellMMU> FCells;
  TXc12Columns FColumns;
  std::unique_ptr<TXc12Hyperlinks> FHyperlinks;
  std::unique_ptr<TXc12MergedCells> FMergedCells;
  std::unique_ptr<TXc12AutoFilter> FAutofilter;
  std::unique_ptr<TXc12CustomSheetViews> FCustomSheetViews;
  std::unique_ptr<TXc12SortState> FSortState;
  std::unique_ptr<TXc12PivotTableList> FPivotTables;
  std::unique_ptr<TXc12DrawingDocument> FDrawing;
  std::unique_ptr<TXc12ConditionalFormattings> FConditionalFormatting;
  std::unique_ptr<TXc12SmartTags> FSmartTags;
  TXc12SheetViews FSheetViews;
  TXc12SheetProtection FSheetProtection;
  std::unique_ptr<TXc12DataValidations> FDataValidations;
  TXc12PageSetup FPageSetup;
  std::vector<TXc12Break> FRowBreaks, FColBreaks;
};

// The hub's sheets in workbook order, found by name through an index of their folded names.
//
// Design choice: a sheet's name is found through a seeded hash of its folded name
// (xlshashindex.h), not by comparing it with every sheet's, so that a workbook of tens of
// thousands of sheets and as many names and formulas naming them loads in linear time, a name
// that no sheet has included. What keeps the index true: a sheet's name has two writers, `Add`
// (the name it is read with) and `Rename`, both the list's (the sheet's FName is a read-only
// view, so no other code can write it); the sheets added since the last lookup are indexed at the
// next one, `Rename` moves an indexed sheet's entry, and `Delete`, `Extract` and `Clear` drop the
// index. A lookup trusts it, a miss as much as a hit. Tables are found by name over all sheets
// through an index of the same kind (FindTable).
class TXc12DataWorksheets : public TIndexObjectList {
 public:
  TXc12DataWorksheets(TXLSClassFactory* factory, TXc12DataSST* sst, TXc12DataStyleSheet* styles)
      : FClassFactory(factory), FSST(sst), FStyles(styles) {}
  // Appends a new sheet named `name`; its sheet id is sheetId when >= 0, else the new count.
  TXc12DataWorksheet* Add(int32_t sheetId, std::u16string_view name = {});
  // Frees every sheet, then clears the shared string table and the style sheet.
  void Clear();
  void Delete(size_t index);
  std::unique_ptr<TIndexObject> Extract(size_t index);
  // Position of the first sheet with this name (case folded, platform/casefold.h); -1 when none.
  int32_t Find(std::u16string_view name) const;
  // The first table with this name (case folded) over all sheets, in sheet order: its position in
  // its sheet's tables and the sheet's in `sheet`; -1 when none.
  int32_t FindTable(std::u16string_view name, int32_t& sheet) const;
  // Gives the sheet at `index` the name, as found from then on.
  void Rename(size_t index, std::u16string_view name);
  // Gives each sheet whose name folds to an earlier sheet's ("SHEET1" after "Sheet1") a name of its
  // own, as LibreOffice gives one on load: the name, cut to leave room, followed by " (2)", " (3)", ...,
  // the first that no sheet has. The sheets renamed, each with the name it had.
  std::vector<std::pair<size_t, std::u16string>> RenameRepeatedNames();
  TXc12DataWorksheet* Items(size_t index) const {
    return static_cast<TXc12DataWorksheet*>(TIndexObjectList::Items(index));
  }

 private:
  friend struct detail::THashIndexProbe;
  friend struct detail::TRepeatedNamesProbe;
  // The runs of suffixes known taken while repeated names are renamed, [From, Next), by folded
  // base: keys the file chooses, so the seeded table.
  struct TSuffixRun {
    uint32_t From, Next;
  };
  using TSuffixRuns = TXLSKeyMap<std::u16string, TSuffixRun>;
  // RenameRepeatedNames with each lookup of a name through `find` (Find, or a test's count of it)
  // and the runs kept in `runs` (the renaming's own, or one whose walks a test reads).
  std::vector<std::pair<size_t, std::u16string>> RenameRepeatedNames(
      const std::function<int32_t(std::u16string_view)>& find, TSuffixRuns& runs);
  void DropIndex() const;
  // The hash of a folded name under the seed of `index` (FNames or FTableNames).
  static uint64_t HashOf(const TXLSHashIndex& index, std::u16string_view folded);

  TXLSClassFactory* FClassFactory;
  TXc12DataSST* FSST;
  TXc12DataStyleSheet* FStyles;
  // The first sheet of each folded name, by position; the folded name of each sheet indexed (the
  // first FFolded.size() sheets), as it was indexed.
  mutable TXLSHashIndex FNames;
  mutable std::vector<std::u16string> FFolded;
  // The tables of all sheets by folded name, the same way: each table indexed (its sheet, its
  // position there, its folded name as indexed), the first in sheet order placed; the tables of the
  // sheets on FTablesTouched taken in at the next lookup (a reader names a table after its Add).
  struct TTableEntry {
    int32_t Sheet, Table;
    std::u16string Folded;
  };
  void IndexTables(TXc12DataWorksheet& sheet) const;
  // Every sheet's tables indexed anew at the next lookup.
  void DropTableIndex() const;
  mutable TXLSHashIndex FTableNames;
  mutable std::vector<TTableEntry> FTables;
  mutable std::vector<uint32_t> FTablesIndexed;  // by sheet: its tables indexed
  mutable std::vector<TXc12DataWorksheet*> FTablesTouched;
  mutable bool FTablesAll = true;
};

// Sheet names in reference text: `name` quoted as QuotedName does.
std::u16string QuoteSheetName(std::u16string_view name);
// At most `maxUnits` UTF-16 units of `name`, one fewer when the cut would split a surrogate pair.
std::u16string CutSheetName(std::u16string_view name, size_t maxUnits = 31);

}  // namespace xls
