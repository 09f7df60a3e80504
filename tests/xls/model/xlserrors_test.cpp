#include "xls/model/xlserrors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "xls/model/detail/errorsprobe.h"
#include "xls/model/xlsbudgeterror.h"

namespace xls {
namespace {

TEST(ErrorManager_Error, RaisesWithTableTextWhenNothingTakesIt) {
  TXLSErrorManager em;
  try {
    em.Error(u"Total", 3001);
    FAIL() << "no exception";
  } catch (const XLSRWException& e) {
    EXPECT_EQ(e.Message(), u"E3001: Can not find Defined Name \"Total\"");
    EXPECT_STREQ(e.what(), "E3001: Can not find Defined Name \"Total\"");
  }
  EXPECT_EQ(em.LastError(), 3001);
  EXPECT_EQ(em.ErrorCount(), 1);
}

TEST(ErrorManager_Error, EventFilterListAndIgnore) {
  TXLSErrorManager em;
  std::vector<std::u16string> seen;
  em.SetOnError(
      [&](TXLSErrorManager* sender, TXLSErrorLevel level, const std::u16string& text, int32_t number) {
        EXPECT_EQ(sender, &em);
        EXPECT_EQ(level, TXLSErrorLevel::xelError);
        EXPECT_EQ(detail::XLSMessageNumber(text), number);
        seen.push_back(text);
      });
  em.Error(u"Data", 3003);  // taken by the event
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], u"E3003: There is already a sheet with name \"Data\"");
  EXPECT_TRUE(em.ErrorList().empty());

  em.SetFilter({TXLSErrorLevel::xelError});  // event filtered out, no list: raises
  EXPECT_THROW(em.Error(u"", 3005), XLSRWException);
  EXPECT_EQ(seen.size(), 1u);

  em.SetSaveToList(true);  // now only listed
  EXPECT_NO_THROW(em.Error(u"Sheet", 4016));
  ASSERT_EQ(em.ErrorList().size(), 1u);  // the raised one was not listed
  EXPECT_EQ(em.ErrorList()[0], (TXLSErrorListItem{u"E4016: Unknown sheet name \"Sheet\"", 4016}));

  em.SetIgnoreErrors(true);
  em.Error(u"x", 3001);
  EXPECT_EQ(em.ErrorCount(), 3);
  EXPECT_EQ(em.LastError(), 4016);
}

TEST(ErrorManager_Warning, NeverRaisesAndXmlWarningsDroppedByDefault) {
  TXLSErrorManager em;
  em.Warning(u"bad", XLSWARN_XML_READ);
  EXPECT_EQ(em.WarningCount(), 0);
  em.SetIgnoreXMLWarnings(false);
  em.SetSaveToList(true);
  em.Warning(u"bad", XLSWARN_XML_READ);
  ASSERT_EQ(em.ErrorList().size(), 1u);
  EXPECT_EQ(em.ErrorList()[0].Text, u"W2001: XML read error: \"bad\"");
  EXPECT_EQ(em.LastError(), 0);
}

// A warning of lost content is reported by default, where an XML read warning is dropped; a host
// tells it by the number handed beside the text (also at the head of the report's text).
TEST(ErrorManager_Warning, LostContentReportedByDefaultAndToldByItsNumber) {
  TXLSErrorManager em;
  std::vector<std::u16string> got;
  std::vector<int32_t> numbers;
  em.SetOnError([&](TXLSErrorManager*, TXLSErrorLevel, const std::u16string& text, int32_t number) {
    got.push_back(text);
    numbers.push_back(number);
  });
  em.Warning(u"bad", XLSWARN_XML_READ);
  em.Warning(u"Styles not read: x", XLSWARN_CONTENT_LOST);
  ASSERT_EQ(got, (std::vector<std::u16string>{u"W2023: Content lost: Styles not read: x"}));
  EXPECT_EQ(numbers, std::vector<int32_t>{XLSWARN_CONTENT_LOST});
  struct Case {
    std::u16string_view text;
    int32_t number;
    bool lost;
  };
  for (const Case& c :
       {Case{got[0], 2023, true}, Case{u"W2003: Damaged record skipped: # 1", 2003, true},
        Case{u"W2022: Load budget reached: x", 2022, true}, Case{u"W2001: XML read", 2001, false},
        Case{u"W2002: Shared string index 9 out of range", 2002, true},
        Case{u"W2024: Content lost: x", 2024, true},
        Case{u"W2025: Read past a fault, nothing lost: x", 2025, false},
        Case{u"W2021: External reference record", 2021, false}, Case{u"E3001: Can not find", 3001, false},
        Case{u"W2023 no colon", 0, false}, Case{u"X2023: x", 0, false}, Case{u"W: x", 0, false},
        Case{u"", 0, false}}) {
    EXPECT_EQ(detail::XLSMessageNumber(c.text), c.number) << kws::Utf16ToUtf8(c.text);
    EXPECT_EQ(XLSWarningLosesContent(detail::XLSMessageNumber(c.text)), c.lost) << kws::Utf16ToUtf8(c.text);
  }
}

// The widest loss has the lowest scope, so a host names it first.
TEST(ErrorManager_Warning, LossScopes) {
  EXPECT_EQ(XLSLossScope(XLSWARN_CONTENT_LOST), 0);
  EXPECT_EQ(XLSLossScope(XLSWARN_BUDGET_DROPPED), 0);
  EXPECT_EQ(XLSLossScope(XLSWARN_BIFF_RECORD_SKIPPED), 1);
  EXPECT_EQ(XLSLossScope(XLSWARN_BIFF_SST_INDEX), 2);
  EXPECT_EQ(XLSLossScope(XLSWARN_CELL_LOST), 2);
  EXPECT_EQ(XLSLossScope(XLSWARN_XML_READ), 3);
  EXPECT_EQ(XLSLossScope(XLSWARN_READ_PAST), 3);
  EXPECT_EQ(XLSLossScope(XLSWARN_CHECKSUM), 3);
  EXPECT_EQ(XLSMessageText(XLSWARN_CELL_LOST, u"x"), u"Content lost: x");
}

// A warning's text is one line of a bounded length: a part name of 60,000 characters, said twice
// (in the message and in its place), is cut in its middle each time, and the words between them
// (what was read past) stay whole; words alone past the bound keep the head and the tail of the
// message; a line break becomes a blank.
TEST(ErrorManager_Warning, TextsAreOneBoundedLine) {
  TXLSErrorManager em;
  em.SetSaveToList(true);
  const std::u16string name = u"xl/" + std::u16string(60000, u'n') + u".xml";
  em.Warning(u"Sheet \"S\": part " + name +
                 u" read past 1 fault of its XML: 1 end tag naming no element open passed over (the first: "
                 u"Syntax error in XML: end tag \"x\" does not close element \"row\" (" +
                 name + u", line 2, column 7))",
             XLSWARN_READ_PAST);
  em.Warning(u"# 1, 0031 Offs: 00000014 first\rsecond\nthird", XLSWARN_BIFF_RECORD_SKIPPED);
  std::u16string words;
  for (int i = 0; i < 200; ++i) words += u"word ";
  em.Warning(u"Sheet \"S\": " + words + u"(at the end)", XLSWARN_CONTENT_LOST);
  ASSERT_EQ(em.ErrorList().size(), 3u);
  EXPECT_EQ(
      em.ErrorList()[0].Text,
      u"W2025: Read past a fault, nothing lost: Sheet \"S\": part xl/" + std::u16string(29, u'n') +
          u"\u2026(59,943 bytes)\u2026" + std::u16string(28, u'n') +
          u".xml read past 1 fault of its XML: 1 end tag naming no element open passed over (the first: "
          u"Syntax error in XML: end tag \"x\" does not close element \"row\" (xl/" +
          std::u16string(28, u'n') + u"\u2026(59,945 bytes)\u2026" + std::u16string(27, u'n') +
          u".xml, line 2, column 7))");
  const std::u16string& cut = em.ErrorList()[2].Text;
  EXPECT_EQ(cut.size(), kMaxMessageLength);
  EXPECT_TRUE(cut.starts_with(u"W2023: Content lost: Sheet \"S\": word word")) << kws::Utf16ToUtf8(cut);
  EXPECT_TRUE(cut.ends_with(u"word (at the end)")) << kws::Utf16ToUtf8(cut);
  EXPECT_NE(cut.find(u" ... "), std::u16string::npos);
  EXPECT_EQ(em.ErrorList()[1].Text,
            u"W2003: Damaged record skipped: # 1, 0031 Offs: 00000014 first second third");
  // Tabs, escapes and direction marks are blanks before the cut: the line shows at its length.
  std::u16string marked;
  for (int i = 0; i < 300; ++i) marked += u"\t\x1B\u202E";
  const std::u16string shown = XLSMessageLine(marked);
  EXPECT_EQ(shown.size(), kMaxMessageLength);
  EXPECT_EQ(shown.find_first_not_of(u" ."), std::u16string::npos) << kws::Utf16ToUtf8(shown);
  // A cut never splits a surrogate pair.
  std::u16string pairs;
  for (int i = 0; i < 400; ++i) pairs += u"\U0001F600";
  const std::u16string line = XLSMessageLine(pairs);
  EXPECT_LE(line.size(), kMaxMessageLength);
  for (size_t i = 0; i < line.size(); ++i) {
    if ((line[i] & 0xFC00) == 0xD800) {
      EXPECT_TRUE(i + 1 < line.size() && (line[i + 1] & 0xFC00) == 0xDC00) << i;
    }
  }
}

// The cap of one load counts each kind apart: warnings that lose nothing, cells lost, records
// lost, parts or sheets lost; a loss is never held back because others were told, and of what is
// held back the manager counts the losses alone (a host adds them to the losses it was told).
TEST(ErrorManager_WarningCap, EachKindHasItsOwnCapAndTheDroppedAreCounted) {
  TXLSErrorManager em;
  TXLSWarningCap cap;
  cap.Reset(&em);
  int told = 0;
  for (int i = 0; i < 1000; ++i) told += cap.Take(XLSWARN_XML_READ);
  for (int i = 0; i < 1000; ++i) told += cap.Take(XLSWARN_BIFF_SST_INDEX);
  EXPECT_TRUE(cap.Take(XLSWARN_CONTENT_LOST));
  EXPECT_TRUE(cap.Take(XLSWARN_BIFF_RECORD_SKIPPED));
  EXPECT_EQ(told, 2 * TXLSWarningCap::kMax);
  EXPECT_EQ(em.DroppedLost(), 1000 - TXLSWarningCap::kMax);
  EXPECT_EQ(cap.Suppressed(), 2 * (1000 - TXLSWarningCap::kMax));
  em.ResetDropped();
  EXPECT_EQ(em.DroppedLost(), 0);
  cap.Reset(&em);
  EXPECT_TRUE(cap.Take(XLSWARN_BIFF_SST_INDEX));
}

TEST(ErrorManager_Counts, LevelsAccumulate) {
  TXLSErrorManager em;
  em.SetSaveToList(true);
  em.Error(u"", 3008);
  em.Error(u"", 3008);
  em.Warning(u"", 3009);
  EXPECT_EQ(em.ErrorCount(), 2);
  EXPECT_EQ(em.WarningCount(), 3);
  EXPECT_EQ(em.HintCount(), 3);
  EXPECT_EQ(em.FatalCount(), 0);
}

TEST(ErrorManager_ErrorList, HostListIsUsedThenReplaced) {
  TXLSErrorManager em;
  TXLSErrorList host;
  em.SetErrorList(&host);
  EXPECT_TRUE(em.SaveToList());
  em.Error(u"A1", 3004);
  ASSERT_EQ(host.size(), 1u);
  em.SetErrorList(nullptr);
  EXPECT_FALSE(em.SaveToList());
  EXPECT_TRUE(em.ErrorList().empty());
  EXPECT_EQ(host.size(), 1u);
}

TEST(ErrorManager_Messages, IrregularTexts) {
  struct Case {
    int32_t number;
    std::u16string_view arg, text;
  } cases[] = {
      {1003, u"",
       u"File is encrypted, password missing. If you think the file is unencrypted, try \"VelvetSweatshop\""},
      {4021, u"SUM", u"To many arguments for function \"SUM\""},
      {4027, u"T", u"Table \"T\" is missing end bracket\""},
      {6001, u"Save", u"Filename is missing in Save"},
      {6004, u"Copy", u"Copy can not be performed on multiple selected areas"},
      {7001, u"B2", u"Formula result in cell \"B2\" do not match."},
      {9999, u"x", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(XLSMessageText(c.number, c.arg), c.text) << c.number;
}

TEST(XLSRWException_Construct, Utf8AndUtf16AgreeAndIsRuntimeError) {
  const XLSRWException e(u"\u00e9t\u00e9");
  EXPECT_STREQ(e.what(), "\xc3\xa9t\xc3\xa9");
  const std::runtime_error& base = XLSRWException("XLSX File read error.");
  EXPECT_STREQ(base.what(), "XLSX File read error.");
}

}  // namespace
}  // namespace xls
