// Workbook search of the worker: keywords found in the cells of .xlsx packages through the
// engine, and damaged packages skipped without ending the run.
#include "app/findexcel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>

#include "app/detail/findexcelprobe.h"
#include "app/mythread.h"
#include "platform/textcodec.h"
#include "tests/support/damagedbooks.h"
#include "tests/support/tempdir.h"
#include "tests/support/zipwriter.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"

namespace kws::app {
namespace {

std::string Workbook(std::string_view sheetRows, std::vector<std::string> sst = {}) {
  test::TPackageBuilder b;
  b.Sheet("One", test::WorksheetXml("<row r=\"1\"><c r=\"A1\"><v>12.5</v></c></row>"))
      .Sheet("Two", test::WorksheetXml(sheetRows));
  if (!sst.empty()) b.SharedStrings(test::SharedStringsXml(sst));
  return b.Bytes();
}

// A package whose worksheet part inflates to 16 MiB of zero bytes from a few kilobytes (made once).
const std::string& ZipBomb() {
  static const std::string bomb = [] {
    test::ZipWriter z;
    z.Deflated("[Content_Types].xml",
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    z.Deflated(
        "_rels/.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rId1\" Type=\"" +
            std::string(test::kRelNs) + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    z.Deflated("xl/workbook.xml",
               std::string("<workbook xmlns=\"") + test::kMainNs + "\" xmlns:r=\"" + test::kRelNs +
                   "\"><sheets><sheet name=\"B\" sheetId=\"1\" r:id=\"rIdS1\"/></sheets></workbook>");
    z.Deflated(
        "xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
        "Id=\"rIdS1\" Type=\"" +
            std::string(test::kRelNs) + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    z.Deflated("xl/worksheets/sheet1.xml", std::string(size_t(16) << 20, '\0'));
    return z.Bytes();
  }();
  return bomb;
}

TEST(findinexcel, FindsKeywordsInAnyCellOfAnySheetIgnoringAsciiCase) {
  test::TempDir dir;
  const auto file = dir.Write(
      "book.xlsx", Workbook("<row r=\"3\"><c r=\"C3\" t=\"s\"><v>0</v></c>"
                            "<c r=\"D3\" t=\"inlineStr\"><is><t>\xE4\xB8\xAD\xE6\x96\x87</t></is></c></row>",
                            {"Quarterly Report"}));
  TExcelSearch s;
  EXPECT_TRUE(detail::FindInExcel(s, file, u"QUARTERLY"));
  EXPECT_TRUE(detail::FindInExcel(s, file, u"missing,report"));
  EXPECT_TRUE(detail::FindInExcel(s, file, u"12.5"));  // numbers as their text
  EXPECT_TRUE(detail::FindInExcel(s, file, u"\u4E2D\u6587"));
  EXPECT_FALSE(detail::FindInExcel(s, file, u"missing"));
  EXPECT_FALSE(detail::FindInExcel(s, file, u","));        // empty keywords never match
  EXPECT_FALSE(detail::FindInExcel(s, file, u"Report "));  // blanks are part of the keyword
}

// A search text of many keywords (one walk over the cells for them all) answers as the searches
// of each keyword alone, over every kind of cell text the search reads: shared strings used by
// one or many cells, inline strings, numbers in general form, Booleans and error names, ASCII
// letters folded and other letters (é, É) not.
TEST(findinexcel, ManyKeywordsAnswerAsEachAlone) {
  test::TempDir dir;
  TExcelSearch many, alone;
  const unsigned seed = 77;
  std::mt19937 rng(seed);
  const char* const units[] = {"a", "B", "\xC3\xA9", "\xC3\x89", "1", "2", ".", "E", "T"};
  const auto word = [&](size_t most) {
    std::string w;
    for (size_t i = 0, n = 1 + rng() % most; i < n; ++i) w += units[rng() % 9];
    return w;
  };
  int hits = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> shared;
    for (int i = 0; i < 6; ++i) shared.push_back(word(6));
    std::string rows;
    for (int r = 1, n = 1 + int(rng() % 12); r <= n; ++r) {
      rows += "<row r=\"" + std::to_string(r) + "\">";
      for (int c = 0; c < 4; ++c) {
        const std::string ref = std::string(1, char('A' + c)) + std::to_string(r);
        switch (rng() % 5) {
          case 0:
            rows += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(rng() % shared.size()) + "</v></c>";
            break;
          case 1:
            rows += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + word(8) + "</t></is></c>";
            break;
          case 2:
            rows += "<c r=\"" + ref + "\"><v>" + std::to_string(int(rng() % 2000) - 1000) + ".25E" +
                    std::to_string(rng() % 30) + "</v></c>";
            break;
          case 3:
            rows += "<c r=\"" + ref + "\" t=\"b\"><v>" + std::to_string(rng() % 2) + "</v></c>";
            break;
          default:
            rows += "<c r=\"" + ref + "\" t=\"e\"><v>#N/A</v></c>";
        }
      }
      rows += "</row>";
    }
    const auto file = dir.Write("b" + std::to_string(round) + ".xlsx", Workbook(rows, shared));
    for (int search = 0; search < 4; ++search) {
      std::u16string findtxt;
      std::vector<std::u16string> keys;
      for (size_t k = 0, n = 5 + rng() % 30; k < n; ++k) {
        keys.push_back(rng() % 25 == 0 ? u""
                                       : kws::Utf8ToUtf16(rng() % 9 ? word(1) + word(1) + word(1) + word(3)
                                                                    : "#N/" + word(1)));
        findtxt += (k ? u"," : u"") + keys.back();
      }
      bool expected = false;
      for (const auto& k : keys) expected = expected || (!k.empty() && detail::FindInExcel(alone, file, k));
      hits += expected;
      EXPECT_EQ(detail::FindInExcel(many, file, findtxt), expected) << "seed " << seed << " round " << round;
    }
  }
  EXPECT_GT(hits, 40);  // of 240 searches, found and missed alike
  EXPECT_LT(hits, 200);
}

// A search of many keywords enters each stored row of a sheet once, however many keywords: the
// walk over the cells is not made once per keyword.
TEST(findinexcel, ManyKeywordsWalkTheCellsOnce) {
  test::TempDir dir;
  std::string rows;
  for (int r = 1; r <= 300; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) +
            "\" t=\"inlineStr\"><is><t>cell text " + std::to_string(r) + "</t></is></c></row>";
  const auto file = dir.Write("rows.xlsx", Workbook(rows));
  TExcelSearch s;
  for (int count : {10, 2000}) {
    std::u16string findtxt;
    for (int k = 0; k < count; ++k) findtxt += u"absent" + kws::Utf8ToUtf16(std::to_string(k)) + u",";
    xls::TXLSFindWork work;
    EXPECT_FALSE(detail::TExcelSearchProbe::Find(s, file, findtxt, work));
    EXPECT_EQ(work.RowsEntered, 301u) << count;  // both sheets' rows
  }
}

// A long keyword that repeats itself ("aaa...ab") over cells of its repeated part would cost its
// length at every unit of a direct search (a 1,001-unit keyword over 300 such cells took 6 s): it
// goes through the automaton, whose steps follow the cells' text, and finds what it found before.
TEST(findinexcel, LongKeywordCostsTheCellsTextNotItsLengthAtEachPlace) {
  test::TempDir dir;
  std::vector<std::string> shared;
  for (int i = 0; i < 20; ++i) shared.push_back(std::string(4000, 'a') + "x" + std::to_string(i));
  std::string rows;
  for (int r = 1; r <= 20; ++r)
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>" +
            std::to_string(r - 1) + "</v></c></row>";
  const auto without = dir.Write("without.xlsx", Workbook(rows, shared));
  shared.back() = std::string(700, 'a') + "B" + std::string(700, 'A');
  const auto with = dir.Write("with.xlsx", Workbook(rows, shared));
  const std::u16string key = std::u16string(600, u'a') + u"b" + std::u16string(600, u'a');
  TExcelSearch s;
  xls::TXLSFindWork work;
  EXPECT_FALSE(detail::TExcelSearchProbe::Find(s, without, key, work));
  const uint64_t steps = work.Steps;
  EXPECT_GT(steps, 20u * 4000);      // the cells' text was stepped through
  EXPECT_LT(steps, 2u * 21 * 4010);  // at most twice a unit, whatever the keyword's length
  EXPECT_TRUE(detail::FindInExcel(s, with, key));
  EXPECT_FALSE(detail::FindInExcel(s, with, std::u16string(600, u'a') + u"b" + std::u16string(701, u'a')));
}

TEST(findinexcel, DamagedPackagesRaiseOrMissAndNeverLeaveTheLastWorkbook) {
  test::TempDir dir;
  const std::string good =
      Workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>needle</t></is></c></row>");
  std::string noise(4096, '\0');
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = char((i * 2654435761u) >> 13);
  const std::vector<std::pair<std::string, std::string>> damaged = {
      {"random.xlsx", noise},
      {"zipnoise.xlsx", "PK\x03\x04" + noise},
      {"truncated.xlsx", good.substr(0, good.size() * 2 / 3)},
      {"empty.xlsx", ""},
      {"bomb.xlsx", ZipBomb()},
  };
  TExcelSearch s;
  const auto goodFile = dir.Write("good.xlsx", good);
  for (const auto& [name, bytes] : damaged) {
    ASSERT_TRUE(detail::FindInExcel(s, goodFile, u"needle"));
    const auto file = dir.Write(name, bytes);
    bool found = true;
    try {
      found = detail::FindInExcel(s, file, u"needle");
    } catch (const std::exception&) {
      found = false;
    }
    EXPECT_FALSE(found) << name;
  }
}

// Records what the worker asks of the window.
class THits : public TSearchView {
 public:
  void showfilecounts(int32_t) override {}
  void showfinishes(int32_t n) override { finishes = n; }
  void addlist(const THit& h) override { hits.push_back(h.file.filename().string()); }
  void showmessage(const std::u16string&) override {}
  void endfinding() override {}
  void notsearched(const std::filesystem::path& f, const std::string& why) override {
    unread.push_back(f.filename().string() + " | " + why);
  }
  std::vector<std::string> hits, unread;
  int32_t finishes = 0;
};

// Damaged workbooks (raised while read) and files refused unread (empty, too short for a
// signature, of no known kind; told without an exception) among good ones: each is searched, not
// a hit and named once with its reason, and the good ones after them are found. The bomb's one
// sheet part (16 MiB of zero bytes, no XML) is a sheet lost, not the workbook: it is read in part.
TEST(findinexcel, WorkerSkipsDamagedWorkbooksAndGoesOn) {
  test::TempDir dir;
  const std::string good =
      Workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"the Keyword here"});
  dir.Write("a_damaged.xlsx", "PK\x03\x04 not a zip");
  dir.Write("b_bomb.xlsx", ZipBomb());
  dir.Write("c_empty.xlsx", "");
  dir.Write("d_good.xlsx", good);
  dir.Write("e_other.xlsx", Workbook("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"));
  dir.Write("f_short.xlsx", "PK");
  dir.Write("g_good.xlsx", good);
  dir.Write("h_text.xlsx", "the Keyword here");
  dir.Write("i_empty.xls", "");
  TFindText routines;
  TInlineHandOver handover;
  THits view;
  std::atomic<bool> stop{false};
  TMyThread worker(nullptr, dir.path(), "*.xlsx,*.xls", u"keyword", routines, handover, view, stop);
  worker.Run();
  EXPECT_EQ(view.finishes, 9);
  std::sort(view.hits.begin(), view.hits.end());  // the listing's order within a mask is the system's
  EXPECT_EQ(view.hits, (std::vector<std::string>{"d_good.xlsx", "g_good.xlsx"}));
  std::sort(view.unread.begin(), view.unread.end());
  ASSERT_EQ(view.unread.size(), 5u);
  EXPECT_EQ(view.unread[0].rfind("a_damaged.xlsx | ", 0), 0u) << view.unread[0];
  EXPECT_EQ(view.unread[1], "c_empty.xlsx | XLSX File read error.");
  EXPECT_EQ(view.unread[2], "f_short.xlsx | XLSX File read error.");
  EXPECT_EQ(view.unread[3], "h_text.xlsx | XLSX File read error.");
  EXPECT_EQ(view.unread[4], "i_empty.xls | The file is not an Excel workbook");
  TExcelSearch s;
  const TFileAnswer bomb = s.Search(TFileToSearch(dir.path() / "b_bomb.xlsx"), u"keyword");
  EXPECT_FALSE(bomb.found);
  ASSERT_EQ(bomb.lost.reasons().size(), 1u);
  EXPECT_EQ(
      bomb.lost.reasons()[0].what,
      "Content lost: Sheet \"B\": part xl/worksheets/sheet1.xml cannot be read past a fault, the cells "
      "after it are not read (Syntax error in XML: can not find \"<\" (xl/worksheets/sheet1.xml, line 1, "
      "column 0))");
}

// Workbooks damaged in one place each: what was read is searched (a keyword before the damage is
// a hit), and what was lost is kept for the worker, naming its part, the record of a legacy
// stream or the budget; a whole workbook, and one with only names the reader does not know (a
// warning that is not reported), lose nothing, and each load starts with nothing lost. The
// unknown names before a cut do not crowd out the report of the cut.
TEST(findinexcel, WhatALoadLostIsKeptPerFile) {
  test::TempDir dir;
  std::vector<test::DamagedWorkbook> cases = test::DamagedWorkbooks();
  std::string unknown;
  for (int r = 1; r <= 300; ++r)
    unknown +=
        "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\"><v>1</v><odd/></c></row>";
  const std::string crowded = test::WorksheetXml(unknown);
  cases.push_back(
      {"crowded.xlsx",
       test::TPackageBuilder().Sheet("C", crowded.substr(0, crowded.find("<row r=\"250\""))).Bytes(),
       "Sheet \"C\" ends early", false});
  TExcelSearch s;
  const auto good = dir.Write("good.xlsx", test::GoodWorkbook());
  const auto odd =
      dir.Write("odd.xlsx", test::TPackageBuilder().Sheet("O", test::WorksheetXml(unknown)).Bytes());
  for (const test::DamagedWorkbook& c : cases) {
    const auto file = dir.Write(c.name, c.bytes);
    const TFileAnswer damaged = s.Search(TFileToSearch(file), u"needle");
    EXPECT_EQ(damaged.found, c.hit) << c.name;
    EXPECT_FALSE(damaged.notread) << c.name;
    std::string all;
    for (const TLostReason& l : damaged.lost.reasons()) all += l.what + "\n";
    EXPECT_NE(all.find(c.lost), std::string::npos) << c.name << "\n" << all;
    const TFileAnswer whole = s.Search(TFileToSearch(good), u"needle");
    EXPECT_TRUE(whole.found);
    EXPECT_TRUE(whole.lost.empty()) << c.name;
    const TFileAnswer unknownNames = s.Search(TFileToSearch(odd), u"needle");
    EXPECT_FALSE(unknownNames.found);
    EXPECT_TRUE(unknownNames.lost.empty()) << c.name;
  }
  // A sheet whose entry fails only its CRC-32 was read whole: a hit, no loss counted, and told as
  // read whole from damaged bytes.
  const test::DamagedWorkbook crc = test::CrcOnlyWorkbook();
  const TFileAnswer crcAnswer = s.Search(TFileToSearch(dir.Write(crc.name, crc.bytes)), u"needle");
  EXPECT_EQ(crcAnswer.found, crc.hit);
  EXPECT_FALSE(crcAnswer.notread);
  EXPECT_TRUE(crcAnswer.lost.empty());
  EXPECT_TRUE(crcAnswer.readPast.empty());
  ASSERT_EQ(crcAnswer.damaged.reasons().size(), 1u);
  EXPECT_EQ(crcAnswer.damaged.reasons()[0].what, crc.lost);
  // A loss in a part the search does not load (a VML drawing) costs the search nothing: its cells
  // are read whole and nothing is told.
  for (const test::DamagedWorkbook& c : test::DamagedWorkbooksOfWholeLoads()) {
    const TFileAnswer answer = s.Search(TFileToSearch(dir.Write(c.name, c.bytes)), u"needle");
    EXPECT_EQ(answer.found, c.hit) << c.name;
    EXPECT_FALSE(answer.notread) << c.name;
    EXPECT_TRUE(answer.lost.empty()) << c.name;
  }
}

// The worker hands the window (and search_tree -v) one text per file read in part: the widest
// loss first (the sheet cut short before the cells outside the sheet that came first), a reason
// told more than once said once with its count, and the true total of what was not shown, also
// what the engine's cap held back (250 cells of a bad shared-string index and a cut sheet: 251).
TEST(findinexcel, WorkerNamesTheWidestLossFirstAndTheTrueTotal) {
  test::TempDir dir;
  std::map<std::string, test::DamagedWorkbook> byName;
  for (const test::DamagedWorkbook& c : test::DamagedWorkbooks()) byName.emplace(c.name, c);
  dir.Write("cells_then_cut.xlsx", byName.at("cells_then_cut.xlsx").bytes);
  dir.Write("crowded_record.xls", byName.at("crowded_record.xls").bytes);
  dir.Write("good.xlsx", test::GoodWorkbook());
  TFindText routines;
  TInlineHandOver handover;
  struct TPartial : THits {
    void readtold(TNotice kind, const std::filesystem::path& f, const std::string& what) override {
      if (kind == TNotice::ReadInPart)
        partial[f.filename().string()] = what;
      else
        other[f.filename().string()] = NoticeWords(kind).label;
    }
    std::map<std::string, std::string> partial;
    std::map<std::string, std::string> other;  // the kinds of the other notices of a file
  } view;
  std::atomic<bool> stop{false};
  TMyThread worker(nullptr, dir.path(), "*.xlsx,*.xls", u"needle", routines, handover, view, stop);
  worker.Run();
  EXPECT_EQ(view.hits, std::vector<std::string>{"good.xlsx"});
  ASSERT_EQ(view.partial.size(), 2u);
  const std::string& cut = view.partial.at("cells_then_cut.xlsx");
  EXPECT_EQ(cut.rfind("Content lost: Sheet \"B\" ends early: the cells after its end are not read (", 0), 0u)
      << cut;
  EXPECT_NE(cut.find("; Content lost: Sheet \"A\": cell \"B9c\" outside the sheet skipped (7 times)"),
            std::string::npos)
      << cut;
  EXPECT_EQ(cut.find(" more"), std::string::npos) << cut;
  const std::string& crowded = view.partial.at("crowded_record.xls");
  EXPECT_EQ(crowded.rfind("Content lost: Sheet \"B\": record # ", 0), 0u) << crowded;
  EXPECT_TRUE(crowded.ends_with("; and 246 more")) << crowded;  // 5 shown of 251
  EXPECT_EQ(crowded.find_first_of("\r\n"), std::string::npos);

  TExcelSearch s;
  const TFileAnswer answer = s.Search(TFileToSearch(dir.path() / "crowded_record.xls"), u"needle");
  int64_t total = answer.lost.untold();
  for (const TLostReason& r : answer.lost.reasons()) total += r.count;
  EXPECT_EQ(total, 251);
  EXPECT_EQ(answer.lost.reasons().size(), TLostReasons::kMaxReasons);
}

// The worker's form tells a workbook refused unread by its reason, raising nothing, and clears the
// reason on the next file; a workbook damaged inside still raises, as through the plain form, which
// raises the refusal too.
TEST(findinexcel, RefusedWorkbooksToldWithoutRaising) {
  test::TempDir dir;
  const auto good = dir.Write(
      "good.xlsx", Workbook("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>needle</t></is></c></row>"));
  const auto damaged = dir.Write("damaged.xlsx", "PK\x03\x04 not a zip");
  TExcelSearch s;
  std::optional<std::string> notread;
  for (const char* bytes : {"", "P", "PK\x03", "needle"}) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    ASSERT_TRUE(detail::FindInExcel(s, good, u"needle", notread));
    EXPECT_EQ(notread, std::nullopt);
    const auto file = dir.Write("refused.xlsx", bytes);
    bool found = true;
    EXPECT_NO_THROW(found = detail::FindInExcel(s, file, u"needle", notread));
    EXPECT_FALSE(found);
    EXPECT_EQ(notread, "XLSX File read error.");
    try {
      detail::FindInExcel(s, file, u"needle");
      ADD_FAILURE() << "the plain form raises the refusal";
    } catch (const std::exception& e) {
      EXPECT_STREQ(e.what(), "XLSX File read error.");
    }
    notread.reset();
    EXPECT_ANY_THROW(detail::FindInExcel(s, damaged, u"needle", notread));
    EXPECT_EQ(notread, std::nullopt);
  }
}

// An encrypted workbook that needs a password fails with "Missing password" (the search passes
// none), counts as searched and not a hit, and the run goes on; one encrypted without a user
// password opens with the default password.
TEST(findinexcel, EncryptedWorkbooksWithoutPassword) {
  const std::filesystem::path data = kws::test::DataDir() / "xlsx";
  TExcelSearch s;
  try {
    detail::FindInExcel(s, data / "encrypted-agile-sha1.xlsx", u"Plain text");
    ADD_FAILURE() << "opened without its password";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Missing password");
  }
  EXPECT_TRUE(detail::FindInExcel(s, data / "encrypted-velvet.xlsx", u"plain TEXT"));

  test::TempDir dir;
  dir.Write("a_locked.xlsx", test::ReadFileBytes(data / "encrypted-agile-sha1.xlsx"));  // holds "Plain text"
  dir.Write("b_velvet.xlsx", test::ReadFileBytes(data / "encrypted-velvet.xlsx"));
  dir.Write("c_plain.xlsx",
            Workbook("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", {"the Keyword here"}));
  TFindText routines;
  TInlineHandOver handover;
  THits view;
  std::atomic<bool> stop{false};
  TMyThread worker(nullptr, dir.path(), "*.xlsx", u"Plain text,keyword", routines, handover, view, stop);
  worker.Run();
  EXPECT_EQ(view.finishes, 3);
  std::sort(view.hits.begin(), view.hits.end());  // the listing's order within a mask is the system's
  EXPECT_EQ(view.hits, (std::vector<std::string>{"b_velvet.xlsx", "c_plain.xlsx"}));
}

// Copies of a real workbook whose second sheet is not well-formed halfway (make_sheet_loss_fixtures.py):
// the end tags that close nothing open are stepped over, so the search finds what lies before the
// fault, after it and on the other sheets; nothing was lost (the faults are told by the engine as
// read past, W2025, no loss), so the worker names each copy as read past faults, never as read in part.
TEST(findinexcel, SheetNotWellFormedHalfway_SearchedPastTheFaultNothingLost) {
  const std::filesystem::path data = kws::test::DataDir() / "xlsx";
  const char* const files[] = {"sheet-stray-end.xlsx", "sheet-mismatched-end.xlsx"};
  TExcelSearch s;
  for (const char* name : files) {
    SCOPED_TRACE(name);
    for (const char16_t* keyword : {u"needle200", u"THIRD SHEET KEYWORD 4", u"needle500"}) {
      const TFileAnswer answer = s.Search(TFileToSearch(data / name), keyword);
      EXPECT_TRUE(answer.found) << Utf16ToUtf8(keyword);
      EXPECT_FALSE(answer.notread);
      EXPECT_TRUE(answer.lost.reasons().empty());
    }
  }
  test::TempDir dir;
  for (const char* name : files) dir.Write(name, test::ReadFileBytes(data / name));
  TFindText routines;
  TInlineHandOver handover;
  struct TPartial : THits {
    void readtold(TNotice kind, const std::filesystem::path& f, const std::string& what) override {
      if (kind == TNotice::ReadInPart)
        partial[f.filename().string()] = what;
      else
        other[f.filename().string()] = NoticeWords(kind).label;
    }
    std::map<std::string, std::string> partial;
    std::map<std::string, std::string> other;  // the kinds of the other notices of a file
  } view;
  std::atomic<bool> stop{false};
  TMyThread worker(nullptr, dir.path(), "*.xlsx", u"needle500", routines, handover, view, stop);
  worker.Run();
  EXPECT_EQ(view.finishes, 2);
  EXPECT_EQ(view.hits.size(), 2u);
  EXPECT_TRUE(view.unread.empty());
  EXPECT_TRUE(view.partial.empty());
  EXPECT_EQ(view.other, (std::map<std::string, std::string>{{"sheet-mismatched-end.xlsx", "read past faults"},
                                                            {"sheet-stray-end.xlsx", "read past faults"}}));
}

// A sheet part whose zip entry is damaged (its CRC-32 does not match here) and holds, after its
// cells, cells at places cells before them took, as the junk an inflater writes before it notices
// its damage does: the search finds the cells before them, never the words of those cells or of any
// after them, and names the sheet as read in part. The same part sound is searched whole.
TEST(findinexcel, DamagedSheetPart_WordsOfCellsAtEarlierPlacesAreNotHit) {
  const auto text = [](const std::string& ref, const std::string& t) {
    return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>";
  };
  const std::string sound = Workbook("<row r=\"1\">" + text("A1", "alpha") + "</row><row r=\"2\">" +
                                     text("A2", "beta") + "</row><row r=\"1\">" + text("A1", "junkone") +
                                     "</row><row r=\"3\">" + text("A3", "junktwo") + "</row>");
  test::ZipWriter z;
  for (const test::PackedEntry& e : test::ArchiveEntries(sound))
    z.AddPacked(e.name, e.method, e.packed, e.name == "xl/worksheets/sheet2.xml" ? e.crc ^ 1 : e.crc, e.size);
  test::TempDir dir;
  const auto soundFile = dir.Write("sound.xlsx", sound), damagedFile = dir.Write("damaged.xlsx", z.Bytes());
  TExcelSearch s;
  for (const char16_t* keyword : {u"beta", u"junkone", u"junktwo"}) {
    SCOPED_TRACE(Utf16ToUtf8(keyword));
    const TFileAnswer whole = s.Search(TFileToSearch(soundFile), keyword);
    EXPECT_TRUE(whole.found);
    EXPECT_TRUE(whole.lost.empty());
    const TFileAnswer damaged = s.Search(TFileToSearch(damagedFile), keyword);
    EXPECT_EQ(damaged.found, std::u16string_view(keyword) == u"beta");
    EXPECT_FALSE(damaged.notread);
    ASSERT_EQ(damaged.lost.reasons().size(), 1u);
    EXPECT_NE(damaged.lost.reasons()[0].what.find("Sheet \"Two\": part xl/worksheets/sheet2.xml is damaged"),
              std::string::npos)
        << damaged.lost.reasons()[0].what;
  }
  EXPECT_TRUE(s.Search(TFileToSearch(damagedFile), u"alpha").found);
}

}  // namespace
}  // namespace kws::app
