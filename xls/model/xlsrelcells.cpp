#include "xls/model/xlsrelcells.h"

namespace xls {

void TXLSRelCells::SetRefAbs(std::u16string_view text) {
  int32_t c1, r1, c2, r2;
  if (AreaStrToColRow(text, c1, r1, c2, r2)) {
    FCol1 = c1, FRow1 = r1, FCol2 = c2, FRow2 = r2;
  }
}

std::u16string TXLSRelCells::ShortRef() const {
  return IsArea() ? AreaToRefStr(FCol1, FRow1, FCol2, FRow2) : ColRowToRefStr(FCol1, FRow1);
}

std::u16string TXLSRelCells::Ref() const { return SheetName() + u"!" + ShortRef(); }

std::u16string TXLSRelCells::RefAbs() const {
  if (IsList()) return FRefText;
  const std::u16string a = IsArea() ? AreaToRefStrAbs(FCol1, FRow1, FCol2, FRow2, true, true, true, true)
                                    : ColRowToRefStrAbs(FCol1, FRow1, true, true);
  return SheetName() + u"!" + a;
}

std::u16string TXLSRelCells::AsText() {
  // Every cell of the area gives its text and one blank, also where the area reaches past the
  // sheet's used area. Cells outside the used area are empty: inside a used row they add their
  // blanks as one run (no cell is looked at), and rows outside the used rows give only blanks at
  // either end, which the trimming drops, so they are not walked.
  std::u16string s;
  int32_t c1 = FCol1, r1 = FRow1, c2 = FCol2, r2 = FRow2;
  if (!ClipToUsedArea(c1, r1, c2, r2)) return s;
  const size_t before = size_t(int64_t(c1) - FCol1), after = size_t(int64_t(FCol2) - c2);
  for (int32_t r = r1; r <= r2; ++r) {
    s.append(before, u' ');
    for (int32_t c = c1; c <= c2; ++c) s += GetAsFmtString(c, r) + u" ";
    s.append(after, u' ');
  }
  const size_t b = s.find_first_not_of(u' ');
  if (b == std::u16string::npos) return {};
  return s.substr(b, s.find_last_not_of(u' ') - b + 1);
}

bool SplitSheetRef(std::u16string_view ref, std::u16string& sheet, std::u16string& area) {
  sheet.clear();
  area.clear();
  size_t rest;
  if (!ref.empty() && (ref[0] == u'\'' || ref[0] == u'"')) {
    const char16_t q = ref[0];
    size_t i = 1;
    bool closed = false;
    while (i < ref.size()) {
      if (ref[i] == q) {
        if (q == u'\'' && i + 1 < ref.size() && ref[i + 1] == u'\'') {
          sheet += u'\'';
          i += 2;
          continue;
        }
        closed = true;
        ++i;
        break;
      }
      sheet += ref[i++];
    }
    if (!closed || i >= ref.size() || ref[i] != u'!') return false;
    rest = i + 1;
  } else {
    const size_t bang = ref.find(u'!');
    if (bang == std::u16string_view::npos) return false;
    sheet = ref.substr(0, bang);
    rest = bang + 1;
  }
  // [n]Sheet names a sheet of another workbook.
  if (!sheet.empty() && sheet[0] == u'[' && sheet.find(u']') != std::u16string::npos && sheet.find(u']') >= 2)
    return false;
  if (rest >= ref.size()) return false;
  area = ref.substr(rest);
  return true;
}

}  // namespace xls
