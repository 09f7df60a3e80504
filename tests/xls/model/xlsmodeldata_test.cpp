// Workbook data, worksheet data, the hub's file data, sheet parts and images.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/casefold.h"
#include "platform/textcodec.h"
#include "tests/support/crowdedkeys.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/detail/keytableprobe.h"
#include "xls/base/xlshashseed.h"
#include "xls/model/detail/hashindexprobe.h"
#include "xls/model/detail/repeatednamesprobe.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscolors.h"
#include "xls/model/xlsimages.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {
namespace {

// ---- defined names

TEST(DefinedNames_Add, BuiltInNamesAndOtherTexts) {
  TXc12DefinedNames names(nullptr);
  struct Case {
    std::u16string text;
    std::u16string name;
    TXc12BuiltInName kind;
  };
  const Case cases[] = {
      {u"_xlnm.Print_Area", u"", TXc12BuiltInName::bnPrintArea},
      {u"_xlnm._FilterDatabase", u"", TXc12BuiltInName::bnFilterDatabase},
      {u"_xlnm.Sheet_Title", u"", TXc12BuiltInName::bnSheetTitle},
      // Other letter case and unknown built-in texts keep their text.
      {u"_xlnm.print_area", u"_xlnm.print_area", TXc12BuiltInName::bnNone},
      {u"_xlnm.Auto_Open", u"_xlnm.Auto_Open", TXc12BuiltInName::bnNone},
      {u"Rate", u"Rate", TXc12BuiltInName::bnNone},
  };
  for (const Case& c : cases) {
    TXc12DefinedName* n = names.Add(c.text, 0);
    EXPECT_EQ(n->Name(), c.name) << std::string(c.text.begin(), c.text.end());
    EXPECT_EQ(n->BuiltIn(), c.kind);
    EXPECT_EQ(n->LocalSheetId(), 0);
  }
}

TEST(DefinedNames_Find, LocalNamesHideWorkbookNamesOnTheirSheetOnly) {
  TXc12DefinedNames names(nullptr);
  names.Add(u"Rate", -1);
  names.Add(u"Rate", 2);
  names.Add(u"Other", 1);
  EXPECT_EQ(names.FindId(u"rate", 2), 1);
  EXPECT_EQ(names.FindId(u"RATE", 0), 0);
  EXPECT_EQ(names.FindId(u"rate", -1), 0);
  EXPECT_EQ(names.FindId(u"other", -1), -1);
  EXPECT_EQ(names.FindId(u"other", 1), 2);
  EXPECT_EQ(names.FindIdInSheet(u"Rate", 5), -1);
  names.Clear();
  EXPECT_EQ(names.FindId(u"Rate", -1), -1);
}

TEST(DefinedNames_Find, LookupFollowsEveryChangeAndSkipsDeletedNames) {
  TXc12DefinedNames names(nullptr);
  TXc12DefinedName* a = names.Add(u"Alpha", -1);
  EXPECT_EQ(names.FindId(u"alpha", -1), 0);
  a->SetName(u"Beta");
  EXPECT_EQ(names.FindId(u"alpha", -1), -1);
  EXPECT_EQ(names.FindId(u"beta", -1), 0);
  a->SetLocalSheetId(3);
  EXPECT_EQ(names.FindId(u"beta", -1), -1);
  EXPECT_EQ(names.FindId(u"beta", 3), 0);
  a->SetLocalSheetId(-1);
  a->SetDeleted(true);
  EXPECT_EQ(names.FindId(u"beta", -1), -1);
  EXPECT_EQ(names.FindIdInSheet(u"beta", -1), -1);
}

// Names that crowd where the seed is left out: 2,000 workbook-wide names whose keys' hashes under
// the seed 0 share their top 8 bits, one run of places at every size the index grows through (n^2/2
// places walked over them). Under the list's own seed they scatter: the walks to them all pass a
// few places each, and each is found, in either letter case, after the index is made again.
TEST(DefinedNames_Find, NamesCrowdedWithoutTheSeedScatter) {
  constexpr size_t kNames = 2000;
  std::vector<std::u16string> crowded;
  for (uint32_t i = 0; crowded.size() < kNames; ++i) {
    const std::u16string name = u"n" + kws::Utf8ToUtf16(std::to_string(i));
    const std::u16string key = detail::THashIndexProbe::NameKey(-1, name);
    if (SeededHashOfUnits(0, key.data(), key.size()) >> 56 == 0) crowded.push_back(name);
  }
  TXc12DefinedNames names(nullptr);
  for (size_t i = 0; i < kNames; ++i) {
    names.Add(crowded[i], -1);
    ASSERT_EQ(names.FindId(crowded[i], -1), int32_t(i));  // each taken in as it comes
  }
  names.InvalidateHash();  // and the index made again of them all
  for (size_t i = 0; i < kNames; ++i) {
    std::u16string upper = crowded[i];
    upper[0] = u'N';
    ASSERT_EQ(names.FindId(upper, 3), int32_t(i));
  }
  EXPECT_LT(detail::THashIndexWalks::Total(detail::THashIndexProbe::Index(names)), uint64_t{4} * kNames);
}

// The lookup is kept through changes without rebuilding it per name added (a book of 20,000
// names), and still answers the first live entry of a name.
TEST(DefinedNames_Find, FirstLiveEntryAfterDuplicatesRenamesAndDeletes) {
  TXc12DefinedNames names(nullptr);
  for (int i = 0; i < 20000; ++i) {
    names.Add(u"N" + std::u16string(1, char16_t(u'a' + i % 26)) + kws::Utf8ToUtf16(std::to_string(i)),
              i % 10 == 9 ? 0 : -1);
    ASSERT_EQ(names.FindId(u"Na0", 0), 0);
  }
  EXPECT_EQ(names.FindIdInSheet(u"NF19999", 0), 19999);
  EXPECT_EQ(names.FindId(u"nf19999", -1), -1);
  TXc12DefinedName* dup = names.Add(u"Na0", -1);  // a second entry with a taken name
  EXPECT_EQ(names.FindId(u"NA0", -1), 0);
  names.Items(0)->SetDeleted(true);
  EXPECT_EQ(names.FindId(u"NA0", -1), 20000);
  names.Items(0)->SetDeleted(false);
  EXPECT_EQ(names.FindId(u"NA0", -1), 0);
  names.Items(0)->SetName(u"Moved");
  EXPECT_EQ(names.FindId(u"NA0", -1), 20000);
  names.Items(5)->SetName(u"Na0");
  EXPECT_EQ(names.FindId(u"NA0", -1), 5);
  dup->SetDeleted(true);
  names.Items(5)->SetDeleted(true);
  EXPECT_EQ(names.FindId(u"NA0", -1), -1);
  EXPECT_EQ(names.FindId(u"moved", -1), 0);
}

// Defined names, sheet names and table names (and table columns) take letter case by one rule,
// Unicode's simple case folding, in every script: each lookup answers the same for each pair.
TEST(NameCase_Find, NamesSheetsAndTablesFoldByOneRule) {
  struct Case {
    std::u16string_view stored, asked;
    bool found;
  };
  constexpr Case kCases[] = {
      {u"Données", u"DONNÉES", true}, {u"Größe", u"GRÖẞE", true},  // capital sharp s folds to sharp s
      {u"Größe", u"GRÖSSE", false},  // "ss" is the full folding of sharp s, not a simple one
      {u"Итого", u"иТОГО", true},     {u"ΣΎΝΟΛΟ", u"σύνολο", true},
      {u"Σύνολο", u"συνολο", false},   // accents are kept
      {u"Liste_𐐀", u"LISTE_𐐨", true},  // Deseret, beyond the basic plane
      {u"İl", u"il", false},           // the Turkish dotted capital I is not i
      {u"汇总", u"汇总", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(kws::Utf16ToUtf8(c.stored) + " / " + kws::Utf16ToUtf8(c.asked));
    TXc12DefinedNames names(nullptr);
    names.Add(u"Other", -1);
    names.Add(c.stored, -1);
    names.Add(c.stored, 1);
    EXPECT_EQ(names.FindId(c.asked, -1), c.found ? 1 : -1);
    EXPECT_EQ(names.FindIdInSheet(c.asked, 1), c.found ? 2 : -1);

    TXLSClassFactoryImpl factory;
    TXLSErrorManager errors;
    TXc12Manager hub(&factory, &errors, FormatSettings());
    hub.CreateMembers();
    hub.Worksheets().Add(-1, u"Other");
    TXc12DataWorksheet* sheet = hub.Worksheets().Add(-1, c.stored);
    EXPECT_EQ(hub.Worksheets().Find(c.asked), c.found ? 1 : -1);

    TXc12Table* table = sheet->Tables().Add();
    table->FName = std::u16string(c.stored);
    table->AddColumn()->FName = std::u16string(c.stored);
    TXc12Tables* tables = nullptr;
    int32_t tableSheet = -1;
    EXPECT_EQ(hub.FindTable(c.asked, tables, tableSheet), c.found ? 0 : -1);
    EXPECT_EQ(sheet->Tables().FindCol(c.asked), c.found ? 0 : -1);
  }
}

TEST(DefinedNames_Add, ReusedEntryIsResetWhole) {
  TXc12DefinedNames names(nullptr);
  TXc12DefinedName* old = names.Add(u"Old", 1);
  old->FContent = u"Sheet1!$A$1";
  old->EditTexts().Comment = u"note";
  old->EditTexts().ShortcutKey = u"q";
  EXPECT_EQ(old->Texts().Comment, u"note");
  old->FPtgs = {1, 2, 3};
  old->FHidden = true;
  old->FSimpleName = TXc12SimpleNameType::xsntRef;
  old->FArea = {0, 1, 1, 1, 1};
  old->SetDeleted(true);
  TXc12DefinedName* fresh = names.Add(u"New", -1);
  EXPECT_EQ(fresh, old);
  EXPECT_EQ(names.Count(), 1u);
  EXPECT_FALSE(fresh->Deleted());
  EXPECT_TRUE(fresh->FContent.empty());
  EXPECT_TRUE(fresh->Texts().Comment.empty());
  EXPECT_TRUE(fresh->Texts().ShortcutKey.empty());
  // Its texts given back: it reads the one empty set that a name never given texts reads.
  TXc12DefinedNames others(nullptr);
  EXPECT_EQ(&fresh->Texts(), &others.Add(u"Plain", -1)->Texts());
  EXPECT_TRUE(fresh->FPtgs.empty());
  EXPECT_FALSE(fresh->FHidden);
  EXPECT_EQ(fresh->FSimpleName, TXc12SimpleNameType::xsntNone);
  EXPECT_EQ(fresh->FArea, TXLS3dCellArea{});
  EXPECT_EQ(names.FindId(u"new", -1), 0);
  EXPECT_EQ(names.FindId(u"old", 1), -1);
  // The built-in Add resets a reused entry whole too, not only its kind and sheet.
  fresh->FContent = u"Sheet1!$B$2";
  fresh->FPtgs = {4, 5};
  fresh->FHidden = true;
  fresh->FSimpleName = TXc12SimpleNameType::xsntRef;
  fresh->FArea = {0, 2, 2, 2, 2};
  fresh->SetDeleted(true);
  TXc12DefinedName* b = names.Add(TXc12BuiltInName::bnPrintTitles, 4);
  EXPECT_EQ(b, fresh);
  EXPECT_EQ(names.Count(), 1u);
  EXPECT_EQ(b->BuiltIn(), TXc12BuiltInName::bnPrintTitles);
  EXPECT_EQ(b->LocalSheetId(), 4);
  EXPECT_FALSE(b->Deleted());
  EXPECT_TRUE(b->FContent.empty());
  EXPECT_TRUE(b->FPtgs.empty());
  EXPECT_FALSE(b->FHidden);
  EXPECT_EQ(b->FSimpleName, TXc12SimpleNameType::xsntNone);
  EXPECT_EQ(b->FArea, TXLS3dCellArea{});
}

// Free entries are taken in list order whatever way they were freed or refilled; many names added
// one by one stay fast (the list is searched only while it holds deleted entries).
TEST(DefinedNames_Add, FreeEntriesFollowDeleteUndeleteAndClear) {
  TXc12DefinedNames names(nullptr);
  for (int i = 0; i < 4; ++i) names.Add(u"N" + std::u16string(1, char16_t(u'0' + i)), -1);
  names.Items(2)->SetDeleted(true);
  names.Items(1)->SetDeleted(true);
  names.Items(1)->SetDeleted(true);  // twice: still one free entry
  names.Items(2)->SetDeleted(false);
  TXc12DefinedName* added = names.Add(u"A", -1);
  EXPECT_EQ(added, names.Items(1));
  added = names.Add(u"B", -1);  // no free entry left: appended
  EXPECT_EQ(added, names.Items(4));
  names.Items(3)->SetDeleted(true);
  names.Items(3)->Clear();  // cleared in place: no longer free
  added = names.Add(u"C", -1);
  EXPECT_EQ(added, names.Items(5));
  names.Items(0)->SetDeleted(true);
  names.Clear();
  names.Add(u"D", -1);
  EXPECT_EQ(names.Count(), 1u);
  for (int i = 0; i < 200000; ++i) names.Add(u"X", -1);  // quadratic before: seconds under ASan
  EXPECT_EQ(names.Count(), 200001u);
}

TEST(DefinedNames_Area, AccessorsDropTheAbsoluteFlags) {
  TXc12DefinedName n;
  n.FArea = {2, int32_t(0x80000005), 7, 0x8003, 4};
  EXPECT_EQ(n.SheetIndex(), 2);
  EXPECT_EQ(n.Row1(), 5);
  EXPECT_EQ(n.Col1(), 3);
  EXPECT_EQ(n.Row2(), 7);
  EXPECT_EQ(n.Col2(), 4);
}

TEST(WorkbookData_Clear, DefaultsAfterClear) {
  TXc12DataWorkbook wb(nullptr);
  wb.BookViews().Add();
  wb.FileVersion().SetCodeName(u"ThisWorkbook");
  wb.FileVersion().SetCodeName(u"");
  EXPECT_EQ(wb.FileVersion().FCodeName, u"ThisWorkbook");
  wb.WorkbookPr().FDate1904 = true;
  wb.DefinedNames().Add(u"Gone", -1);
  wb.Clear();
  ASSERT_EQ(wb.BookViews().Count(), 1u);
  const TXc12BookView& v = *wb.BookViews().Items(0);
  EXPECT_EQ((std::vector<int32_t>{v.FXWindow, v.FYWindow, v.FWindowWidth, v.FWindowHeight, v.FTabRatio}),
            (std::vector<int32_t>{240, 45, 25875, 15915, 600}));
  EXPECT_EQ(wb.FileVersion().FAppName, u"xl");
  EXPECT_DOUBLE_EQ(wb.CalcPr().FIterateDelta, 0.001);
  EXPECT_TRUE(wb.WorkbookPr().FDate1904);  // kept: the readers always set it
  EXPECT_EQ(wb.DefinedNames().FindId(u"gone", -1), -1);
  EXPECT_THROW(wb.BookViews().Items(1), std::out_of_range);
}

// ---- worksheet data

TEST(WorksheetData_Add, IdsIndexesViewsAndFind) {
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  sheets.Add(-1, u"Data");
  sheets.Add(7, u"More");
  EXPECT_EQ(sheets.Add(-1)->FSheetId, 3);
  EXPECT_EQ(sheets.Add(0)->FSheetId, 0);
  EXPECT_EQ(sheets.Items(1)->FSheetId, 7);
  EXPECT_EQ(sheets.Items(2)->Index(), 2);
  EXPECT_EQ(sheets.Items(0)->SheetViews().Count(), 1u);
  EXPECT_TRUE(sheets.Items(0)->Cells().CalcDimensions() || sheets.Items(0)->Dimension().Row2 < 0);
  EXPECT_EQ(sheets.Find(u"dATA"), 0);
  // Defaults of the printing and protection parts.
  TXc12DataWorksheet& ws = *sheets.Items(0);
  EXPECT_EQ(ws.PageSetup().FScale, 100);
  EXPECT_EQ(ws.PageSetup().FOrientation, TXc12Orientation::x12oPortrait);
  EXPECT_DOUBLE_EQ(ws.PageMargins().FTop, 0.75);
  EXPECT_TRUE(ws.SheetProtection().FFormatCells);
  EXPECT_FALSE(ws.SheetProtection().FSelectLockedCells);
  ws.IgnoredErrors().push_back(std::make_unique<TXc12IgnoredError>());
  ws.IgnoredErrors().back()->FSqref.Add(0, 0, XLS_MAXCOL, XLS_MAXROW);
  EXPECT_EQ(ws.IgnoredErrors().size(), 1u);
  EXPECT_EQ(sheets.Find(u"none"), -1);
}

// A sheet's cell store, default view and properties are made when first asked for, so that an
// empty sheet that is read and searched makes none, and the sheet reads as it did with them made:
// the area without a store (-1s, then (0, 0, 0, 0) once calculated) passes to the store, which
// keeps the position the sheet was added at; until its view and properties are made, a sheet reads
// the one default view and the one set of default properties that every such sheet reads (a sheet
// that made them at Add reads its own); the default view comes first, also when a view is added
// before the views are first asked for, and does not come back once the views are cleared.
TEST(WorksheetData_Add, StoreViewAndPropertiesMadeAtFirstUse) {
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  sheets.Add(-1, u"Gone");
  sheets.Add(-1, u"Data");
  sheets.Add(-1, u"Views");
  sheets.Delete(0);
  TXc12DataWorksheet& ws = *sheets.Items(0);
  const TXc12DataWorksheet& read = ws;
  const TXc12DataWorksheet& other = *sheets.Items(1);
  EXPECT_EQ(read.FirstView(), other.FirstView());
  EXPECT_EQ(&read.SheetPr(), &other.SheetPr());
  EXPECT_EQ(&read.SheetFormatPr(), &other.SheetFormatPr());
  EXPECT_EQ(&read.SheetCalcPr(), &other.SheetCalcPr());
  EXPECT_EQ(ws.MadeCells(), nullptr);
  EXPECT_EQ(ws.Dimension(), (TXLSCellArea{-1, -1, -1, -1}));
  EXPECT_FALSE(read.SheetCalcPr().FFullCalcOnLoad);
  EXPECT_EQ(read.SheetFormatPr().FDefaultRowHeight, TXc12SheetFormatPr().FDefaultRowHeight);
  EXPECT_EQ(read.FirstView()->FZoomScale, 100);
  EXPECT_TRUE(ws.CalcDimensions());
  EXPECT_EQ(ws.Dimension(), (TXLSCellArea{0, 0, 0, 0}));
  ws.SetDimension({2, 5, 1, 3});
  EXPECT_EQ(ws.MadeCells(), nullptr);
  TXLSCellMMU& cells = ws.Cells();
  EXPECT_EQ(ws.MadeCells(), &cells);
  EXPECT_EQ(cells.FSheetIndex, 1);
  EXPECT_EQ(ws.Dimension(), (TXLSCellArea{2, 5, 1, 3}));
  cells.StoreFloat(1, 2, 0, 4.5);
  EXPECT_FALSE(ws.CalcDimensions());
  EXPECT_EQ(ws.Dimension(), (TXLSCellArea{2, 2, 1, 1}));
  ws.SheetCalcPr().FFullCalcOnLoad = true;
  EXPECT_TRUE(read.SheetCalcPr().FFullCalcOnLoad);
  EXPECT_FALSE(other.SheetCalcPr().FFullCalcOnLoad);
  EXPECT_NE(&read.SheetPr(), &other.SheetPr());
  EXPECT_EQ(read.FirstView(), other.FirstView());  // views not asked for yet

  TXc12DataWorksheet& views = *sheets.Items(1);
  views.SheetViews().Add();
  EXPECT_NE(read.FirstView(), other.FirstView());
  ASSERT_EQ(views.SheetViews().Count(), 2u);
  views.SheetViews().Items(0)->FZoomScale = 50;
  EXPECT_EQ(views.FirstView()->FZoomScale, 50);
  views.SheetViews().Clear();
  EXPECT_EQ(views.SheetViews().Count(), 0u);
  EXPECT_EQ(views.FirstView(), nullptr);
}

// The index of folded names follows the list through every change of it, a lookup trusting it
// for a miss as for a hit: sheets named at Add; renames through the list of a later sheet of a
// name to a new name, to a later sheet's name (found first from then on) and to an earlier
// sheet's, of the first sheet of a name (the next of that name found), to the same name in other
// letters; deletions.
TEST(WorksheetData_Find, IndexFollowsTheList) {
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  sheets.Add(-1, u"Données");
  EXPECT_EQ(sheets.Find(u"DONNÉES"), 0);
  for (const char16_t* n : {u"Sheet1", u"SHEET1", u"Last", u"sheet1"}) sheets.Add(-1, n);
  EXPECT_EQ(sheets.Find(u"sheet1"), 1);
  // Each rename, then two names sought and the sheet each is found at.
  const struct {
    size_t index;
    std::u16string_view name, sought[2];
    int32_t found[2];
  } kRenames[] = {
      {4, u"Fifth", {u"FIFTH", u"Sheet1"}, {4, 1}},       // a later sheet of a name to a new one
      {2, u"LAST", {u"last", u"Sheet1"}, {2, 1}},         // to a later sheet's name: found first
      {3, u"données", {u"Données", u"Last"}, {0, 2}},     // to an earlier sheet's name
      {0, u"Written", {u"DONNÉES", u"written"}, {3, 0}},  // the first of a name: the next found
      {1, u"Other", {u"sheet1", u"other"}, {-1, 1}},      // no sheet has the old name any more
      {1, u"OTHER", {u"other", u"Other"}, {1, 1}},        // the same name in other letters
  };
  for (const auto& r : kRenames) {
    SCOPED_TRACE(kws::Utf16ToUtf8(r.name));
    sheets.Rename(r.index, r.name);
    EXPECT_EQ(sheets.Items(r.index)->FName, r.name);
    for (int k = 0; k < 2; ++k) EXPECT_EQ(sheets.Find(r.sought[k]), r.found[k]) << k;
  }
  sheets.Delete(0);
  EXPECT_EQ(sheets.Find(u"last"), 1);
  EXPECT_EQ(sheets.Find(u"données"), 2);
  EXPECT_EQ(sheets.Find(u"Written"), -1);
  sheets.Add(-1, u"Written");
  EXPECT_EQ(sheets.Find(u"WRITTEN"), 4);
  EXPECT_EQ(sheets.Find(u""), -1);
}

// Tables are found by folded name over all sheets, the first in sheet order, as tables are added,
// cleared and renamed in place, and as sheets go.
TEST(WorksheetData_FindTable, FirstInSheetOrderAsTablesComeAndGo) {
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  for (const char16_t* n : {u"A", u"B", u"C"}) sheets.Add(-1, n);
  int32_t sheet = -1;
  EXPECT_EQ(sheets.FindTable(u"Sales", sheet), -1);
  sheets.Items(2)->Tables().Add()->FName = u"Other";
  sheets.Items(2)->Tables().Add()->FName = u"Sales";
  EXPECT_EQ(sheets.FindTable(u"SALES", sheet), 1);
  EXPECT_EQ(sheet, 2);
  sheets.Items(1)->Tables().Add()->FName = u"sales";  // an earlier sheet's comes first
  EXPECT_EQ(sheets.FindTable(u"Sales", sheet), 0);
  EXPECT_EQ(sheet, 1);
  sheets.Items(2)->Tables().Add()->FName = u"SALES";
  EXPECT_EQ(sheets.FindTable(u"sales", sheet), 0);
  EXPECT_EQ(sheet, 1);
  sheets.Items(1)->Tables().Clear();
  EXPECT_EQ(sheets.FindTable(u"sales", sheet), 1);
  EXPECT_EQ(sheet, 2);
  TXc12Table* other = sheets.Items(2)->Tables().Items(0);
  EXPECT_EQ(sheets.FindTable(u"other", sheet), 0);
  other->FName = u"Renamed";  // in place: the stale entry found, every sheet's tables indexed again
  EXPECT_EQ(sheets.FindTable(u"other", sheet), -1);
  EXPECT_EQ(sheets.FindTable(u"RENAMED", sheet), 0);
  sheets.Delete(0);
  EXPECT_EQ(sheets.FindTable(u"Sales", sheet), 1);
  EXPECT_EQ(sheet, 1);
}

// Later sheets whose names fold to an earlier sheet's are renamed with the first free " (k)", the
// name cut to leave room within 31 units; the dotless i folds to itself, so "KAPALI" is another
// name than "Kapalı" (LibreOffice, comparing upper case, takes them for one).
TEST(WorksheetData_Find, RepeatedNamesAreRenamedAndTheDotlessIStaysApart) {
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  const std::u16string longName = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  for (const std::u16string& n :
       {std::u16string(u"Data"), std::u16string(u"DATA"), std::u16string(u"Data (2)"),
        std::u16string(u"data"), std::u16string(u"Kapal\u0131"), longName, kws::FoldCase(longName)})
    sheets.Add(-1, n);
  EXPECT_EQ(sheets.Find(u"KAPALI"), -1);
  EXPECT_EQ(sheets.Find(u"KAPAL\u0131"), 4);
  const auto renamed = sheets.RenameRepeatedNames();
  const std::vector<std::pair<size_t, std::u16string>> want = {
      {1, u"DATA"}, {3, u"data"}, {6, kws::FoldCase(longName)}};
  EXPECT_EQ(renamed, want);
  const std::u16string names[] = {u"Data",
                                  u"DATA (3)",
                                  u"Data (2)",
                                  u"data (4)",
                                  u"Kapal\u0131",
                                  longName,
                                  u"abcdefghijklmnopqrstuvwxyz0 (2)"};
  for (size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(sheets.Items(i)->FName, names[i]);
    EXPECT_EQ(sheets.Find(kws::FoldCase(names[i])), int32_t(i));
  }
  EXPECT_TRUE(sheets.RenameRepeatedNames().empty());
}

// The suffixes walk on from where the last sheet of the same base stopped: a 30-unit name repeated
// twelve times takes " (2)" to " (9)" on its first 27 units, then " (10)" on, cut to 26; a sheet
// named as that 26-unit cut, repeated, starts again at " (2)" on the same base, and " (3)", taken
// by a sheet read later, is stepped over.
TEST(WorksheetData_Find, RepeatedNamesTakeTheSuffixesInTurn) {
  const std::u16string longName = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";  // 30 units
  const std::u16string cut26 = longName.substr(0, 26), cut27 = longName.substr(0, 27);
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  std::vector<std::u16string> want;
  for (int k = 1; k <= 12; ++k) {
    sheets.Add(-1, longName);
    const std::string suffix = " (" + std::to_string(k) + ")";
    want.push_back(k == 1 ? longName
                          : (k < 10 ? cut27 : cut26) + std::u16string(suffix.begin(), suffix.end()));
  }
  for (const std::u16string& n : {cut26, kws::FoldCase(cut26), cut26, cut26 + u" (3)"}) sheets.Add(-1, n);
  for (const std::u16string& n : {cut26, cut26 + u" (2)", cut26 + u" (4)", cut26 + u" (3)"})
    want.push_back(n);
  want[13] = kws::FoldCase(cut26) + u" (2)";
  sheets.RenameRepeatedNames();
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(sheets.Items(i)->FName, want[i]) << i;
    EXPECT_EQ(sheets.Find(want[i]), int32_t(i)) << i;
  }
}

// Thousands of sheets of one name, or of its case forms, or of long names alike in their first 27
// units, are renamed with a few lookups each: each lookup counted through the probe. Trying every
// suffix from " (2)" for each sheet looked up n^2/2 names (20,000 sheets all "Sheet1" took 37 s).
TEST(WorksheetData_Find, RepeatedNamesCostAFewLookupsEach) {
  constexpr size_t kSheets = 2000;
  const auto caseForm = [](size_t i) {  // "abcdefghijk" with the letters of i's set bits in upper case
    std::u16string n = u"abcdefghijk";
    for (size_t b = 0; b < n.size(); ++b)
      if (i >> b & 1) n[b] = char16_t(n[b] - 32);
    return n;
  };
  const auto longName = [](size_t i) {  // 31 units: the same 27, then 4 of i's own, each name twice
    const std::string tail = std::to_string(1000 + i / 2);
    return u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0" + std::u16string(tail.begin(), tail.end());
  };
  const struct {
    std::function<std::u16string(size_t)> nameOf;
    size_t renamed;
  } cases[] = {{[](size_t) { return std::u16string(u"Sheet1"); }, kSheets - 1},
               {caseForm, kSheets - 1},
               {longName, kSheets / 2}};
  for (const auto& [nameOf, renamedCount] : cases) {
    TXLSClassFactoryImpl factory;
    TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
    for (size_t i = 0; i < kSheets; ++i) sheets.Add(-1, nameOf(i));
    size_t lookups = 0;
    const auto renamed = detail::TRepeatedNamesProbe::RenameRepeatedNames(sheets, [&](std::u16string_view n) {
      ++lookups;
      return sheets.Find(n);
    });
    SCOPED_TRACE(kws::Utf16ToUtf8(nameOf(1)));
    EXPECT_EQ(renamed.size(), renamedCount);
    for (size_t i = 0; i < kSheets; ++i) ASSERT_EQ(sheets.Find(sheets.Items(i)->FName), int32_t(i)) << i;
    EXPECT_LE(lookups, 12 * kSheets);
  }
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  for (size_t i = 0; i < 20; ++i) sheets.Add(-1, u"Sheet1");
  sheets.RenameRepeatedNames();
  EXPECT_EQ(sheets.Items(19)->FName, u"Sheet1 (20)");
}

// Repeated names whose folded bases crowd where the seed is left out (tests/support/crowdedkeys.h):
// 2,000 names, each given to two sheets, so that the renaming keeps a run of suffixes for each base.
// Every second sheet is renamed " (2)", and under the table's seed the walks to the bases pass a few
// places each (an unordered map of the bases, which this was, walks about n^2/2 over them).
TEST(WorksheetData_Find, RepeatedNamesCrowdedWithoutTheSeedScatter) {
  constexpr size_t kNames = 2000;
  const auto names = kws::test::KeysCrowdedWithoutSeed<std::u16string>(
      kNames, [](uint64_t k) { return u"b" + kws::Utf8ToUtf16(std::to_string(k)); });
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  for (const std::u16string& n : names)
    for (int twice = 0; twice < 2; ++twice) sheets.Add(-1, n);
  detail::TRepeatedNamesProbe::Runs runs;
  const auto renamed = detail::TRepeatedNamesProbe::RenameRepeatedNames(
      sheets, [&](std::u16string_view n) { return sheets.Find(n); }, runs);
  ASSERT_EQ(renamed.size(), kNames);
  for (size_t i = 0; i < kNames; ++i) {
    ASSERT_EQ(sheets.Items(2 * i)->FName, names[i]) << i;
    ASSERT_EQ(sheets.Items(2 * i + 1)->FName, names[i] + u" (2)") << i;
  }
  ASSERT_EQ(runs.Size(), kNames);
  const uint64_t walked = detail::THashIndexWalks::Total(detail::TKeyTableProbe::Index(runs));
  EXPECT_GE(walked, kNames);
  EXPECT_LT(walked, uint64_t{4} * kNames) << "bases crowded into one run of places";
}

// Names that crowd where the seed is left out: 2,000 sheets, and as many tables, whose folded
// names' hashes under the seed 0 share their top 8 bits, one run of places at every size the index
// grows through (n^2/2 places walked over them). Under the list's own seed they scatter: the walks
// to them all pass a few places each, and each is found, in either letter case.
TEST(WorksheetData_Find, NamesCrowdedWithoutTheSeedScatter) {
  constexpr size_t kSheets = 2000;
  std::vector<std::u16string> names;
  for (uint32_t i = 0; names.size() < kSheets; ++i) {
    const std::u16string name = u"s" + kws::Utf8ToUtf16(std::to_string(i));
    if (SeededHashOfUnits(0, name.data(), name.size()) >> 56 == 0) names.push_back(name);
  }
  TXLSClassFactoryImpl factory;
  TXc12DataWorksheets sheets(&factory, nullptr, nullptr);
  for (size_t i = 0; i < kSheets; ++i) {
    sheets.Add(-1, names[i]);
    ASSERT_EQ(sheets.Find(names[i]), int32_t(i));
    sheets.Items(0)->Tables().Add()->FName = names[i];
  }
  int32_t sheet = -1;
  for (size_t i = 0; i < kSheets; ++i) {
    std::u16string upper = names[i];
    upper[0] = u'S';
    ASSERT_EQ(sheets.Find(upper), int32_t(i));
    ASSERT_EQ(sheets.FindTable(upper, sheet), int32_t(i));
  }
  EXPECT_EQ(sheets.Find(u"s-1"), -1);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::THashIndexProbe::Index(sheets)), uint64_t{4} * kSheets);
  EXPECT_LT(detail::THashIndexWalks::Total(detail::THashIndexProbe::TableIndex(sheets)),
            uint64_t{4} * kSheets);
}

TEST(WorksheetData_QuotedName, QuotesAndDoublesApostrophes) {
  struct Case {
    std::u16string name, quoted;
  };
  const Case cases[] = {{u"Sheet1", u"Sheet1"},
                        {u"", u""},
                        {u"My Sheet", u"'My Sheet'"},
                        {u"Donn\u00E9es", u"'Donn\u00E9es'"},
                        {u"2019-Q1", u"'2019-Q1'"},
                        {u"Bob's", u"'Bob''s'"},
                        {u"''", u"''''''"}};
  for (const Case& c : cases) EXPECT_EQ(QuoteSheetName(c.name), c.quoted);
  EXPECT_EQ(CutSheetName(u"abc", 2), u"ab");
  EXPECT_EQ(CutSheetName(u"a\U0001F600", 2), u"a");
  EXPECT_EQ(CutSheetName(u"\U0001F600", 2), u"\U0001F600");
}

// ---- sheet parts

TEST(SheetParts_Finds, TablesAuthorsFiltersComments) {
  TXc12Tables tables;
  TXc12Table* t = tables.Add();
  t->FName = u"Sales";
  t->FRef = {1, 5, 1, 3};  // B2:D6
  t->AddColumn()->FName = u"Item";
  t->AddColumn()->FName = u"Price's";
  t->AddColumn()->FName = u"Straße Größe";
  TXc12Table* v = tables.Add();
  v->FName = u"Übersicht_\u03a9";
  v->AddColumn()->FName = u"Préis";
  EXPECT_EQ(tables.Find(u"SALES"), 0);
  EXPECT_EQ(tables.Find(u"x"), -1);
  // Names are compared after full Unicode upper-casing (one character for one: ß stays ß).
  EXPECT_EQ(tables.Find(u"übersicht_\u03c9"), 1);
  EXPECT_EQ(tables.FindCol(u"Price''s"), 1);
  EXPECT_EQ(tables.FindCol(u"'Item"), 0);
  EXPECT_EQ(tables.FindCol(u"PRÉIS"), 0);
  EXPECT_EQ(tables.FindCol(u"STRAßE GRÖßE"), 2);
  EXPECT_EQ(tables.FindCol(u"STRASSE GRÖSSE"), -1);
  EXPECT_TRUE(t->Hit(3, 5));
  EXPECT_FALSE(t->Hit(3, 6));
  EXPECT_EQ(tables.Find(2, 2), 0);

  TXc12Comments comments;
  comments.Authors().Add(u"Ann Lee");
  EXPECT_NE(comments.Authors().Find(u"ann LEE"), nullptr);
  EXPECT_EQ(comments.Authors().Find(u"Bob"), nullptr);
  TXc12Comment* c = comments.Add();
  c->SetCol(2), c->SetRow(3);
  c->SetCol(5), c->SetRow(9);
  EXPECT_EQ(c->FOrigCol, 2);
  EXPECT_EQ(c->FOrigRow, 3);
  EXPECT_EQ(comments.Find(5, 9), c);

  TXc12CustomFilter f;
  f.SetOperatorAsString(u"<=");
  EXPECT_EQ(f.OperatorAsString(), u"<=");
  f.SetOperatorAsString(u"=>");
  EXPECT_EQ(f.OperatorAsString(), u"<=");
  TXc12AutoFilter af;
  af.FRef = {1, 1, 1, 1};
  af.Clear();
  EXPECT_EQ(af.FRef, (TXLSCellArea{-1, -1, -1, -1}));
}

// Comments are found by cell through an index that follows additions and moves; the first
// comment at a cell is the one found. 200,000 comments looked up one by one in a list scanned
// for each would take minutes here.
TEST(SheetParts_Comments, FoundByCellAfterAddsAndMoves) {
  TXc12Comments comments;
  constexpr int32_t kCount = 200000;
  for (int32_t i = 0; i < kCount; ++i) {
    TXc12Comment* c = comments.Add();
    c->SetCol(i % 1000);
    c->SetRow(i / 1000);
  }
  for (int32_t i = 0; i < kCount; ++i)
    ASSERT_EQ(comments.Find(i % 1000, i / 1000), comments.Items(size_t(i))) << i;
  EXPECT_EQ(comments.Find(0, kCount / 1000), nullptr);
  TXc12Comment* moved = comments.Items(5);
  moved->SetRow(7000);  // a comment that moves is found at its new cell only
  EXPECT_EQ(comments.Find(5, 0), nullptr);
  EXPECT_EQ(comments.Find(5, 7000), moved);
  TXc12Comment* second = comments.Add();  // a second comment at a cell stays behind the first
  second->SetCol(5), second->SetRow(7000);
  EXPECT_EQ(comments.Find(5, 7000), moved);
  moved->SetCol(6);
  EXPECT_EQ(comments.Find(5, 7000), second);
  comments.Clear();
  EXPECT_EQ(comments.Find(6, 7000), nullptr);
}

// Comments at cells that crowd where the seed is left out: 2,000 cells whose keys (the row in the
// high 32 bits, the column in the low, as the index keys them) hash under the seed 0 to values
// sharing their top 4 bits (tests/support/crowdedkeys.h). Each is found at its cell, and under the
// index's seed the walks pass a few places each (an unordered map of the keys, which this was,
// puts numbers a file chooses in one bucket: the standard library hashes a number to itself).
TEST(SheetParts_Comments, CellsCrowdedWithoutTheSeedScatter) {
  constexpr size_t kCount = 2000;
  const auto keys = kws::test::KeysCrowdedWithoutSeed<uint64_t>(
      kCount, [](uint64_t k) { return (k / 16384) << 32 | (k % 16384); });
  TXc12Comments comments;
  for (const uint64_t key : keys) {
    TXc12Comment* c = comments.Add();
    c->SetCol(int32_t(key & 0xFFFFFFFF));
    c->SetRow(int32_t(key >> 32));
  }
  for (size_t i = 0; i < kCount; ++i)
    ASSERT_EQ(comments.Find(int32_t(keys[i] & 0xFFFFFFFF), int32_t(keys[i] >> 32)), comments.Items(i)) << i;
  EXPECT_LT(detail::THashIndexWalks::Total(detail::THashIndexProbe::Index(comments)), uint64_t{4} * kCount)
      << "cells crowded into one run of places";
}

TEST(SheetParts_Views, ClearedSelectionHoldsA1) {
  TXc12Selection sel;
  sel.FSQRef.Add(3, 3, 5, 5);
  sel.Clear();
  ASSERT_EQ(sel.FSQRef.Count(), 1u);
  EXPECT_TRUE(sel.FSQRef.Items(0)->Equal(0, 0, 0, 0));
  EXPECT_EQ(sel.FActiveCell, (TXLSCellArea{0, 0, 0, 0}));
}

TEST(ExternalLinks_Values, CachedValuesReadInEveryKind) {
  TXc12XCellValue v;
  EXPECT_FALSE(v.AsNil());
  EXPECT_EQ(v.AsString(), u"0");
  v.SetAsString(u"true");
  EXPECT_TRUE(v.AsBoolean());
  v.SetAsString(u"wahr");  // a book's own true text with lower-case letters
  EXPECT_TRUE(v.AsBoolean({u"Wahr", u"Falsch"}));
  EXPECT_FALSE(v.AsBoolean());
  v.SetAsString(u"2,5");
  EXPECT_DOUBLE_EQ(v.AsFloat(u','), 2.5);
  EXPECT_DOUBLE_EQ(v.AsFloat(u'.'), 0);
  v.SetAsError(TXc12CellError::errNA);
  EXPECT_EQ(v.AsString(), u"#N/A");
  EXPECT_FALSE(v.AsBoolean());
  v.SetAsNil(false);
  EXPECT_EQ(v.Type(), TXc12XCellType::x12ctFloat);
  v.SetAsNil(true);
  EXPECT_TRUE(v.AsNil());
  EXPECT_EQ(v.AsString(), u"");
}

TEST(ExternalLinks_Find, BooksByNumberOrNameAndSheets) {
  TXc12DataXLinks links;
  links.Add()->FExternalBook.FFilename = u"Prices.xlsx";
  links.Add()->FExternalBook.FSheetNames = {u"Sheet1", u"Data"};
  EXPECT_EQ(links.FindBook(u"1"), 0);
  EXPECT_EQ(links.FindBook(u"3"), -1);
  EXPECT_EQ(links.FindBook(u"0"), -1);
  EXPECT_EQ(links.FindBook(u"99999999999999999999"), -1);
  EXPECT_EQ(links.FindBook(u"PRICES.xlsx"), 0);
  EXPECT_EQ(links.Items(1)->FExternalBook.FindSheetName(u"data"), 1);
}

// ---- hub and file data

std::vector<TXLSUnusedPart> Parts(std::initializer_list<TXLSUnusedPart> parts) { return parts; }

const std::u16string kRel = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Where a part the readers did not take is kept: its target looked up in every list of the file
// data ("dropped" when none holds it).
bool Holds(const TXLSSavedFileDataList& list, std::u16string_view target) {
  for (size_t i = 0; i < list.Count(); ++i)
    if (list.Items(i)->FTarget == target) return true;
  return false;
}

std::string PlaceOf(const TXc12FileData& fd, std::u16string_view target) {
  if (Holds(fd.FSavedRoot, target)) return "root";
  for (size_t i = 0; i < fd.FSavedWorkbook.Count(); ++i) {
    const TXLSSavedFileData& d = *fd.FSavedWorkbook.Items(i);
    if (d.FTarget == target) return "workbook";
    if (d.FChilds && Holds(*d.FChilds, target)) return "under " + kws::Utf16ToUtf8(d.FType);
  }
  for (const auto& [id, sheet] : fd.FSavedSheets) {
    if (!sheet) continue;
    if (Holds(sheet->FTableData, target)) return "tables of " + kws::Utf16ToUtf8(id);
    if (Holds(sheet->FSheetData, target)) return "sheet " + kws::Utf16ToUtf8(id);
  }
  return "dropped";
}

struct KeptPartCase {
  const char16_t* name;
  bool internal;
  std::u16string parentType, parentId, type;
  const char16_t* target;
  std::string place;
};

// The file data knows the sheet "rId1" and has kept a custom XML item of the workbook, the parent
// of its properties part.
TEST(FileData_ReadUnusedData, KeptWhereTheyHang) {
  const std::u16string sheet = kRel + u"worksheet", book = kRel + u"officeDocument";
  const KeptPartCase cases[] = {
      {u"calcChain.xml", true, book, u"", kRel + u"calcChain", u"calcChain.xml", "dropped"},
      {u"printerSettings1.bin", true, sheet, u"rId1", kRel + u"printerSettings", u"p.bin", "dropped"},
      {u"oleObject1.bin", true, sheet, u"rId1", kRel + u"oleObject", u"o.bin", "dropped"},
      {u"app.xml", true, u"__ROOT__", u"", u"ext", u"docProps/app.xml", "dropped"},
      {u"x", false, u"__ROOT__", u"", kRel + u"hyperlink", u"http://x", "dropped"},
      {u"custom.xml", true, u"__ROOT__", u"", u"custom", u"docProps/custom.xml", "root"},
      {u"item2.xml", true, book, u"", u"customXml", u"../customXml/item2.xml", "workbook"},
      {u"table1.xml", true, sheet, u"rId1", kRel + u"table", u"../tables/table1.xml", "tables of rId1"},
      {u"vmlDrawing1.vml", true, sheet, u"rId1", kRel + u"vmlDrawing", u"v.vml", "sheet rId1"},
      {u"props.xml", true, u"customXml", u"", u"customXmlProps", u"itemProps1.xml", "under customXml"},
      {u"image1.png", true, u"unknownParent", u"", u"image", u"image1.png", "dropped"},
      {u"data.bin", true, u"unknownParent", u"", u"data", u"data.bin", "root"},
  };
  for (const KeptPartCase& c : cases) {
    TXc12FileData fd(nullptr);
    fd.AddSaveSheet(u"rId1");
    const std::vector<uint8_t> bytes{uint8_t(c.place.size())};
    fd.ReadUnusedData(
        Parts({{u"item1.xml", true, book, u"", u"customXml", u"../customXml/item1.xml", u"", {}, nullptr},
               {c.name, c.internal, c.parentType, c.parentId, c.type, c.target, u"c", bytes, nullptr}}));
    const std::string name = kws::Utf16ToUtf8(c.name);
    EXPECT_EQ(PlaceOf(fd, u"../customXml/item1.xml"), "workbook") << name;
    EXPECT_EQ(PlaceOf(fd, c.target), c.place) << name;
    if (c.place == "root") {  // a kept part keeps its bytes and content type
      EXPECT_EQ(fd.FSavedRoot.Items(0)->FData, bytes) << name;
      EXPECT_EQ(fd.FSavedRoot.Items(0)->FContent, u"c") << name;
    }
  }
}

TEST(FileData_ReadUnusedData, UnknownSheetIdIsAWarningNotTheEnd) {
  TXLSErrorManager errors;
  errors.SetIgnoreXMLWarnings(false);
  errors.SetSaveToList(true);
  TXc12FileData fd(&errors);
  fd.AddSaveSheet(u"rId1");
  fd.ReadUnusedData(Parts({{u"d.xml", true, kRel + u"worksheet", u"rId9", u"t", u"d.xml", u"", {}, nullptr},
                           {u"c.xml", true, u"__ROOT__", u"", u"t", u"c.xml", u"", {}, nullptr}}));
  EXPECT_EQ(fd.FSavedRoot.Count(), 2u);
  ASSERT_EQ(errors.ErrorList().size(), 1u);
  EXPECT_NE(errors.ErrorList()[0].Text.find(u"Unknown OPC sheet id \"rId9\""), std::u16string::npos);
}

TEST(FileData_HasMacros, StaysTrueOnceAMacroPartWasAdded) {
  TXc12FileData fd(nullptr);
  fd.FSavedWorkbook.Add(u"t", u"vbaProject.bin", {}, u"");
  fd.FSavedWorkbook.Add(u"t", u"styles2.xml", {}, u"");
  EXPECT_TRUE(fd.HasMacros());
  fd.Clear();
  EXPECT_FALSE(fd.HasMacros());
}

TEST(Colors_Theme, ColoursInModelByteOrder) {
  TXLSColors colors;
  colors.Theme[4] = 0;
  EXPECT_TRUE(colors.SetThemeColor(4, u"4F81BD"));
  EXPECT_EQ(colors.Theme[4], 0x00BD814Fu);
  EXPECT_FALSE(colors.SetThemeColor(1, u"windowText"));
  EXPECT_EQ(colors.Theme[1], DefaultThemeColors[1]);
  EXPECT_FALSE(colors.SetThemeColor(13, u"000000"));
  colors.Reset();
  EXPECT_EQ(colors.Theme, DefaultThemeColors);
}

TEST(Manager_Members, SeparatorsFilenameEventCellAndTables) {
  FormatSettings comma;
  comma.DecimalSeparator = u',';
  TXLSClassFactoryImpl factory;
  TXLSErrorManager errors;
  TXc12Manager hub(&factory, &errors, comma);
  hub.CreateMembers();
  EXPECT_EQ(hub.FColSeparator, u'\\');
  EXPECT_EQ(TXc12Manager(&factory, &errors, FormatSettings()).FColSeparator, u',');
  EXPECT_EQ(hub.FilenameAsXLS(), u"");
  hub.FFilename = u"/data/books/q1.xlsx";
  EXPECT_EQ(hub.FilenameAsXLS(), u"/data/books/[q1.xlsx]");
  hub.SetVersion(TExcelVersion::xvExcel97);
  EXPECT_TRUE(hub.SST().IsExcel97());

  TXLSEventCell& cell = hub.EventCell();
  cell.Clear();
  EXPECT_EQ(cell.FCol, -1);
  EXPECT_EQ(cell.FRow, 0);
  cell.SetAsFormula(u"A1+1");
  cell.SetAsFloat(2);
  EXPECT_EQ(cell.FCellType, TXLSCellType::xctFloatFormula);
  cell.ClearValues();
  cell.SetAsFloat(2);
  EXPECT_EQ(cell.FCellType, TXLSCellType::xctFloat);
  cell.SetRef(u"C7");
  EXPECT_EQ(cell.FCol, 2);
  EXPECT_EQ(cell.FRow, 6);

  hub.Worksheets().Add(-1);
  hub.Worksheets().Add(-1)->Tables().Add()->FName = u"Prices";
  TXc12Tables* tables = nullptr;
  int32_t sheet = -1;
  EXPECT_EQ(hub.FindTable(u"PRICES", tables, sheet), 0);
  EXPECT_EQ(sheet, 1);
  EXPECT_EQ(hub.FindTable(u"none", tables, sheet), -1);
}

// ---- images

std::vector<uint8_t> Png(uint32_t w, uint32_t h) {
  std::vector<uint8_t> d = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) d.push_back(uint8_t(v >> s));
  d.insert(d.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
  return d;
}

std::vector<uint8_t> Jpeg(uint8_t sof, bool withFrame) {
  std::vector<uint8_t> d = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F', 0xFF, 0xFF};
  if (withFrame) d.insert(d.end(), {0xFF, sof, 0x00, 0x11, 0x08, 0x01, 0x2C, 0x02, 0x58, 0x03});
  d.insert(d.end(), 12, 0);
  return d;
}

TEST(Images_Size, ProbesReadOnlyWhatIsThere) {
  int32_t w = 0, h = 0;
  ASSERT_TRUE(GetImageSize(Png(70000, 300), TXc12ImageType::x12itPNG, w, h));
  EXPECT_EQ(w, 70000);
  EXPECT_EQ(h, 300);
  auto cut = Png(1, 1);
  cut.resize(20);
  EXPECT_FALSE(GetImageSize(cut, TXc12ImageType::x12itPNG, w, h));
  ASSERT_TRUE(GetImageSize(Jpeg(0xC2, true), TXc12ImageType::x12itJPEG, w, h));
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 300);
  EXPECT_FALSE(GetImageSize(Jpeg(0xC0, false), TXc12ImageType::x12itJPEG, w, h));
  EXPECT_FALSE(GetImageSize(std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xC0, 0, 0, 0, 0},
                            TXc12ImageType::x12itJPEG, w, h));
  // A segment length that points far beyond the data.
  std::vector<uint8_t> big = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF};
  big.resize(40, 0);
  EXPECT_FALSE(GetImageSize(big, TXc12ImageType::x12itJPEG, w, h));
  // A frame header whose marker starts right before the last 8 bytes is read when its fields
  // are all there; one whose length field is too short to hold them gives no size.
  const std::vector<uint8_t> lastFrame = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0x2C, 0x02, 0x58};
  w = h = 0;
  ASSERT_TRUE(GetImageSize(lastFrame, TXc12ImageType::x12itJPEG, w, h));
  EXPECT_EQ(w, 600);
  EXPECT_EQ(h, 300);
  std::vector<uint8_t> shortFrame = lastFrame;
  shortFrame[5] = 0x06;
  shortFrame.resize(30, 0);
  EXPECT_FALSE(GetImageSize(shortFrame, TXc12ImageType::x12itJPEG, w, h));
  EXPECT_FALSE(GetImageSize(Png(1, 1), TXc12ImageType::x12itGIF, w, h));
}

// Pictures whose file ids crowd where the seed is left out: 2,000 ids whose hashes under the seed
// 0 share their top 4 bits (tests/support/crowdedkeys.h). Each is found by its id, and under the
// list's seed the walks pass a few places each (an unordered map under the standard library's
// unseeded hash, which this was, lets a file's names crowd one bucket).
TEST(Images_List, FileIdsCrowdedWithoutTheSeedScatter) {
  constexpr size_t kCount = 2000;
  const auto ids = kws::test::KeysCrowdedWithoutSeed<std::u16string>(
      kCount, [](uint64_t k) { return u"image" + kws::Utf8ToUtf16(std::to_string(k)) + u".png"; });
  TXLSErrorManager errors;
  TXc12GraphicImages images(&errors);
  const std::vector<uint8_t> png = Png(1, 1);
  for (const std::u16string& id : ids) images.Xc12_Add(png, u"png", id, u"rId1", u"rId2");
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(images.FindByFileId(ids[i]), images.Items(i)) << i;
  EXPECT_LT(detail::THashIndexWalks::Total(detail::THashIndexProbe::Index(images)), uint64_t{4} * kCount)
      << "ids crowded into one run of places";
}

// Pictures found by the identifiers their drawings name them by: 2,000 images each under its own
// and one image 2,000 more pictures use (a drawing naming one part again and again), the keys of
// both crowded where the seed is left out (tests/support/crowdedkeys.h). Each picture is found by
// comparing about one key, where a scan of the list compared every image (and every further use
// of the one image) for each, and under the list's seed the walks pass a few places each.
TEST(Images_List, PicturesFoundByTheirIdsComparingAboutOneKeyEach) {
  constexpr size_t kCount = 2000;
  // Identifiers "rIdP<k>" under the drawing "rId1" whose keys crowd without the seed.
  const auto keys = kws::test::KeysCrowdedWithoutSeed<std::u16string>(2 * kCount, [](uint64_t k) {
    return detail::THashIndexProbe::RIdKey(u"rId1", u"rIdP" + kws::Utf8ToUtf16(std::to_string(k)));
  });
  const auto idOf = [&](size_t i) { return std::u16string_view(keys[i]).substr(2 + 4); };
  TXLSErrorManager errors;
  TXc12GraphicImages images(&errors);
  const std::vector<uint8_t> png = Png(1, 1);
  for (size_t i = 0; i < kCount; ++i)
    images.Xc12_Add(png, u"png", u"own" + std::u16string(idOf(i)), u"rId1", idOf(i));
  TXc12GraphicImage* shared = images.Xc12_Add(png, u"png", u"shared.png", u"rId2", u"rIdS");
  for (size_t i = kCount; i < 2 * kCount; ++i) images.AddUse(*shared, u"rId1", idOf(i));
  EXPECT_EQ(shared->FRefCount, int32_t(kCount + 1));

  const uint64_t before = detail::THashIndexProbe::RIdKeysCompared(images);
  for (size_t i = 0; i < 2 * kCount; ++i)
    ASSERT_EQ(images.FindByRId(u"rId1", idOf(i)), i < kCount ? images.Items(i) : shared) << i;
  EXPECT_EQ(images.FindByRId(u"rId2", u"rIdS"), shared);
  EXPECT_EQ(images.FindByRId(u"rId1", u"rIdS"), nullptr);
  EXPECT_EQ(images.FindByRId(u"rId2", idOf(0)), nullptr);
  const uint64_t compared = detail::THashIndexProbe::RIdKeysCompared(images) - before;
  EXPECT_GE(compared, uint64_t{2} * kCount) << "pictures found without comparing their keys";
  EXPECT_LE(compared, uint64_t{3} * kCount) << "more than about one image compared a picture";
  EXPECT_LT(detail::THashIndexWalks::Total(detail::THashIndexProbe::RIdIndex(images)), uint64_t{8} * kCount)
      << "identifiers crowded into one run of places";
}

// Which image a drawing's identifiers find: the first whose own they are before any further use
// named so, of further uses the first image in the list, and after an image leaves the list, the
// next that holds them (the list looks its images up again).
TEST(Images_List, IdentifiersFindTheFirstOwnerThenTheFirstUser) {
  TXLSErrorManager errors;
  TXc12GraphicImages images(&errors);
  const std::vector<uint8_t> png = Png(1, 1);
  TXc12GraphicImage* a = images.Xc12_Add(png, u"png", u"a.png", u"rId1", u"rId1");
  TXc12GraphicImage* b = images.Xc12_Add(png, u"png", u"b.png", u"rId1", u"rId2");
  images.AddUse(*b, u"rId1", u"rId1");  // named as a's own: a is found
  images.AddUse(*b, u"rId3", u"rId9");
  images.AddUse(*a, u"rId3", u"rId9");  // a is before b in the list: a is found
  TXc12GraphicImage* c = images.Xc12_Add(png, u"png", u"c.png", u"rId3", u"rId9");  // its own: c
  TXc12GraphicImage* d = images.Xc12_Add(png, u"png", u"d.png", u"rId1", u"rId2");  // b's: b
  // The identifiers are one key whatever their lengths: "rId1" "1" is not "rId" "11".
  images.AddUse(*d, u"rId", u"11");
  struct Case {
    std::u16string_view drawing, id;
    TXc12GraphicImage* found;
  };
  for (const Case& k : {Case{u"rId1", u"rId1", a}, Case{u"rId1", u"rId2", b}, Case{u"rId3", u"rId9", c},
                        Case{u"rId", u"11", d}, Case{u"rId1", u"1", nullptr}, Case{u"rId11", u"", nullptr}})
    EXPECT_EQ(images.FindByRId(k.drawing, k.id), k.found)
        << kws::Utf16ToUtf8(k.drawing) << " " << kws::Utf16ToUtf8(k.id);
  images.Delete(size_t(a->Index()));  // a gone: b's further use of a's identifiers is found
  EXPECT_EQ(images.FindByRId(u"rId1", u"rId1"), b);
  EXPECT_EQ(images.FindByRId(u"rId3", u"rId9"), c);
  const std::unique_ptr<TIndexObject> kept = images.Extract(size_t(b->Index()));  // b gone: d's own
  EXPECT_EQ(images.FindByRId(u"rId1", u"rId2"), d);
  EXPECT_EQ(images.FindByRId(u"rId1", u"rId1"), nullptr);
  images.Clear();
  EXPECT_EQ(images.FindByRId(u"rId1", u"rId2"), nullptr);
}

TEST(Images_List, NamesTypesAndLoading) {
  TXLSErrorManager errors;
  errors.SetSaveToList(true);
  TXc12GraphicImages images(&errors);
  EXPECT_EQ(TXc12GraphicImages::TypeFromExt(u"C:\\Pictures\\Photo.JPG"), TXc12ImageType::x12itJPEG);
  EXPECT_EQ(TXc12GraphicImages::TypeFromExt(u"png"), TXc12ImageType::x12itPNG);
  EXPECT_EQ(TXc12GraphicImages::TypeFromExt(u"a.tiff"), TXc12ImageType::x12itUnknown);
  EXPECT_THROW(TXc12GraphicImages::ExtFromType(TXc12ImageType::x12itGIF), XLSRWException);
  images.Xc12_Add(Png(1, 1), u"png", u"Image1.png", u"rId1", u"rId2");
  images.Xc12_Add(Png(1, 1), u"png", u"Image3.png", u"rId1", u"rId3");
  EXPECT_EQ(images.Add(Png(1, 1), TXc12ImageType::x12itPNG)->FFileId, u"Image4.png");
  EXPECT_EQ(images.FindByRId(u"rId1", u"rId3"), images.Items(1));
  EXPECT_EQ(images.Items(0)->UniqueName(), u"Image001.png");
  TXc12GraphicImage* a = images.LoadFromStream(Png(20, 10), u"logo.png");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->FWidth, 20);
  EXPECT_EQ(images.LoadFromStream(Png(5, 5), u"LOGO.PNG"), a);
  // File names are compared after full Unicode lower-casing, not only in the letters A to Z.
  TXc12GraphicImage* u = images.LoadFromStream(Png(7, 3), u"Ärger\u0130\u03a3.png");
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(images.FindByDescr(u"äRGERi\u0307\u03c3.PNG"), nullptr);  // one unit for one: no İ -> i̇
  EXPECT_EQ(images.FindByDescr(u"äRGER\u0130\u03c3.PNG"), u);
  EXPECT_EQ(images.LoadFromStream(Png(5, 5), u"ÄRGER\u0130\u03a3.PNG"), u);
  EXPECT_EQ(images.Count(), 5u);
  EXPECT_EQ(images.LoadFromStream(Png(5, 5), u"anim.gif"), nullptr);
  EXPECT_EQ(images.LoadFromStream(Png(5, 5), u"x.tiff"), nullptr);
  EXPECT_EQ(errors.WarningCount(), 2);
  EXPECT_EQ(images.ByPictureId(1), images.Items(0));
  EXPECT_EQ(images.ByPictureId(0), nullptr);
  EXPECT_EQ(images.ByPictureId(6), nullptr);
  EXPECT_EQ(images.ByPictureId(-3), nullptr);
}

}  // namespace
}  // namespace xls
