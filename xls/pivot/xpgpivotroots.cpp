/*
 * Loads the workbook's pivot cache definitions and a sheet's pivot table definitions, one part at
 * a time, and builds the factory that makes these lists. LoadDefinition sets the definition that
 * the next LoadRecords fills, so a records part read before any definition is ignored. While
 * records are read, the shared document charges the record budget instead of its element budget.
 * Tables charge the caches' element budget and are linked to a cache by its id.
 */
#include "xls/pivot/xpgpivotroots.h"

#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/package/xlsstream.h"
#include "xls/pivot/xlspivottables.h"

namespace xls::xpgpivot {

// ---- cache definitions --------------------------------------------------------------------------

void TCT_PivotCacheDefinitions::Clear() {
  FItems.clear();
  FLast = nullptr;
  // Both budgets are replaced, so a later load starts with nothing used.
  FDocument->SetBudget(NewPivotBudget());
  FRecordBudget = NewPivotBudget();
}

TCT_pivotCacheDefinition* TCT_PivotCacheDefinitions::Find(int32_t cacheId) const {
  for (const auto& d : FItems)
    if (d->CacheId() == cacheId) return d.get();
  return nullptr;
}

TXPGBase* TCT_PivotCacheDefinitions::HandleElement(TXPGReader& r) {
  if (!r.Is(TXpgNs::SpreadsheetML, "pivotCacheDefinition")) XpgPivotWrongDocument(r, "pivotCacheDefinition");
  return Add();
}

std::u16string TCT_PivotCacheDefinitions::LoadDefinition(TXLSStream& part, int32_t cacheId) {
  // A part without a definition leaves FLast null, so the LoadRecords that follows reads nothing.
  FLast = LoadFromStream(part);
  if (!FLast) throw XLSRWException("No pivot cache definition in the part");
  FLast->SetCacheId(cacheId);
  return FLast->R_Id();
}

void TCT_PivotCacheDefinitions::LoadRecords(TXLSStream& part) {
  if (!FLast) return;
  // The records' values charge the document they are made with: it takes the record budget
  // while they are read, and its own back on every way out.
  struct Swap {
    TXPGPivotDocBase& doc;
    std::shared_ptr<TXpgElementBudget> elements;
    ~Swap() { doc.SetBudget(std::move(elements)); }
  } swap{*FDocument, FDocument->Budget()};
  FDocument->SetBudget(FRecordBudget);
  FLast->Records()->LoadFromStream(part);
}

// ---- table definitions --------------------------------------------------------------------------

TXPGBase* TCT_pivotTableDefinitions::HandleElement(TXPGReader& r) {
  if (!r.Is(TXpgNs::SpreadsheetML, "pivotTableDefinition")) XpgPivotWrongDocument(r, "pivotTableDefinition");
  return Add();
}

void TCT_pivotTableDefinitions::LoadTable(TXLSStream& part, TXc12PivotCacheList* caches) {
  auto* c = dynamic_cast<TCT_PivotCacheDefinitions*>(caches);
  // Definitions and tables of one load then count against one element budget; without a cache list
  // the table keeps its document's own budget.
  if (c) FDocument->SetBudget(c->Document().Budget());
  TCT_pivotTableDefinition* t = LoadFromStream(part);
  if (!t) throw XLSRWException("No pivot table definition in the part");
  // A cache id that no definition has leaves the table unlinked and no cache marked used.
  if (TCT_pivotCacheDefinition* cache = c ? c->Find(t->CacheId()) : nullptr) {
    t->SetCache(cache);
    cache->Use();
  }
}

TXLSPivotFactory PivotFactory() {
  TXLSPivotFactory f;
  f.NewCaches = [] { return std::make_unique<TCT_PivotCacheDefinitions>(); };
  f.NewTables = [] { return std::make_unique<TCT_pivotTableDefinitions>(); };
  f.NewSheetPivotTables = [](TXLSWorksheet& sheet) -> std::unique_ptr<TXLSFactoryObject> {
    auto* defs = dynamic_cast<TCT_pivotTableDefinitions*>(sheet.Xc12Sheet().PivotTables());
    return std::make_unique<TXLSPivotTables>(defs, std::make_unique<TXLSRelCellsImpl>(&sheet));
  };
  return f;
}

}  // namespace xls::xpgpivot
