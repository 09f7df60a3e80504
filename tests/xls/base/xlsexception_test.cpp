/*
 * Checks how error places render as text, how XLSRWException keeps its message apart from its
 * place yet joins them in what(), and how RethrowAsXLSRWException turns each kind of exception
 * into one with the same words.
 */
#include "xls/base/xlsexception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "platform/cfb.h"

namespace xls {
namespace {

// The place's text names what each kind of offset counts, after the part, line and column.
TEST(ErrorPlace_Text, EveryKindOfOffsetSaysWhatItCounts) {
  struct Case {
    TXLSErrorPlace place;
    std::u16string text;
  };
  // -1 for line and column means none given; an empty part is left out of the text, and a default
  // place gives an empty text.
  const Case cases[] = {
      {{u"xl/workbook.xml", 2, 10}, u"xl/workbook.xml, line 2, column 10"},
      {{u"Workbook", -1, -1, 20, TXLSOffsetOf::Stream}, u"Workbook, byte offset 20 of the stream"},
      {{u"xl/a.xml", -1, -1, 0, TXLSOffsetOf::EntryData},
       u"xl/a.xml, byte offset 0 of the entry's inflated data"},
      {{u"", -1, -1, 1234, TXLSOffsetOf::Archive}, u"byte offset 1234 of the archive"},
      {{u"", -1, -1, 28, TXLSOffsetOf::File}, u"byte offset 28 of the file"},
      {{u"", -1, -1, 7, TXLSOffsetOf::Sector}, u"sector 7"},
      {{u"", -1, -1, 3, TXLSOffsetOf::MiniSector}, u"mini sector 3"},
      {{u"", -1, -1, 5, TXLSOffsetOf::DirectoryEntry}, u"directory entry 5"},
      {{}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.place.Text(), c.text);
}

TEST(XLSRWException_Construct, MessageAndPlaceKeptApartAndJoinedInWhat) {
  // what() is UTF-8, so each é becomes the two bytes C3 A9, with the place appended in
  // parentheses.
  const XLSRWException e(u"\u00e9t\u00e9", TXLSErrorPlace{u"xl/workbook.xml", 2, 10});
  EXPECT_EQ(e.Message(), u"\u00e9t\u00e9");
  EXPECT_STREQ(e.what(), "\xc3\xa9t\xc3\xa9 (xl/workbook.xml, line 2, column 10)");
  TXLSErrorPlace said{u"Workbook", -1, -1, 20};
  // InMessage marks a place already written into the message (offset 20 is 0x14), so what() does
  // not append it again.
  said.InMessage = true;
  EXPECT_STREQ(XLSRWException("Offs: 00000014", said).what(), "Offs: 00000014");
  // XLSRWException is a std::runtime_error; without a place, what() is the message alone.
  const std::runtime_error& plain = XLSRWException("XLSX File read error.");
  EXPECT_STREQ(plain.what(), "XLSX File read error.");
}

// Every exception leaves a load as XLSRWException with the same words; a part is added only
// where the exception did not know its own.
TEST(RethrowAsXLSRWException, EveryKindBecomesTheEngineException) {
  // Raises inside a catch-all that rethrows through RethrowAsXLSRWException, then returns the
  // converted exception's what().
  const auto rethrown = [](auto raise, std::u16string_view part) -> std::string {
    try {
      try {
        raise();
      } catch (...) {
        RethrowAsXLSRWException(part);
      }
    } catch (const XLSRWException& e) {
      return e.what();
    }
    return "not raised";
  };
  EXPECT_EQ(rethrown([] { throw std::out_of_range("index 9"); }, u"xl/a.xml"), "index 9 (xl/a.xml)");
  EXPECT_EQ(rethrown(
                [] {
                  throw XLSPlacedError("Unexpected end", {u"", 1, 4});
                },
                u"xl/b.xml"),
            "Unexpected end (xl/b.xml, line 1, column 4)");
  // The exception's own part x.xml wins over y.xml.
  EXPECT_EQ(rethrown([] { throw XLSRWException("known", {u"x.xml"}); }, u"y.xml"), "known (x.xml)");
  // Compound-file errors gain the "compound file: " prefix; a sector place leaves the part out, a
  // stream offset names it.
  EXPECT_EQ(rethrown([] { throw kws::CfbError("bad link", kws::CfbError::At::Sector, 7); }, u"Workbook"),
            "compound file: bad link (sector 7)");
  EXPECT_EQ(rethrown([] { throw kws::CfbError("cut", kws::CfbError::At::StreamOffset, 9); }, u"Workbook"),
            "compound file: cut (Workbook, byte offset 9 of the stream)");
}

}  // namespace
}  // namespace xls
