/*
 * Implements the resets of the workbook records and the defined-name list. TakeFree hands out a
 * deleted entry before making a new one; each setter that changes a name, scope or deleted flag
 * reports the entry's index through Changed, and the owner queues it in FChanged. Lookup rebuilds
 * an invalid hash, folds queued entries in, then checks the hit against its item and rebuilds when
 * it no longer matches. The workbook owns the name list and makes the pivot cache list on demand.
 */
#include "xls/model/xlsworkbookdata.h"

#include "platform/casefold.h"

namespace xls {

void TXc12WorkbookPr::Clear() {
  const bool date1904 = FDate1904;
  const TXc12Objects showObjects = FShowObjects;
  *this = TXc12WorkbookPr();
  FDate1904 = date1904;
  FShowObjects = showObjects;
}

void TXc12BookViews::Clear(bool addDefault) {
  FItems.clear();
  if (addDefault) {
    TXc12BookView* v = Add();
    v->FXWindow = 240;
    v->FYWindow = 45;
    v->FWindowWidth = 25875;
    v->FWindowHeight = 15915;
  }
}

TXc12BookView* TXc12BookViews::Add() {
  FItems.push_back(std::make_unique<TXc12BookView>());
  return FItems.back().get();
}

// ---- defined names

void TXc12DefinedName::Clear() {
  // Owner and slot survive the reset because they tie the entry to its place in the list; a
  // deleted entry leaves the owner's count first, since the reset clears FDeleted.
  TXc12DefinedNames* owner = FOwner;
  const int32_t index = FIndex;
  if (FDeleted && owner) --owner->FDeletedCount;
  *this = TXc12DefinedName();
  FOwner = owner;
  FIndex = index;
  Changed();
}

const TXc12DefinedNameTexts& TXc12DefinedName::Texts() const {
  static const TXc12DefinedNameTexts kNone;
  return FTexts ? *FTexts : kNone;
}

TXc12DefinedNameTexts& TXc12DefinedName::EditTexts() {
  if (!FTexts) FTexts = std::make_unique<TXc12DefinedNameTexts>();
  return *FTexts;
}

void TXc12DefinedName::Changed() {
  if (FOwner) FOwner->NameChanged(FIndex);
}

void TXc12DefinedName::SetName(std::u16string_view name) {
  FName = name;
  FBuiltIn = TXc12BuiltInName::bnNone;
  // The whole text must match a built-in text exactly, case included; the first match sets the
  // kind and empties FName.
  for (size_t kind = 0; kind < std::size(Xc12BuiltInNameTexts); ++kind) {
    if (Xc12BuiltInNameTexts[kind] == name) {
      FBuiltIn = TXc12BuiltInName(kind);
      FName.clear();
      break;
    }
  }
  Changed();
}

void TXc12DefinedName::SetLocalSheetId(int32_t id) {
  FLocalSheetId = id;
  Changed();
}

void TXc12DefinedName::SetDeleted(bool v) {
  // The owner's count moves only when the flag flips, so setting the same value twice keeps it
  // right.
  if (FOwner && v != FDeleted) v ? ++FOwner->FDeletedCount : --FOwner->FDeletedCount;
  FDeleted = v;
  Changed();
}

TXc12DefinedName* TXc12DefinedNames::TakeFree() {
  // Only a list that holds deleted entries is searched, so that adding names one by one stays
  // linear in their number.
  if (FDeletedCount > 0)
    for (auto& n : FItems)
      if (n->FDeleted) {
        n->Clear();
        return n.get();
      }
  std::unique_ptr<TXc12DefinedName> n;
  if (FClassFactory)
    n = FClassFactory->CreateAs<TXc12DefinedName>(TXLSClassFactoryType::xcftNamesMember, this);
  if (!n) n = std::make_unique<TXc12DefinedName>();
  // Owner and index are set before Clear, which keeps them and reports the new index.
  n->FOwner = this;
  n->FIndex = int32_t(FItems.size());
  n->Clear();
  FItems.push_back(std::move(n));
  return FItems.back().get();
}

TXc12DefinedName* TXc12DefinedNames::Add(std::u16string_view name, int32_t localSheetId) {
  TXc12DefinedName* n = TakeFree();
  // The scope first: a name is checked against the names of its own scope.
  n->SetLocalSheetId(localSheetId);
  n->SetName(name);
  return n;
}

TXc12DefinedName* TXc12DefinedNames::Add(TXc12BuiltInName builtIn, int32_t localSheetId) {
  TXc12DefinedName* n = TakeFree();
  n->FBuiltIn = builtIn;
  n->SetLocalSheetId(localSheetId);
  return n;
}

std::u16string TXc12DefinedNames::NameKey(int32_t sheetId, std::u16string_view name) {
  // The scope is shifted by one, so the workbook scope -1 becomes 0; sheet 2 and "Total" give the
  // units 3 and 0, then "total".
  const uint32_t scope = uint32_t(sheetId + 1);
  std::u16string key{char16_t(scope & 0xFFFF), char16_t(scope >> 16)};
  key += kws::FoldCase(name);
  return key;
}

uint64_t TXc12DefinedNames::KeyHash(std::u16string_view key) const {
  return SeededHashOfUnits(FHash.Seed(), key.data(), key.size());
}

int32_t TXc12DefinedNames::Enter(std::u16string key, int32_t index) const {
  // The key is kept first so the callbacks can reach it by position; when an equal key is already
  // kept, this copy is dropped, so each key is kept once.
  FKeyed.push_back({std::move(key), index});
  const auto at = int32_t(FKeyed.size() - 1);
  const int32_t found = FHash.FindOrAdd(
      KeyHash(FKeyed.back().Key), at,
      [this](int32_t k) { return FKeyed[size_t(k)].Key == FKeyed.back().Key; },
      [this](int32_t k) { return KeyHash(FKeyed[size_t(k)].Key); });
  if (found >= 0) FKeyed.pop_back();
  return found;
}

void TXc12DefinedNames::NameChanged(int32_t index) {
  if (!FHashValid) return;
  // A negative index, or a queue longer than the list plus 16, drops the hash instead, which keeps
  // the queue bounded by the list's size.
  if (index < 0 || FChanged.size() >= FItems.size() + 16) {
    FHashValid = false;
    return;
  }
  // An entry changed twice in a row (made, then scoped, then named) is hashed once.
  if (!FChanged.empty() && FChanged.back() == index) return;
  FChanged.push_back(index);
}

void TXc12DefinedNames::RebuildHash() const {
  FHash.Clear();
  FKeyed.clear();
  FChanged.clear();
  // Entered in list order, so of two live entries with the same scope and name the lower index
  // keeps the key.
  for (size_t i = 0; i < FItems.size(); ++i) {
    const TXc12DefinedName& n = *FItems[i];
    if (!n.FDeleted) Enter(NameKey(n.FLocalSheetId, n.FName), int32_t(i));
  }
  FHashValid = true;
}

int32_t TXc12DefinedNames::Lookup(int32_t sheetId, std::u16string_view name) const {
  if (!FHashValid) RebuildHash();
  // A queued entry is entered under its current key; when that key points to a later entry it is
  // moved to this one. E.g. entry 3 is hashed as "X" and entry 1 is renamed "X": the key then
  // gives 1.
  for (const int32_t i : FChanged) {
    if (size_t(i) >= FItems.size()) continue;
    const TXc12DefinedName& n = *FItems[size_t(i)];
    if (n.FDeleted) continue;
    if (const int32_t k = Enter(NameKey(n.FLocalSheetId, n.FName), i); k >= 0 && FKeyed[size_t(k)].Item > i)
      FKeyed[size_t(k)].Item = i;
  }
  FChanged.clear();
  const std::u16string key = NameKey(sheetId, name);
  const auto find = [&] {
    return FHash.Find(
        KeyHash(key), [&](int32_t k) { return FKeyed[size_t(k)].Key == key; },
        [this](int32_t k) { return KeyHash(FKeyed[size_t(k)].Key); });
  };
  int32_t k = find();
  if (k < 0) return -1;
  const TXc12DefinedName& found = *FItems[size_t(FKeyed[size_t(k)].Item)];
  // An old key stays in the table after its entry is renamed or deleted. E.g. entry 0 is hashed as
  // "A" and renamed "B": looking up "A" finds 0, whose key is now "B", so the hash is rebuilt and
  // the answer is -1.
  if (found.FDeleted || NameKey(found.FLocalSheetId, found.FName) != key) {
    // The entry changed after it was hashed and another may hold the name now.
    RebuildHash();
    k = find();
    if (k < 0) return -1;
  }
  return FKeyed[size_t(k)].Item;
}

int32_t TXc12DefinedNames::FindIdInSheet(std::u16string_view name, int32_t sheetId) const {
  return Lookup(sheetId, name);
}

int32_t TXc12DefinedNames::FindId(std::u16string_view name, int32_t sheetId) const {
  // A negative sheetId skips the sheet scope and asks only for the workbook-wide name.
  if (sheetId >= 0) {
    const int32_t i = Lookup(sheetId, name);
    if (i >= 0) return i;
  }
  return Lookup(-1, name);
}

void TXc12DefinedNames::Clear() {
  FItems.clear();
  FDeletedCount = 0;
  FHash.Clear();
  FKeyed.clear();
  FChanged.clear();
  FHashValid = false;
}

// ---- workbook data

TXc12DataWorkbook::TXc12DataWorkbook(TXLSClassFactory* factory) : FClassFactory(factory) {
  if (FClassFactory)
    FDefinedNames = FClassFactory->CreateAs<TXc12DefinedNames>(TXLSClassFactoryType::xcftNames, this);
  if (!FDefinedNames) FDefinedNames = std::make_unique<TXc12DefinedNames>(FClassFactory);
}

TXc12DataWorkbook::~TXc12DataWorkbook() = default;

void TXc12DataWorkbook::Clear() {
  FUserName.clear();
  FFileVersion.Clear();
  FFileSharing.Clear();
  FWorkbookPr.Clear();
  FWorkbookProtection.Clear();
  // The book views end with one default view, not empty; FOleSize is not reset.
  FBookViews.Clear(true);
  FSheets.Clear();
  FFunctionGroups.Clear();
  FDefinedNames->Clear();
  FCalcPr.Clear();
  FCustomWorkbookViews.Clear();
  if (FPivotCaches) FPivotCaches->Clear();
  FSmartTagPr.Clear();
  FSmartTagTypes.Clear();
  FWebPublishing.Clear();
  FFileRecoveryPrs.Clear();
  FWebPublishObjects.Clear();
  FConnections.Clear();
}

TXc12PivotCacheList* TXc12DataWorkbook::PivotCaches() {
  // Made at the first call when a factory exists; while the factory returns none it stays nullptr
  // and the next call asks again.
  if (!FPivotCaches && FClassFactory)
    FPivotCaches = FClassFactory->CreateAs<TXc12PivotCacheList>(TXLSClassFactoryType::xcftPivotCaches, this);
  return FPivotCaches.get();
}

}  // namespace xls
