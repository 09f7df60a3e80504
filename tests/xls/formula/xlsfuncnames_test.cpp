#include "xls/formula/xlsfuncnames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/tempdir.h"

namespace xls {
namespace {

TEST(FuncNames_FindId, NamesIgnoreCaseAndPrefixIsNoName) {
  const struct {
    std::u16string_view name;
    int32_t id;
  } cases[] = {{u"sum", 4},
               {u"Sum", 4},
               {u"SUM", 4},
               {u"QUOTIENT", 381},
               {u"T.DIST.2T", 800},
               {u"EDATE", 873},
               {u"_xlfn.IFERROR", -1},
               {u"IFERROR", 839},
               {u"ERROR.TYPE", 261},
               {u"", -1},
               {u"NOSUCHFUNCTION", -1}};
  const TXLSExcelFuncNames& t = TXLSExcelFuncNames::Instance();
  for (const auto& c : cases) EXPECT_EQ(t.FindId(c.name), c.id) << std::string(c.name.begin(), c.name.end());
}

TEST(FuncNames_FindName, IdsWithoutRowsAreEmpty) {
  const TXLSExcelFuncNames& t = TXLSExcelFuncNames::Instance();
  EXPECT_EQ(t.FindName(19), u"PI");
  EXPECT_EQ(t.FindName(53), u"");
  EXPECT_EQ(t.FindName(-1), u"");
  EXPECT_EQ(t.FindName(874), u"");
  EXPECT_EQ(t.Data(53), nullptr);
}

// Every row is found by its own name and number.
TEST(FuncNames_Table, RowsFoundByNameAndNumber) {
  const TXLSExcelFuncNames& t = TXLSExcelFuncNames::Instance();
  for (int32_t id = 0; id < TXLSExcelFuncNames::kCount; ++id) {
    const TXc12FuncData* d = t.Data(id);
    if (!d) continue;
    EXPECT_EQ(d->Id, id);
    EXPECT_EQ(t.FindId(d->Name), id);
    if (d->Args) {
      EXPECT_EQ(d->Args->FuncId, id);
    }
  }
  EXPECT_EQ(t.Data(164)->Type_, xeftArray);
  const TXLSExcelFuncArgs* ifArgs = t.Data(1)->Args;
  EXPECT_EQ(ifArgs->ArgCount, 3);
  EXPECT_EQ(ifArgs->Result, xefatValue);
  EXPECT_EQ((std::vector<TXLSExcelFuncArgType>(ifArgs->Args.begin(), ifArgs->Args.begin() + 3)),
            (std::vector<TXLSExcelFuncArgType>{xefatValue, xefatRef, xefatRef}));
  const TXLSExcelFuncArgs* index = t.Data(29)->Args;
  EXPECT_EQ(index->Result, xefatArea);
  EXPECT_EQ((std::vector<TXLSExcelFuncArgType>(index->Args.begin(), index->Args.begin() + 4)),
            (std::vector<TXLSExcelFuncArgType>{xefatArea, xefatValue, xefatArea, xefatArea}));
  EXPECT_EQ(t.Data(8)->Args->Args[0], xefatRef);               // ROW
  EXPECT_EQ(t.Data(4)->Args->ArgCount, kXLSFuncVariableArgs);  // SUM
  EXPECT_EQ(t.Data(53), nullptr);
  EXPECT_EQ(t.Data(870)->Args, nullptr);  // YEARFRAC has no row
}

// The class of every argument of a function with a legacy number is the operand class that
// LibreOffice and Gnumeric give an area at that position when they write the call into a legacy
// file (tests/data/formula/funcargs.classes, made by make_funcarg_classes.py); where the two
// writers differ, it is one of theirs. INDEX keeps classes of its own (areas but for the row
// number) where both write a reference, then values.
TEST(FuncNames_Table, ArgumentClassesAsLibreOfficeAndGnumericWriteThem) {
  std::ifstream in(kws::test::DataDir() / "formula/funcargs.classes");
  ASSERT_TRUE(in.good());
  const std::map<std::string, TXLSExcelFuncArgType> classes = {
      {"ref", xefatRef}, {"value", xefatValue}, {"area", xefatArea}};
  std::map<std::pair<std::string, int>, std::map<std::string, TXLSExcelFuncArgType>> peers;
  std::set<std::string> writers;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    std::string name, cls, writer;
    int pos = -1;
    ss >> name >> pos >> cls >> writer;
    ASSERT_TRUE(classes.count(cls) && pos >= 0) << line;
    peers[{name, pos}][writer] = classes.at(cls);
    writers.insert(writer);
  }
  EXPECT_EQ(writers, (std::set<std::string>{"gnumeric", "lo"}));
  const TXLSExcelFuncNames& t = TXLSExcelFuncNames::Instance();
  std::set<std::string> functions;
  for (const auto& [key, by] : peers) {
    const auto& [name, pos] = key;
    if (name == "INDEX") continue;
    const TXc12FuncData* d = t.Data(t.FindId(kws::Utf8ToUtf16(name)));
    ASSERT_NE(d, nullptr) << name;
    ASSERT_NE(d->Args, nullptr) << name;
    ASSERT_LT(pos, d->Args->ArgCount) << name;
    const TXLSExcelFuncArgType ours = d->Args->Args[pos];
    bool agree = true, matched = false;  // the writers agree; ours is one of theirs
    for (const auto& [writer, cls] : by) {
      agree = agree && cls == by.begin()->second;
      matched = matched || cls == ours;
    }
    EXPECT_TRUE(matched) << name << " argument " << pos + 1 << (agree ? "" : " (the writers differ)");
    functions.insert(name);
  }
  EXPECT_GT(functions.size(), 180u);  // the writers know most functions by their names
}

// The legacy function numbers against xlrd's table of them (tests/data/formula/xlrd-functions.tsv,
// written by xlrd_functions.py): every number xlrd knows names the same function here, and a
// function that xlrd gives a fixed argument count has that count here. Differences by design:
// USDOLLAR, ASC, DBCS, DATEDIF, DATESTRING, NUMBERSTRING and GETPIVOTDATA have no row in this
// table (the legacy decoder's own table names them; the encoder refuses them), and number 92 is
// the macro function SERIES in the legacy table where xlrd names SERIESSUM.
TEST(FuncNames_Table, LegacyNumbersAsXlrdReadsThem) {
  std::ifstream in(kws::test::DataDir() / "formula/xlrd-functions.tsv");
  ASSERT_TRUE(in) << "xlrd-functions.tsv";
  const TXLSExcelFuncNames& t = TXLSExcelFuncNames::Instance();
  const std::set<int32_t> notInThisTable = {92, 204, 214, 215, 351, 352, 353, 358};
  size_t rows = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    int32_t number = 0, least = 0, most = 0;
    std::string name;
    ASSERT_TRUE(fields >> number >> name >> least >> most) << line;
    ++rows;
    const TXc12FuncData* d = t.Data(number);
    if (notInThisTable.count(number)) {
      EXPECT_EQ(d, nullptr) << line;
      continue;
    }
    ASSERT_NE(d, nullptr) << line;
    EXPECT_EQ(std::u16string(d->Name.begin(), d->Name.end()), std::u16string(name.begin(), name.end()))
        << line;
    if (least == most) {
      EXPECT_EQ(d->Min, least) << line;
      EXPECT_EQ(d->Max, most) << line;
    }
  }
  EXPECT_GT(rows, 200u);
}

TEST(FuncNames_FixedArgs, FixedVariableAndUnknown) {
  const TXLSExcelFuncNames& t = TXLSExcelFuncNames::Instance();
  EXPECT_TRUE(t.FixedArgs(2));   // ISNA 1
  EXPECT_FALSE(t.FixedArgs(1));  // IF 2-3
  EXPECT_FALSE(t.FixedArgs(0));  // COUNT 1+
  try {
    t.FixedArgs(53);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unknown function id \"53\"");
  }
}

TEST(FuncNames_TokenSize, SizesOfOwnAndLegacyIds) {
  EXPECT_EQ(XLSTokenSize(0x86), 13);
  EXPECT_EQ(XLSTokenSize(0x8A), -1);
  EXPECT_EQ(XLSTokenSize(0x0F), 2);
  EXPECT_EQ(XLSTokenSize(0x00), -1);
  EXPECT_EQ(XLSTokenSize(0xB9), -1);
  EXPECT_EQ(XLSTokenSize(0xBC), 19);
  EXPECT_EQ(XLSTokenSize(0x7D), 11);
  EXPECT_EQ(XLSTokenSize(0xFF), 1);
}

}  // namespace
}  // namespace xls
