/*
 * Holds one worksheet's parts and the workbook's ordered list of them, with lookups by name. A
 * sheet makes most parts at its first non-const access. The rare ones come together in one
 * TRareParts block, and several lists come through the class factory with a fallback to a model
 * class. Const accessors read a shared empty block and make nothing. The list keeps two lazily
 * updated hash indexes of folded names, one of sheets and one of tables over all sheets. Find and
 * FindTable bring these up to date before looking up, Rename patches the sheet index, and Extract
 * and Clear drop both.
 */
#include "xls/model/xlsworksheetdata.h"

#include <functional>
#include <string>
#include <utility>

#include "platform/casefold.h"
#include "platform/textcodec.h"
#include "xls/base/xlskeytable.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"

namespace xls {

// Plain means every unit is an ASCII letter or digit, so an empty name comes back unchanged.
// Anything else quotes the name, even an underscore or a non-ASCII letter: "My Sheet" gives 'My
// Sheet'.
std::u16string QuoteSheetName(std::u16string_view name) {
  bool plain = true;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) plain = false;
  if (plain) return std::u16string(name);
  std::u16string s = u"'";
  for (char16_t c : name) {
    s += c;
    // Each apostrophe is followed by its double, so a lone apostrophe appears only as the closing
    // quote.
    if (c == u'\'') s += u'\'';
  }
  s += u'\'';
  return s;
}

std::u16string CutSheetName(std::u16string_view name, size_t maxUnits) {
  if (name.size() <= maxUnits) return std::u16string(name);
  size_t n = maxUnits;
  // Example: with maxUnits 3 and units a, b, U+D83D, U+DE00, the unit at 2 is a high surrogate. n
  // falls to 2 and "ab" is kept rather than half a pair. With maxUnits 0 the result is empty.
  if (n > 0 && name[n - 1] >= 0xD800 && name[n - 1] <= 0xDBFF) --n;  // high surrogate: keep the pair whole
  return std::u16string(name.substr(0, n));
}

// Grouped so that a sheet with none of these parts costs one null pointer. The whole block is made
// at the first non-const access to any member.
struct TXc12DataWorksheet::TRareParts {
  TXc12Comments Comments;
  TXc12Tables Tables;
  std::vector<std::unique_ptr<TXc12ProtectedRange>> ProtectedRanges;
  TXc12Scenarios Scenarios;
  TXc12DataConsolidate DataConsolidate;
  TXc12PhoneticPr PhoneticPr;
  TXc12CustomProperties CustomProperties;
  TXc12OleObjects OleObjects;
  TXc12Controls Controls;
  TXc12WebPublishItems WebPublishItems;
  TXc12KeptXml VmlDrawing;
  std::vector<std::u16string> VmlDrawingRels;
  TXc12PrintOptions PrintOptions;
  TXc12PageMargins PageMargins;
  TXc12HeaderFooter HeaderFooter;
  TCellRefs CellWatches;
  std::vector<std::unique_ptr<TXc12IgnoredError>> IgnoredErrors;
  TXc12SheetPr SheetPr;
  TXc12SheetFormatPr SheetFormatPr;
  TXc12SheetCalcPr SheetCalcPr;
};

TXc12DataWorksheet::TRareParts& TXc12DataWorksheet::Rare() {
  // Only made here and never reset, so references the accessors return stay valid for the sheet's
  // life.
  if (!FRare) FRare = std::make_unique<TRareParts>();
  return *FRare;
}

const TXc12DataWorksheet::TRareParts& TXc12DataWorksheet::RareAsMade() const {
  // One function-local const object shared by every sheet and built on first use. Once Rare() has
  // run, reads see the sheet's own block instead.
  static const TRareParts kNone;
  return FRare ? *FRare : kNone;
}

TXc12Comments& TXc12DataWorksheet::Comments() { return Rare().Comments; }
const TXc12Comments& TXc12DataWorksheet::Comments() const { return RareAsMade().Comments; }
TXc12Tables& TXc12DataWorksheet::Tables() {
  // Puts the sheet on the list's record at most once until FindTable or DropTableIndex takes it
  // and clears the flag. This happens even when the caller only reads, since a non-const reference
  // lets the tables change. Outside a list the pointer is null and nothing is recorded.
  if (FTablesTouched && !FTablesOnRecord) {
    FTablesOnRecord = true;
    FTablesTouched->push_back(this);
  }
  return Rare().Tables;
}
const TXc12Tables& TXc12DataWorksheet::Tables() const { return RareAsMade().Tables; }
std::vector<std::unique_ptr<TXc12ProtectedRange>>& TXc12DataWorksheet::ProtectedRanges() {
  return Rare().ProtectedRanges;
}
const std::vector<std::unique_ptr<TXc12ProtectedRange>>& TXc12DataWorksheet::ProtectedRanges() const {
  return RareAsMade().ProtectedRanges;
}
TXc12Scenarios& TXc12DataWorksheet::Scenarios() { return Rare().Scenarios; }
const TXc12Scenarios& TXc12DataWorksheet::Scenarios() const { return RareAsMade().Scenarios; }
TXc12DataConsolidate& TXc12DataWorksheet::DataConsolidate() { return Rare().DataConsolidate; }
const TXc12DataConsolidate& TXc12DataWorksheet::DataConsolidate() const {
  return RareAsMade().DataConsolidate;
}
TXc12PhoneticPr& TXc12DataWorksheet::PhoneticPr() { return Rare().PhoneticPr; }
const TXc12PhoneticPr& TXc12DataWorksheet::PhoneticPr() const { return RareAsMade().PhoneticPr; }
TXc12CustomProperties& TXc12DataWorksheet::CustomProperties() { return Rare().CustomProperties; }
const TXc12CustomProperties& TXc12DataWorksheet::CustomProperties() const {
  return RareAsMade().CustomProperties;
}
TXc12OleObjects& TXc12DataWorksheet::OleObjects() { return Rare().OleObjects; }
const TXc12OleObjects& TXc12DataWorksheet::OleObjects() const { return RareAsMade().OleObjects; }
TXc12Controls& TXc12DataWorksheet::Controls() { return Rare().Controls; }
const TXc12Controls& TXc12DataWorksheet::Controls() const { return RareAsMade().Controls; }
TXc12WebPublishItems& TXc12DataWorksheet::WebPublishItems() { return Rare().WebPublishItems; }
const TXc12WebPublishItems& TXc12DataWorksheet::WebPublishItems() const {
  return RareAsMade().WebPublishItems;
}
TXc12KeptXml& TXc12DataWorksheet::VmlDrawing() { return Rare().VmlDrawing; }
const TXc12KeptXml& TXc12DataWorksheet::VmlDrawing() const { return RareAsMade().VmlDrawing; }
std::vector<std::u16string>& TXc12DataWorksheet::VmlDrawingRels() { return Rare().VmlDrawingRels; }
const std::vector<std::u16string>& TXc12DataWorksheet::VmlDrawingRels() const {
  return RareAsMade().VmlDrawingRels;
}
TXc12PrintOptions& TXc12DataWorksheet::PrintOptions() { return Rare().PrintOptions; }
const TXc12PrintOptions& TXc12DataWorksheet::PrintOptions() const { return RareAsMade().PrintOptions; }
TXc12PageMargins& TXc12DataWorksheet::PageMargins() { return Rare().PageMargins; }
const TXc12PageMargins& TXc12DataWorksheet::PageMargins() const { return RareAsMade().PageMargins; }
TXc12HeaderFooter& TXc12DataWorksheet::HeaderFooter() { return Rare().HeaderFooter; }
const TXc12HeaderFooter& TXc12DataWorksheet::HeaderFooter() const { return RareAsMade().HeaderFooter; }
TCellRefs& TXc12DataWorksheet::CellWatches() { return Rare().CellWatches; }
const TCellRefs& TXc12DataWorksheet::CellWatches() const { return RareAsMade().CellWatches; }
std::vector<std::unique_ptr<TXc12IgnoredError>>& TXc12DataWorksheet::IgnoredErrors() {
  return Rare().IgnoredErrors;
}
const std::vector<std::unique_ptr<TXc12IgnoredError>>& TXc12DataWorksheet::IgnoredErrors() const {
  return RareAsMade().IgnoredErrors;
}

TXc12SheetPr& TXc12DataWorksheet::SheetPr() { return Rare().SheetPr; }
const TXc12SheetPr& TXc12DataWorksheet::SheetPr() const { return RareAsMade().SheetPr; }
TXc12SheetFormatPr& TXc12DataWorksheet::SheetFormatPr() { return Rare().SheetFormatPr; }
const TXc12SheetFormatPr& TXc12DataWorksheet::SheetFormatPr() const { return RareAsMade().SheetFormatPr; }
TXc12SheetCalcPr& TXc12DataWorksheet::SheetCalcPr() { return Rare().SheetCalcPr; }
const TXc12SheetCalcPr& TXc12DataWorksheet::SheetCalcPr() const { return RareAsMade().SheetCalcPr; }

// index is kept only to be handed to the cell store when MakeCells runs.
TXc12DataWorksheet::TXc12DataWorksheet(TXLSClassFactory* factory, int32_t index, TXc12DataSST* sst,
                                       TXc12DataStyleSheet* styles)
    : FClassFactory(factory), FSST(sst), FStyles(styles), FCellsIndex(index) {}

void TXc12DataWorksheet::MakeCells() {
  FCells = std::make_unique<TXLSCellMMU>(FCellsIndex, FSST, FStyles ? &FStyles->XFEditor() : nullptr);
  // Carries over an area set through SetDimension before the store existed, so that area is not
  // lost when the store is made.
  FCells->FDimension = FDimensionNoCells;
}

bool TXc12DataWorksheet::CalcDimensions() {
  if (FCells) return FCells->CalcDimensions();
  // Without a store, the area goes from its initial (-1, -1, -1, -1) to zeros, and no store is
  // made.
  FDimensionNoCells = {0, 0, 0, 0};
  return true;
}

TXc12DataWorksheet::~TXc12DataWorksheet() = default;

TXc12PivotTableList* TXc12DataWorksheet::PivotTables() {
  // Only the class factory makes pivot tables. Without a factory, or when it gives nothing, the
  // result is nullptr and the next call tries again.
  if (!FPivotTables && FClassFactory)
    FPivotTables = FClassFactory->CreateAs<TXc12PivotTableList>(TXLSClassFactoryType::xcftPivotTables, this);
  return FPivotTables.get();
}

TXc12Hyperlinks& TXc12DataWorksheet::Hyperlinks() {
  if (!FHyperlinks && FClassFactory)
    FHyperlinks = FClassFactory->CreateAs<TXc12Hyperlinks>(TXLSClassFactoryType::xcftHyperlinks, this);
  // Fallback when there is no factory or it made nothing, so the reference returned always refers
  // to a list.
  if (!FHyperlinks) FHyperlinks = std::make_unique<TXc12Hyperlinks>();
  // Whichever way the list was made, it gets the sheet's factory unless it already holds one.
  if (!FHyperlinks->FClassFactory) FHyperlinks->FClassFactory = FClassFactory;
  return *FHyperlinks;
}

TXc12MergedCells& TXc12DataWorksheet::MergedCells() {
  if (!FMergedCells && FClassFactory)
    FMergedCells = FClassFactory->CreateAs<TXc12MergedCells>(TXLSClassFactoryType::xcftMergedCells, this);
  if (!FMergedCells) FMergedCells = std::make_unique<TXc12MergedCells>();
  return *FMergedCells;
}

TXc12AutoFilter& TXc12DataWorksheet::Autofilter() {
  if (!FAutofilter) {
    if (FClassFactory)
      FAutofilter = FClassFactory->CreateAs<TXc12AutoFilter>(TXLSClassFactoryType::xcftAutofilter, this);
    if (!FAutofilter) FAutofilter = std::make_unique<TXc12AutoFilter>();
    // Owner and Clear apply to a factory-made filter as well as the fallback, and only at
    // creation, so later calls keep the filter's state.
    FAutofilter->FOwner = this;
    FAutofilter->Clear();
  }
  return *FAutofilter;
}

TXc12ConditionalFormattings& TXc12DataWorksheet::ConditionalFormatting() {
  if (!FConditionalFormatting) {
    if (FClassFactory)
      FConditionalFormatting = FClassFactory->CreateAs<TXc12ConditionalFormattings>(
          TXLSClassFactoryType::xcftConditionalFormats, this);
    if (!FConditionalFormatting)
      FConditionalFormatting = std::make_unique<TXLSConditionalFormats>(FClassFactory);
    FConditionalFormatting->FXc12Sheet = this;
  }
  return *FConditionalFormatting;
}

TXc12DataValidations& TXc12DataWorksheet::DataValidations() {
  if (!FDataValidations && FClassFactory)
    FDataValidations =
        FClassFactory->CreateAs<TXc12DataValidations>(TXLSClassFactoryType::xcftDataValidations, this);
  if (!FDataValidations) FDataValidations = std::make_unique<TXc12DataValidations>(FClassFactory);
  return *FDataValidations;
}

TXc12CustomSheetViews& TXc12DataWorksheet::CustomSheetViews() {
  if (!FCustomSheetViews) FCustomSheetViews = std::make_unique<TXc12CustomSheetViews>(FClassFactory);
  return *FCustomSheetViews;
}

TXc12SortState& TXc12DataWorksheet::SortState() {
  if (!FSortState) FSortState = NewClearedSortState();
  return *FSortState;
}

TXc12SmartTags& TXc12DataWorksheet::SmartTags() {
  if (!FSmartTags) FSmartTags = std::make_unique<TXc12SmartTags>();
  return *FSmartTags;
}

TXc12DrawingDocument* TXc12DataWorksheet::MakeDrawing(TXc12GraphicManager& graphics) {
  // The graphic manager, not the sheet, is passed as owner. graphics matters only on the call that
  // makes the document; later calls return the same one. Without a factory the result stays
  // nullptr.
  if (!FDrawing && FClassFactory)
    FDrawing = FClassFactory->CreateAs<TXc12DrawingDocument>(TXLSClassFactoryType::xcftDrawing, &graphics);
  return FDrawing.get();
}

const TXc12SheetView* TXc12DataWorksheet::FirstView() const {
  static const TXc12SheetView kDefault;
  // Until SheetViews makes the real view, a shared default-constructed view stands in.
  if (FDefaultViewDue) return &kDefault;
  return FSheetViews.Count() > 0 ? FSheetViews.Items(0) : nullptr;
}

void TXc12DataWorksheet::MakeDefaultView() {
  // Called by SheetViews only while the flag is set. The one view added becomes the sheet's first.
  FDefaultViewDue = false;
  FSheetViews.Add();
}

std::u16string TXc12DataWorksheet::QuotedName() const { return QuoteSheetName(FName); }

TXc12DataWorksheet* TXc12DataWorksheets::Add(int32_t sheetId, std::u16string_view name) {
  const int32_t count = int32_t(Count());
  auto ws = std::make_unique<TXc12DataWorksheet>(FClassFactory, count, FSST, FStyles);
  // Example: with three sheets, Add(-1, u"X") gives cell index 3 and sheet id 4, while Add(7, ...)
  // keeps id 7. The name is not indexed here; the next Find folds it.
  ws->FSheetId = sheetId >= 0 ? sheetId : count + 1;
  ws->FNameHeld = name;
  ws->FTablesTouched = &FTablesTouched;
  return static_cast<TXc12DataWorksheet*>(TIndexObjectList::Add(std::move(ws)));
}

void TXc12DataWorksheets::Clear() {
  // Must run before the sheets are freed, because it writes FTablesOnRecord through the recorded
  // sheet pointers.
  DropTableIndex();
  TIndexObjectList::Clear();
  DropIndex();
  if (FSST) FSST->Clear();
  if (FStyles) FStyles->Clear();
}

void TXc12DataWorksheets::Delete(size_t index) { Extract(index).reset(); }

std::unique_ptr<TIndexObject> TXc12DataWorksheets::Extract(size_t index) {
  // Removing a sheet shifts the positions of the later ones, which both indexes store, so both are
  // dropped. The sheet is still alive, held in `sheet`, when DropTableIndex clears its flag.
  auto sheet = TIndexObjectList::Extract(index);
  DropIndex();
  DropTableIndex();
  // Detached so that the sheet's later Tables calls no longer write into this list's record.
  static_cast<TXc12DataWorksheet&>(*sheet).FTablesTouched = nullptr;
  return sheet;
}

void TXc12DataWorksheets::DropIndex() const {
  // With FFolded empty, the next Find folds and indexes every sheet again from its FName.
  FNames.Clear();
  FFolded.clear();
}

void TXc12DataWorksheets::DropTableIndex() const {
  for (TXc12DataWorksheet* sheet : FTablesTouched) sheet->FTablesOnRecord = false;
  FTablesTouched.clear();
  FTablesAll = true;
}

uint64_t TXc12DataWorksheets::HashOf(const TXLSHashIndex& index, std::u16string_view folded) {
  // Each index has its own seed, so an entry must be hashed under the index it belongs to.
  return SeededHashOfUnits(index.Seed(), folded.data(), folded.size());
}

int32_t TXc12DataWorksheets::Find(std::u16string_view name) const {
  const auto hashOf = [this](int32_t i) { return HashOf(FNames, FFolded[size_t(i)]); };
  // More folded names than sheets means sheets went away without a drop, so the index is made
  // again from scratch.
  if (FFolded.size() > Count()) DropIndex();
  // The sheets added since: each indexed unless an earlier one has its name.
  while (FFolded.size() < Count()) {
    std::u16string folded = kws::FoldCase(Items(FFolded.size())->FName);
    const uint64_t hash = HashOf(FNames, folded);
    FFolded.push_back(std::move(folded));
    const int32_t at = int32_t(FFolded.size() - 1);
    // The new entry is excluded from the match. A sheet gets an entry only when no earlier sheet
    // has its folded name. Example: for "Sheet1" then "SHEET1", sheet 0 is added, sheet 1 finds 0
    // and is left out, and Find("sheet1") gives 0.
    if (FNames.Find(
            hash, [&](int32_t i) { return i != at && FFolded[size_t(i)] == FFolded.back(); }, hashOf) < 0)
      FNames.Add(HashOf(FNames, FFolded.back()), at, hashOf);
  }
  const std::u16string key = kws::FoldCase(name);
  // Every sheet is indexed by now, so -1 means no sheet has the name.
  return FNames.Find(
      HashOf(FNames, key), [this, &key](int32_t i) { return FFolded[size_t(i)] == key; }, hashOf);
}

void TXc12DataWorksheets::Rename(size_t index, std::u16string_view name) {
  TXc12DataWorksheet* sheet = Items(index);
  // A sheet not yet indexed needs nothing here, since the next Find folds its new name from FName.
  if (index < FFolded.size()) {
    std::u16string folded = kws::FoldCase(name);
    const auto hashOf = [this](int32_t i) { return HashOf(FNames, FFolded[size_t(i)]); };
    const int32_t at = int32_t(index);
    // A change of case alone leaves the folded name and the index as they are.
    if (folded != FFolded[index]) {
      const std::u16string& old = FFolded[index];
      const int32_t placed = FNames.Find(
          HashOf(FNames, old), [&](int32_t i) { return FFolded[size_t(i)] == old; }, hashOf);
      const int32_t taken = FNames.Find(
          HashOf(FNames, folded), [&](int32_t i) { return FFolded[size_t(i)] == folded; }, hashOf);
      // If the sheet holds its old name's entry, a later sheet of that name would have to take the
      // entry over. If a later sheet holds the new name, this earlier sheet must displace it. Both
      // cases drop the index, so the next Find rebuilds it. Example: with sheets "A" and "a",
      // renaming sheet 0 finds placed equal to at.
      if (placed == at || (taken >= 0 && taken > at)) {
        DropIndex();  // found under its name, or a later sheet's name it takes first: made again
      } else {
        // A sheet found under no name of its own (an earlier one has it) takes its new one.
        FFolded[index] = std::move(folded);
        // Example: with sheets "A" and "a", renaming sheet 1 to "B" finds placed 0 and taken -1.
        // FFolded[1] becomes "b" and gets an entry. Had an earlier sheet held "b", sheet 1 would
        // stay without an entry.
        if (taken < 0) FNames.Add(HashOf(FNames, FFolded[index]), at, hashOf);
      }
    }
  }
  // Written last, after the index has been updated using the old folded name.
  sheet->FNameHeld = name;
}

void TXc12DataWorksheets::IndexTables(TXc12DataWorksheet& sheet) const {
  // Read through the const accessor so that indexing neither makes the rare parts nor puts the
  // sheet back on the record.
  const TXc12Tables& tables = std::as_const(sheet).Tables();
  const size_t s = size_t(sheet.Index());
  if (FTablesIndexed.size() <= s) FTablesIndexed.resize(s + 1, 0);
  const auto hashOf = [this](int32_t e) { return HashOf(FTableNames, FTables[size_t(e)].Folded); };
  // Resumes past the tables already indexed for this sheet. A list that shrank is left to
  // FindTable's full rebuild.
  for (size_t t = FTablesIndexed[s]; t < tables.Count(); ++t) {
    FTables.push_back({int32_t(s), int32_t(t), kws::FoldCase(tables.Items(t)->FName)});
    const int32_t at = int32_t(FTables.size() - 1);
    const std::u16string& key = FTables.back().Folded;
    const int32_t placed = FTableNames.Find(
        HashOf(FTableNames, key), [&](int32_t e) { return e != at && FTables[size_t(e)].Folded == key; },
        hashOf);
    // Example: sheet 2's "T" holds entry 0, then sheet 1's "t" is pushed as entry 1 and finds
    // entry 0. The swap makes entry 0, where the index points, sheet 1's table, and leaves sheet
    // 2's unindexed at entry 1. Both names fold alike, so the hash stays right.
    if (placed < 0) {
      FTableNames.Add(HashOf(FTableNames, key), at, hashOf);
    } else if (FTables[size_t(placed)].Sheet > int32_t(s)) {
      // The new table comes first in sheet order: it takes the place, the other its entry.
      std::swap(FTables[size_t(placed)], FTables.back());
    }
  }
  FTablesIndexed[s] = uint32_t(tables.Count());
}

int32_t TXc12DataWorksheets::FindTable(std::u16string_view name, int32_t& sheet) const {
  const std::u16string key = kws::FoldCase(name);
  for (int pass = 0; pass < 2; ++pass) {
    // The sheets reached since: their added tables indexed; fewer tables than were indexed (a list
    // cleared) make the index again, of every sheet.
    std::vector<TXc12DataWorksheet*> touched;
    // Swapping takes the record and leaves it empty; clearing each flag lets a sheet reached again
    // be recorded anew.
    touched.swap(FTablesTouched);
    for (TXc12DataWorksheet* s : touched) {
      s->FTablesOnRecord = false;
      const size_t i = size_t(s->Index());
      // Fewer tables than indexed means stored positions may be wrong, so the whole index is
      // rebuilt.
      if (i < FTablesIndexed.size() && std::as_const(*s).Tables().Count() < FTablesIndexed[i])
        FTablesAll = true;
    }
    if (FTablesAll) {
      FTablesAll = false;
      FTableNames.Clear();
      FTables.clear();
      FTablesIndexed.clear();
      // Sheets are visited in order, so the first table of a name in sheet order takes the entry
      // with no swap.
      for (size_t i = 0; i < Count(); ++i) IndexTables(*Items(i));
    } else {
      for (TXc12DataWorksheet* s : touched) IndexTables(*s);
    }
    const int32_t e = FTableNames.Find(
        HashOf(FTableNames, key), [&](int32_t x) { return FTables[size_t(x)].Folded == key; },
        [this](int32_t x) { return HashOf(FTableNames, FTables[size_t(x)].Folded); });
    if (e < 0) return -1;
    const TTableEntry& found = FTables[size_t(e)];
    const TXc12Tables& tables = std::as_const(*Items(size_t(found.Sheet))).Tables();
    // A table renamed in place keeps its count, so the hit is checked against the live table. A
    // mismatch makes the second pass rebuild everything; if that fails too, the result is -1.
    if (size_t(found.Table) < tables.Count() &&
        kws::SameFolded(tables.Items(size_t(found.Table))->FName, key)) {
      sheet = found.Sheet;
      return found.Table;
    }
    FTablesAll = true;  // a name written in place since it was indexed
  }
  return -1;
}

std::vector<std::pair<size_t, std::u16string>> TXc12DataWorksheets::RenameRepeatedNames() {
  TSuffixRuns runs;
  return RenameRepeatedNames([this](std::u16string_view name) { return Find(name); }, runs);
}

// A name's candidates are its base (the name cut to leave room for the suffix) and " (k)": the
// base is one for every k of as many digits, and whether a candidate is taken depends only on the
// folded base and k. Names are only added while sheets are renamed (a renamed sheet's old name
// stays with the earlier sheet that has it), so a candidate once taken stays taken: for each folded
// base, a run of k known taken, [From, Next), is kept and stepped over. A walk starts at 2, or at
// the first k of more digits where the base is cut shorter (10, 100, ...); one that starts before a
// base's run walks at most the eight one-digit k to reach it, one that starts past it starts a new
// run there. So the lookups are a few for each sheet renamed, where trying every k from 2 for each
// of n sheets of one name looked up n^2/2 candidates.
std::vector<std::pair<size_t, std::u16string>> TXc12DataWorksheets::RenameRepeatedNames(
    const std::function<int32_t(std::u16string_view)>& find, TSuffixRuns& runs) {
  std::vector<std::pair<size_t, std::u16string>> renamed;
  for (size_t i = 0; i < Count(); ++i) {
    // Copied, because Rename rewrites the text FName refers to, and the old name is what the
    // result reports.
    const std::u16string name = Items(i)->FName;
    if (find(name) == int32_t(i)) continue;
    uint32_t k = 2;
    for (uint32_t end = 10;; end *= 10) {  // the k of one digit count: [k, end)
      const size_t digits = std::to_string(end - 1).size();
      // 31 units less " (", ")" and the digits: 27 for one digit, 26 for two, so "base (k)" stays
      // within 31 units.
      const std::u16string base = CutSheetName(name, 31 - (3 + digits));
      TSuffixRun& run = runs.TryEmplace(kws::FoldCase(base), TSuffixRun{k, k}).first;
      // A walk starting past the run's end leaves unchecked k between them, so the run restarts at
      // k.
      if (k > run.Next) run = {k, k};
      const auto candidate = [&](uint32_t n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        return base + std::u16string(suffix.begin(), suffix.end());
      };
      for (; k < end; ++k) {
        if (k >= run.From && k < run.Next) k = run.Next;
        if (k >= end) break;
        const std::u16string c = candidate(k);
        const bool taken = find(c) >= 0;
        // Example: for "Sheet1", "SHEET1", "sheet1", sheet 1 gets run {2,2}, finds "SHEET1 (2)"
        // free, and the run becomes {2,3}. Sheet 2's base folds alike, so k=2 jumps to 3, "sheet1
        // (3)" is free, and Next becomes 4.
        if (k == run.Next) run.Next = k + 1;  // taken now, or taken by this sheet
        if (taken) continue;
        Rename(i, c);
        renamed.emplace_back(i, name);
        break;
      }
      // k reaching end means every k of this digit count was taken. The walk then goes on from
      // k=end with a base one unit shorter.
      if (k < end) break;
    }
  }
  return renamed;
}

}  // namespace xls
