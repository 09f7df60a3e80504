// Sheet views, sheet formats, the workbook view and the application properties of real packages
// (tests/data/xlsx, made by make_view_fixtures.py with xlsxwriter, openpyxl and LibreOffice), read
// through the component's sheet and workbook members and compared with openpyxl's reading of the
// same files (NAME.views); and metafile sizes (tests/data/images, made by make_metafiles.py)
// compared with LibreOffice's reading.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/xls/realfiles/realfiles.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/formatsettings.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlsimages.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/xlsxreader/xlsdocpropsapp.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace {

using kws::test::Escaped;

std::string Num(double v) { return Escaped(xls::FormatGeneral(v, u'.')); }

std::string Rgb(uint32_t c) {
  if (c == xls::kXLSNoTabColor) return {};
  char b[8];
  std::snprintf(b, sizeof b, "%02X%02X%02X", unsigned(c & 0xFF), unsigned(c >> 8 & 0xFF),
                unsigned(c >> 16 & 0xFF));
  return b;
}

// The lines of NAME.views made from the component: the sheet members (Zoom, LeftCol and TopRow,
// TabColor, the sheet format's column width, DefaultRowHeight, Options), the workbook's
// SelectedTab and the file data's application properties.
std::vector<std::string> ViewLines(xls::TXLSBook& book) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < book.Count(); ++i) {
    xls::TXLSWorksheet& s = *book.Items(i);
    const double width = s.Xc12Sheet().SheetFormatPr().FDefaultColWidth;
    const xls::TXLSSheetOptions o = s.Options();
    lines.push_back("sheetview\t" + Escaped(s.Name()) + "\t" + std::to_string(s.Zoom()) + "\t" +
                    Escaped(xls::ColRowToRefStr(s.LeftCol(), s.TopRow())) + "\t" + Rgb(s.TabColor()) + "\t" +
                    (width > 0 ? Num(width) : "") + "\t" + Num(s.DefaultRowHeight() / 20.0) + "\t" +
                    (o.Contains(xls::TXLSSheetOption::soGridlines) ? "1" : "0") + "\t" +
                    (o.Contains(xls::TXLSSheetOption::soRowColHeadings) ? "1" : "0"));
  }
  lines.push_back("selected\t" + std::to_string(book.SelectedTab()));
  if (auto* app = dynamic_cast<xls::TXLSDocPropsApp*>(book.Manager().FileData().DocPropsApp());
      app && app->Loaded()) {
    std::u16string titles;
    for (const std::u16string& t : app->TitlesOfParts()) titles += (titles.empty() ? u"" : u"|") + t;
    const xls::xpgdocpropsapp::TCT_Properties& p = app->Properties();
    lines.push_back("docpropsapp\t" + Escaped(p.Application()) + "\t" + Escaped(p.Company()) + "\t" +
                    Escaped(p.Manager()) + "\t" + Escaped(titles));
  }
  return lines;
}

class XlsxViews : public testing::TestWithParam<const char*> {};

TEST_P(XlsxViews, SheetAndWorkbookMembers_MatchOpenpyxl) {
  const auto dir = kws::test::RealFilesDir("xlsx");
  const std::vector<std::string> want = kws::test::ReadLines(dir / (std::string(GetParam()) + ".views"));
  ASSERT_FALSE(want.empty());
  xls::TXLSBook book{xls::Engine()};
  xls::LoadFromFile(book, dir / (std::string(GetParam()) + ".xlsx"));
  EXPECT_EQ(ViewLines(book), want);
}

INSTANTIATE_TEST_SUITE_P(RealFiles, XlsxViews,
                         testing::Values("xlsxwriter-views", "openpyxl-views", "libreoffice-views"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string n = info.param;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

// The file data makes the application-properties document with itself (the engine sets its
// maker), a package fills it, and every clear empties it again down to the namespace
// declarations of a new part; a package without the part leaves it empty.
TEST(XlsxDocPropsApp, MadeFilledAndClearedWithTheFileData) {
  xls::TXLSBook book{xls::Engine()};
  auto* app = dynamic_cast<xls::TXLSDocPropsApp*>(book.Manager().FileData().DocPropsApp());
  ASSERT_NE(app, nullptr);
  const auto namespacesOnly = [&] {
    xls::TStringXpgList& a = app->Document().Root()->RootAttributes();
    return a.Count() == 2 &&
           a.GetItems(0) ==
               u"xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"" &&
           a.GetItems(1) ==
               u"xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"";
  };
  EXPECT_FALSE(app->Loaded());
  EXPECT_TRUE(namespacesOnly());

  xls::LoadFromFile(book, kws::test::RealFilesDir("xlsx") / "xlsxwriter-views.xlsx");
  ASSERT_EQ(book.Manager().FileData().DocPropsApp(), app);  // the same document, filled
  EXPECT_TRUE(app->Loaded());
  EXPECT_EQ(app->Properties().Company(), u"ACME Ltd");
  EXPECT_EQ(app->TitlesOfParts().size(), 5u);
  EXPECT_EQ(app->Document().Root()->RootAttributes().Count(), 2);  // the part's own two

  book.Clear();
  EXPECT_FALSE(app->Loaded());
  EXPECT_TRUE(app->Properties().Company().empty());
  EXPECT_TRUE(app->Properties().Application().empty());
  EXPECT_TRUE(app->TitlesOfParts().empty());
  EXPECT_TRUE(namespacesOnly());
}

// ---- metafiles

std::vector<uint8_t> FileBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// EMF and WMF pictures (LibreOffice's export) take the size LibreOffice reads from them, through
// GetImageSize and through the image list's load of a picture from any caller; damaged headers give
// no size and add nothing (warning 3008).
TEST(Metafiles, SizesFromTheirHeaders_MatchLibreOffice) {
  const auto dir = kws::test::RealFilesDir("images");
  const std::vector<std::string> lines = kws::test::ReadLines(dir / "metafiles.sizes");
  ASSERT_EQ(lines.size(), 4u);
  xls::TXLSErrorManager errors;
  xls::TXc12GraphicImages images(&errors);
  for (const std::string& l : lines) {
    SCOPED_TRACE(l);
    const size_t t1 = l.find('\t'), t2 = l.find('\t', t1 + 1);
    const std::string file = l.substr(0, t1);
    const int32_t wantW = std::stoi(l.substr(t1 + 1, t2 - t1 - 1)), wantH = std::stoi(l.substr(t2 + 1));
    const std::vector<uint8_t> bytes = FileBytes(dir / file);
    ASSERT_FALSE(bytes.empty());
    const xls::TXc12ImageType type = xls::TXc12GraphicImages::TypeFromExt(kws::Utf8ToUtf16(file));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(xls::GetImageSize(bytes, type, w, h));
    EXPECT_EQ(w, wantW);
    EXPECT_EQ(h, wantH);
    xls::TXc12GraphicImage* img = images.LoadFromStream(bytes, kws::Utf8ToUtf16(file));
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->FImageType, type);
    EXPECT_EQ(img->FWidth, wantW);
    EXPECT_EQ(img->FHeight, wantH);
  }
  EXPECT_EQ(errors.WarningCount(), 0);

  // A WMF without its placeable header, an EMF whose signature is damaged and a metafile cut
  // short name no size: nothing is added.
  std::vector<uint8_t> wmf = FileBytes(dir / "drawing.wmf");
  std::vector<uint8_t> bare(wmf.begin() + 22, wmf.end());
  std::vector<uint8_t> emf = FileBytes(dir / "drawing.emf");
  emf[41] = 'X';
  const std::vector<uint8_t> cut(wmf.begin(), wmf.begin() + 21);
  const size_t count = images.Count();
  int32_t w = 0, h = 0;
  EXPECT_FALSE(xls::GetImageSize(bare, xls::TXc12ImageType::x12itWMF, w, h));
  EXPECT_EQ(images.LoadFromStream(bare, u"bare.wmf"), nullptr);
  EXPECT_EQ(images.LoadFromStream(emf, u"damaged.emf"), nullptr);
  EXPECT_EQ(images.LoadFromStream(cut, u"cut.wmf"), nullptr);
  EXPECT_EQ(images.Count(), count);
  EXPECT_EQ(errors.WarningCount(), 3);
}

}  // namespace
