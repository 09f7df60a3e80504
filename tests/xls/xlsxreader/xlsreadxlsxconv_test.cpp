#include "xls/xlsxreader/xlsreadxlsxconv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xls/model/xlsstylesheet.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"

namespace xls {
namespace {

using xpgxlsx::TCT_Rst;
using xpgxlsx::TXPGDocXLSX;

// A run's properties find the first font of the list equal to them (as TXc12Fonts::Find does) among
// 10,000 fonts: a copy further on loses to the first, a name matches in other capitals, a theme
// colour's tint within 0.0001 of a font's matches it (the first of two in list order when both
// are that near), and properties no font holds find none. The steps per run stay a handful
// (before: the list was scanned, up to 10,000 comparisons a run; a part of 10,000 fonts and
// 100,000 runs took 13 s).
TEST(TRunFontIndex, FindsTheFirstEqualFontInAFewStepsAmongTenThousand) {
  TXc12DataStyleSheet styles;
  TXc12Fonts& fonts = styles.Fonts();
  const int32_t base = int32_t(fonts.Count());  // the list's own fonts lead it
  auto add = [&fonts](std::u16string name, double size, double tint = -2) {
    TXc12Font* f = fonts.Add();
    f->SetName(std::move(name));
    f->SetSize(size);
    if (tint > -2) {
      TXc12Color c;
      c.ColorType = TXc12ColorType::exctTheme;
      c.Theme = static_cast<TXc12ClrSchemeColor>(4);
      c.Tint = tint;
      f->SetColor(c);
    }
  };
  for (int i = 0; i < 10000; ++i) add(u"Arial", 10 + i / 100.0);
  add(u"Arial", 20);  // 10000: a copy of 1000
  add(u"Calibri", 11);
  add(u"Arial", 11, 0.5);
  add(u"Arial", 11, 0.50005);

  struct Case {
    const char* properties;
    int32_t font;  // after the list's own fonts
  };
  const Case cases[] = {
      {"<sz val=\"20\"/><rFont val=\"Arial\"/>", 1000},
      {"<sz val=\"109.99\"/><rFont val=\"Arial\"/>", 9999},
      {"<sz val=\"11\"/><rFont val=\"CALIBRI\"/>", 10001},
      {"<sz val=\"11\"/><color theme=\"4\" tint=\"0.50009\"/><rFont val=\"Arial\"/>", 10002},
      {"<sz val=\"11\"/><color theme=\"4\" tint=\"0.50012\"/><rFont val=\"Arial\"/>", 10003},
      {"<sz val=\"11\"/><color theme=\"4\" tint=\"0.49992\"/><rFont val=\"Arial\"/>", 10002},
      {"<sz val=\"11\"/><color theme=\"4\" tint=\"0.6\"/><rFont val=\"Arial\"/>", kNoRunFont},
      {"<sz val=\"11\"/><color theme=\"5\" tint=\"0.5\"/><rFont val=\"Arial\"/>", kNoRunFont},
      {"<b/><sz val=\"20\"/><rFont val=\"Arial\"/>", kNoRunFont},
      {"<sz val=\"199\"/><rFont val=\"Arial\"/>", kNoRunFont},
  };
  std::string si = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>";
  for (const Case& c : cases)
    si += std::string("<r><rPr>") + c.properties + "</rPr><t>x</t></r><r><t>y</t></r>";
  si += "</si></sst>";

  TRunFontIndex index(styles);
  std::vector<int32_t> found;
  TXPGDocXLSX doc;
  doc.Sst()->Si()->OnRunProperties = [&index](const xpgxlsx::TCT_RPrElt& pr) { return index(pr); };
  doc.Sst()->OnReadSi = [&found](TCT_Rst& item) {
    for (const TCT_Rst::TRun& r : item.Runs())
      if (r.Properties != -1) found.push_back(r.Properties);
  };
  doc.LoadFromBytes(si);
  ASSERT_EQ(found.size(), std::size(cases));
  for (size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(found[i], cases[i].font == kNoRunFont ? kNoRunFont : base + cases[i].font)
        << cases[i].properties;
  EXPECT_LE(index.Steps(), 5 * std::size(cases)) << index.Steps();
}

}  // namespace
}  // namespace xls
