/*
 * Implements the sheet parts: lists that own their records and hand out raw pointers, lookups by
 * name or cell, and value conversions for external links. Comments keep a cell index that is
 * rebuilt lazily. Any change to the list, or a comment moving through SetCol or SetRow, raises the
 * stale flag, and the next Find rebuilds the index. Hyperlinks and data validations come from the
 * class factory when it makes them. Text-to-number conversion goes through TextToFloat, which
 * accepts only plain ASCII numbers with a chosen decimal separator.
 */
#include "xls/model/xlssheetparts.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>

#include "platform/casefold.h"
#include "platform/textcodec.h"
#include "xls/model/formatsettings.h"
#include "xls/model/xlscolors.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsutils.h"

namespace xls {

TXc12Column* TXc12Columns::Add(TXc12XF* style) {
  auto c = std::make_unique<TXc12Column>();
  // The style pointer is stored as given; the column does not own it.
  c->FStyle = style;
  FItems.push_back(std::move(c));
  return FItems.back().get();
}

void TXc12Hyperlink::Clear() {
  FHyperlinkType = TXLSHyperlinkType::xhltUnknown;
  FDisplay.clear();
  FAddress.clear();
  FLocation.clear();
  FTooltip.clear();
  FRef = {-1, -1, -1, -1};
}

TXc12Hyperlink* TXc12Hyperlinks::AddLink() {
  std::unique_ptr<TXc12Hyperlink> h;
  // The factory is asked with this list as owner; if it makes nothing, the plain class is used.
  if (FClassFactory)
    h = FClassFactory->CreateAs<TXc12Hyperlink>(TXLSClassFactoryType::xcftHyperlinksMember, this);
  if (!h) h = std::make_unique<TXc12Hyperlink>();
  // Clear is called on both paths, so a factory-made link also starts as unknown type with no
  // area.
  h->Clear();
  // Append stores the item in the base list and returns it as the base type, hence the cast back.
  return static_cast<TXc12Hyperlink*>(Append(std::move(h)));
}

void TXc12SheetProtection::SetPasswordAsString(std::u16string_view password) {
  // The 8-bit form is Latin-1; a character beyond it has no byte and counts as "?".
  std::string bytes;
  // Only the first 15 characters are used, e.g. "abc" becomes bytes 'a','b','c', and U+0100
  // becomes '?'.
  for (char16_t c : password.substr(0, 15)) bytes += c < 256 ? static_cast<char>(c) : '?';
  FPassword = LegacyPasswordHash(bytes);
}

void TXc12DataValidation::Assign(const TXLSMoveCopyItem& source) {
  const auto* dv = dynamic_cast<const TXc12DataValidation*>(&source);
  // Any source that is not a data validation raises XLSRWException; assigning an object to itself
  // changes nothing.
  if (!dv) throw XLSRWException("Can not assign");
  if (dv == this) return;
  FType_ = dv->FType_;
  FErrorStyle = dv->FErrorStyle;
  FImeMode = dv->FImeMode;
  FOperator_ = dv->FOperator_;
  FAllowBlank = dv->FAllowBlank;
  FShowDropDown = dv->FShowDropDown;
  FShowInputMessage = dv->FShowInputMessage;
  FShowErrorMessage = dv->FShowErrorMessage;
  FErrorTitle = dv->FErrorTitle;
  FError = dv->FError;
  FPromptTitle = dv->FPromptTitle;
  FPrompt = dv->FPrompt;
  CopyCellAreas(dv->FSqref, FSqref);
  FFormula1 = dv->FFormula1;
  FFormula2 = dv->FFormula2;
}

TXc12DataValidation* TXc12DataValidations::Add() {
  std::unique_ptr<TXc12DataValidation> v;
  if (FClassFactory)
    v = FClassFactory->CreateAs<TXc12DataValidation>(TXLSClassFactoryType::xcftDataValidationsMember,
                                                     nullptr);
  if (!v) v = std::make_unique<TXc12DataValidation>();
  TXc12DataValidation* added = v.get();
  FItems.push_back(std::move(v));
  return added;
}

void TXc12DataValidations::DeleteEmpty() {
  std::erase_if(FItems, [](const std::unique_ptr<TXLSMoveCopyItem>& v) {
    // The static_cast relies on every stored item being a data validation. A validation whose
    // areas have all been removed is erased.
    return static_cast<const TXc12DataValidation*>(v.get())->FSqref.Count() == 0;
  });
}

void TXc12DataValidations::Clear() {
  FItems.clear();
  // Clear also resets the list-level prompt flag and window position, not just the items.
  FDisablePrompts = false;
  FXWindow = FYWindow = 0;
}

TXc12SheetView* TXc12SheetViews::Add() {
  FItems.push_back(std::make_unique<TXc12SheetView>());
  return FItems.back().get();
}

TXc12Author* TXc12Authors::Add(std::u16string_view name) {
  auto a = std::make_unique<TXc12Author>();
  a->FName = name;
  FItems.push_back(std::move(a));
  return FItems.back().get();
}

TXc12Author* TXc12Authors::Find(std::u16string_view name) const {
  // Names are compared ASCII case-insensitively; the first match wins, and null means no author
  // has that name.
  for (const auto& a : FItems)
    if (kws::AsciiSameText(a->FName, name)) return a.get();
  return nullptr;
}

void TXc12Comment::SetCol(int32_t v) {
  // The first value set is kept as the original column while FOrigCol is still negative; later
  // moves change only FCol.
  if (FOrigCol < 0) FOrigCol = v;
  FCol = v;
  // FListStale is set only for comments made by TXc12Comments::Add; it forces the next Find to
  // rebuild the cell index.
  if (FListStale) *FListStale = true;
}

void TXc12Comment::SetRow(int32_t v) {
  if (FOrigRow < 0) FOrigRow = v;
  FRow = v;
  if (FListStale) *FListStale = true;
}

namespace {
// The row goes in the high 32 bits and the column in the low 32, e.g. col 3, row 5 gives
// 0x0000000500000003; negative values keep their bit pattern through the uint32_t cast.
uint64_t CellKey(int32_t col, int32_t row) { return (uint64_t(uint32_t(row)) << 32) | uint32_t(col); }
}  // namespace

TXc12Comment* TXc12Comments::Add() {
  FItems.push_back(std::make_unique<TXc12Comment>());
  // The comment points back to this list's flag, so moving it marks the index stale.
  FItems.back()->FListStale = &FStale;
  FStale = true;
  return FItems.back().get();
}

void TXc12Comments::Delete(size_t index) {
  // An index at or past the end throws std::out_of_range before anything changes.
  if (index >= FItems.size()) throw std::out_of_range("comment index");
  FItems.erase(FItems.begin() + std::ptrdiff_t(index));
  FStale = true;
}

TXc12FontRun* TXc12Comment::AddFontRun() { return &FFontRuns.emplace_back(); }

void TXc12Comment::SetDefault(int64_t shape) {
  // The shape number goes into the id; the rest of the markup is fixed text.
  const std::string n = std::to_string(shape);
  const std::string vml =
      "<v:shape id=\"vodka_" + n +
      "\" type=\"#_x0000_t202\" style=\"position:absolute;width:120pt;height:59.25pt;visibility:hidden\" "
      "fillcolor=\"#ffffe1\" o:insetmode=\"auto\"><v:fill color2=\"#ffffe1\"/>"
      "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/><v:path o:connecttype=\"none\"/>"
      "<v:textbox style=\"mso-direction-alt:auto\"><div style=\"text-align:left\"></div></v:textbox>"
      "<x:ClientData ObjectType=\"Note\"><x:MoveWithCells/><x:SizeWithCells/><x:AutoFill>False</x:AutoFill>"
      "<x:Row>1</x:Row><x:Column>1</x:Column></x:ClientData></v:shape>";
  // Any parsed VML is dropped, so the text set here is what the comment carries.
  FVML.reset();
  FVMLText.assign(vml.begin(), vml.end());
}

TXc12Comment* TXc12Comments::Find(int32_t col, int32_t row) const {
  // The index is rebuilt from the full list only when something has changed since the last lookup.
  if (FStale) {
    FByCell.Clear();
    for (const auto& c : FItems) FByCell.TryEmplace(CellKey(c->Col(), c->Row()), c.get());
    FStale = false;
  }
  // A cell with no comment gives null.
  TXc12Comment* const* found = FByCell.Find(CellKey(col, row));
  return found ? *found : nullptr;
}

void TXc12Comments::Delete(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  const size_t before = FItems.size();
  std::erase_if(FItems, [&](const std::unique_ptr<TXc12Comment>& c) {
    // The bounds are inclusive on all four sides.
    return c->Col() >= col1 && c->Col() <= col2 && c->Row() >= row1 && c->Row() <= row2;
  });
  // The index is marked stale only if at least one comment was actually removed.
  if (FItems.size() != before) FStale = true;
}

namespace {
constexpr std::u16string_view kOperatorTexts[] = {u"=", u"<", u"<=", u"<>", u">=", u">"};
}

std::u16string TXc12CustomFilter::OperatorAsString() const {
  // The operator's enum value indexes the table directly.
  return std::u16string(kOperatorTexts[static_cast<size_t>(FOperator)]);
}

void TXc12CustomFilter::SetOperatorAsString(std::u16string_view s) {
  for (size_t i = 0; i < std::size(kOperatorTexts); ++i)
    if (kOperatorTexts[i] == s) FOperator = static_cast<TXc12FilterOperator>(i);
}

void TXc12AutoFilter::Clear() {
  FRef = {-1, -1, -1, -1};
  FColumns.clear();
  // Columns are dropped and the sort state is reset in place, along with the no-area reference.
  FSortState->Clear();
}

TXc12FilterColumn* TXc12AutoFilter::AddColumn() {
  // The virtual CreateColumn lets a subclass such as TXLSAutofilter supply the column type.
  FColumns.push_back(CreateColumn());
  return FColumns.back().get();
}

TXc12TableColumn* TXc12Table::AddColumn() {
  FColumns.push_back(std::make_unique<TXc12TableColumn>());
  return FColumns.back().get();
}

TXc12Table* TXc12Tables::Add() {
  FItems.push_back(std::make_unique<TXc12Table>());
  return FItems.back().get();
}

int32_t TXc12Tables::Find(std::u16string_view name) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (kws::SameFolded(FItems[i]->FName, name)) return int32_t(i);
  return -1;
}

int32_t TXc12Tables::Find(int32_t col, int32_t row) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Hit(col, row)) return int32_t(i);
  return -1;
}

std::u16string TXc12Tables::ColumnKey(std::u16string_view name) {
  std::u16string plain;
  for (size_t i = 0; i < name.size(); ++i) {
    // A lone quote is dropped and a doubled quote becomes one, e.g. "'it''s'" gives "it's", which
    // is then case-folded.
    if (name[i] != u'\'') {
      plain += name[i];
    } else if (i + 1 < name.size() && name[i + 1] == u'\'') {
      plain += u'\'';
      ++i;
    }
  }
  return kws::FoldCase(plain);
}

int32_t TXc12Tables::FindCol(std::u16string_view name) const {
  const std::u16string plain = ColumnKey(name);
  for (const auto& t : FItems)
    for (size_t c = 0; c < t->ColumnCount(); ++c)
      if (kws::SameFolded(t->Columns(c)->FName, plain)) return int32_t(c);
  return -1;
}

// ---- external links

double TextToFloat(std::u16string_view text, char16_t decimalSeparator) {
  std::string a;
  for (char16_t c : text) {
    // The chosen separator becomes '.', and a literal '.' that is not the separator returns 0.
    // With ',' as separator, "1,5" gives 1.5 but "1.5" gives 0. Any non-ASCII character also
    // returns 0.
    if (c == decimalSeparator)
      a += '.';
    else if (c < 0x80 && c != '.')
      a += char(c);
    else
      return 0;
  }
  const size_t b = a.find_first_not_of(' '), e = a.find_last_not_of(' ');
  // Empty text or all spaces gives 0.
  if (b == std::string::npos) return 0;
  const char* first = a.data() + b;
  const char* last = a.data() + e + 1;
  // from_chars rejects a leading '+', so it is skipped here.
  if (*first == '+') ++first;
  double v = 0;
  const auto r = std::from_chars(first, last, v);
  // The whole trimmed text must parse, so "12 34" or "12abc" gives 0.
  return (r.ec == std::errc() && r.ptr == last) ? v : 0;
}

bool TXc12XCellValue::AsBoolean(const TXc12BooleanTexts& texts) const {
  switch (FType) {
    case TXc12XCellType::x12ctBoolean:
      return FBoolean;
    case TXc12XCellType::x12ctFloat:
      return FFloat != 0;  // NaN counts as true
    case TXc12XCellType::x12ctString:
      // A string is true only if it matches TrueText ASCII case-insensitively; anything else is
      // false.
      return kws::AsciiSameText(FString, texts.TrueText);
    default:
      return false;
  }
}

double TXc12XCellValue::AsFloat(char16_t decimalSeparator) const {
  switch (FType) {
    case TXc12XCellType::x12ctBoolean:
      return FBoolean ? 1 : 0;
    case TXc12XCellType::x12ctFloat:
      return FFloat;
    case TXc12XCellType::x12ctString:
      return TextToFloat(FString, decimalSeparator);
    default:
      return 0;
  }
}

std::u16string TXc12XCellValue::AsString(char16_t decimalSeparator, const TXc12BooleanTexts& texts) const {
  switch (FType) {
    case TXc12XCellType::x12ctBoolean:
      return std::u16string(FBoolean ? texts.TrueText : texts.FalseText);
    case TXc12XCellType::x12ctError: {
      const unsigned code = static_cast<unsigned>(FError);
      // Codes 0..8 index the error name table; any other code gives an empty string.
      return code <= 8 ? std::u16string(Xc12CellErrorNames[code]) : std::u16string();
    }
    case TXc12XCellType::x12ctFloat: {
      FormatSettings fs;
      fs.DecimalSeparator = decimalSeparator;
      // Numbers are formatted in General style with the given decimal separator.
      return FormatGeneral(FFloat, fs);
    }
    case TXc12XCellType::x12ctString:
      return FString;
    default:
      return {};
  }
}

void TXc12XCellValue::SetAsBoolean(bool v) {
  Clear();
  FType = TXc12XCellType::x12ctBoolean;
  FBoolean = v;
}

void TXc12XCellValue::SetAsError(TXc12CellError v) {
  Clear();
  FType = TXc12XCellType::x12ctError;
  FError = v;
}

void TXc12XCellValue::SetAsFloat(double v) {
  Clear();
  FFloat = v;
}

void TXc12XCellValue::SetAsString(std::u16string_view v) {
  Clear();
  FType = TXc12XCellType::x12ctString;
  FString = v;
}

void TXc12XCellValue::SetAsNil(bool v) {
  Clear();
  // SetAsNil(false) only clears the value and does not mark it nil.
  if (v) FType = TXc12XCellType::x12ctNil;
}

int32_t TXc12XExternalBook::FindSheetName(std::u16string_view name) const {
  for (size_t i = 0; i < FSheetNames.size(); ++i)
    if (kws::SameFolded(FSheetNames[i], name)) return int32_t(i);
  return -1;
}

TXc12ExternalLink* TXc12DataXLinks::Add() {
  FItems.push_back(std::make_unique<TXc12ExternalLink>());
  return FItems.back().get();
}

int32_t TXc12DataXLinks::FindBook(std::u16string_view name) const {
  // A name of 1 to 9 digits is read as a 1-based book number; nine digits cannot overflow size_t.
  if (!name.empty() && name.size() <= 9 &&
      std::all_of(name.begin(), name.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
    size_t n = 0;
    for (char16_t c : name) n = n * 10 + size_t(c - u'0');
    // With three books, "2" gives index 1. "0", or a number beyond the count, gives -1 and is not
    // tried as a filename.
    return n >= 1 && n <= FItems.size() ? int32_t(n - 1) : -1;
  }
  for (size_t i = 0; i < FItems.size(); ++i)
    if (kws::AsciiSameText(FItems[i]->FExternalBook.FFilename, name)) return int32_t(i);
  return -1;
}

}  // namespace xls
