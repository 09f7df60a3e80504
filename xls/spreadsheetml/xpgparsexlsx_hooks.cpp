// Hand-written hooks of the SpreadsheetML element classes that do not follow the generated
// pattern: the colour's assigned flag, the font property elements, extension content, rich text,
// and the streaming containers.
//
// Streaming containers (sheetData, row, cols, mergeCells, hyperlinks, sst, commentList,
// definedNames) own one reused child object. At the child's start tag the container clears the
// object and hands it to the reader, which fills it from the element's attributes and content;
// at the child's end the container fires its event with the object and empties the object's
// flags, so that the end of some other child fires nothing. A worksheet of any size is therefore
// read with a constant number of element objects; handlers copy what they keep.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/textcodec.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"

namespace xls::xpgxlsx {

namespace {

// Every occurrence of a font property element (in a font of the styles part or in the run
// properties of rich text) starts from its defaults; an empty b, i, strike, outline, shadow,
// condense or extend element means True and an empty u element single underline. The element's
// own val attribute, when present, is applied after this. `x` is the child object the font or the
// run properties handed out, told apart from its siblings by its address: a run of rich text
// comes here a dozen times, four million runs to a part.
template <class E>
void PrepareFontProperty(const E& font, TCT_FontName* name, TXPGBase* x) {
  for (TCT_BooleanProperty* p :
       {font.B(), font.I(), font.Strike(), font.Outline(), font.Shadow(), font.Condense(), font.Extend()})
    if (x == p) {
      p->Clear();
      p->SetVal(1);
      return;
    }
  if (x == font.U()) {
    font.U()->Clear();
    font.U()->SetVal(stuvSingle);
  } else if (x == name) {
    name->Clear();
  } else if (x == font.Charset()) {
    font.Charset()->Clear();
  } else if (x == font.Family()) {
    font.Family()->Clear();
  } else if (x == font.Color()) {
    font.Color()->Clear();
  } else if (x == font.Sz()) {
    font.Sz()->Clear();
  } else if (x == font.VertAlign()) {
    font.VertAlign()->Clear();
  } else if (x == font.Scheme()) {
    font.Scheme()->Clear();
  }
}

bool IsObject(TXPGBase* x) { return x != nullptr && x != TXPGReader::SkipSilently(); }

bool StartsWith(const char* p, const char* end, std::string_view what) {
  return size_t(end - p) >= what.size() && std::memcmp(p, what.data(), what.size()) == 0;
}

// Characters 0 to 32 removed at both ends.
void TrimControlAndBlank(std::u16string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] <= 32) ++b;
  while (e > b && s[e - 1] <= 32) --e;
  if (b > 0 || e < s.size()) s = s.substr(b, e - b);
}

}  // namespace

// ---- colours and fonts ------------------------------------------------------------------------

// Reading an rgb attribute flags the colour as given whatever the value converts to.
void TCT_Color::AssignAttributes(const TXpgXMLAttributeList& a) {
  AssignAttributesGenerated(a);
  for (int i = 0; i < a.Count(); ++i)
    if (a.Is(i, TXpgNs::None, "rgb")) FRgbAssigned = true;
}

void TCT_Color::Clear() {
  ClearGenerated();
  FRgbAssigned = false;
}

TXPGBase* TCT_Font::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (IsObject(x)) PrepareFontProperty(*this, Name(), x);
  return x;
}

TXPGBase* TCT_RPrElt::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (IsObject(x)) PrepareFontProperty(*this, RFont(), x);
  return x;
}

// An ext element holds content of other schemas: all of it is consumed without a report.
TXPGBase* TCT_Extension::HandleElement(TXPGReader& r) {
  (void)r;
  return TXPGReader::SkipSilently();
}

// ---- style lists handed on one entry at a time ----------------------------------------------------

namespace {

// The list's last entry, just ended, to the event and freed: a style sheet of a million fonts or
// formats holds one element object of them at a time. Without an event the list keeps them all.
template <class T>
void HandOnLast(TXpgList<T>& list, const std::function<void(T&)>& event) {
  if (!event || list.Count() == 0) return;
  event(*list[list.Count() - 1]);
  list.RemoveLast();
}

}  // namespace

// A font handed on is kept and cleared for the next one: a style sheet of four hundred thousand
// fonts makes one font object and its fifteen children, not six million objects. A cleared font
// is a new one's twin (every child back at its defaults, no flags).
TXPGBase* TCT_Fonts::HandleElement(TXPGReader& r) {
  if (!FSpareFont || !r.Is(TXpgNs::SpreadsheetML, "font")) return HandleElementGenerated(r);
  FSpareFont->Clear();
  return FFontXpgList->Append(std::move(FSpareFont));
}

void TCT_Fonts::HandleChildEnd() {
  if (!OnReadFont || FFontXpgList->Count() == 0) return;
  OnReadFont(*(*FFontXpgList)[FFontXpgList->Count() - 1]);
  FSpareFont = FFontXpgList->TakeLast();
}
void TCT_CellStyleXfs::HandleChildEnd() { HandOnLast(*FXfXpgList, OnReadXf); }
void TCT_CellXfs::HandleChildEnd() { HandOnLast(*FXfXpgList, OnReadXf); }

// ---- rich text ----------------------------------------------------------------------------------

namespace {

// Empties a text or a list; one that grew large gives its memory back, so that an item of
// hundreds of megabytes leaves nothing behind for the items after it.
template <class C>
void Empty(C& c) {
  if (c.capacity() > (size_t{1} << 16))
    C().swap(c);
  else
    c.clear();
}

// `bytes` widened and added to the end of `text`.
void AppendUtf8(std::u16string& text, std::string_view bytes) {
  if (text.empty()) return XpgAssignUtf8(text, bytes);
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const size_t at = text.size();
    text.resize(at + bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) text[at + i] = static_cast<unsigned char>(bytes[i]);
    return;
  }
  text += kws::Utf8ToUtf16(bytes);
}

// The length of `bytes` without a UTF-8 sequence its end cuts short.
size_t WholeSequences(std::string_view bytes) {
  const size_t n = bytes.size();
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(bytes[n - back]);
    if (c < 0x80) return n;
    if (c >= 0xC0) return (c >= 0xF0 ? 4u : c >= 0xE0 ? 3u : 2u) > back ? n - back : n;
  }
  return n;
}

bool Ascii(std::string_view bytes) {
  unsigned char high = 0;
  for (const char c : bytes) high |= static_cast<unsigned char>(c);
  return high < 0x80;
}

bool Narrow(std::u16string_view units) {
  return std::all_of(units.begin(), units.end(), [](char16_t c) { return c <= 0xFF; });
}

// Every part of `packed`, widened, to `take` (a UTF-8 sequence cut by the end of a part is
// widened with the next part), then the store emptied.
void WidenPacked(TPackedPieces& packed, const std::function<void(std::u16string_view)>& take) {
  std::string carry;
  std::u16string wide;
  packed.Unpack([&](int, std::string_view part) {
    if (!carry.empty()) {
      carry.append(part);
      part = carry;
    }
    const size_t whole = WholeSequences(part);
    XpgAssignUtf8(wide, part.substr(0, whole));
    take(wide);
    carry = std::string(part.substr(whole));
  });
  if (!carry.empty()) {
    XpgAssignUtf8(wide, carry);
    take(wide);
  }
}

}  // namespace

// The t child of an item is trimmed of blanks and control characters at both ends unless it
// carries xml:space (with any value). Run and phonetic texts are never trimmed.
// Runs and readings are read into one reused object each; at its end a run leaves its start and
// the value of its properties (8 bytes), a reading its characters and its start, and their texts
// are added to one text of runs and one of readings. Each text's units are counted as it is read,
// before it is kept: from kPackFrom units on it is held deflated, and once the item is past the
// bound nothing more is kept and what was kept is let go. The run and the reading objects are
// made at their first occurrence, and told then whose they are.
TXPGBase* TCT_Rst::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (x == TXPGReader::SkipSilently() && r.Is(TXpgNs::SpreadsheetML, "t")) {
    const TXpgXMLAttributeList& a = r.Attributes();
    bool keep = false;
    for (int i = 0; i < a.Count() && !keep; ++i) keep = a.Is(i, TXpgNs::Xml, "space");
    if (!keep) TrimControlAndBlank(FT);
    if (!FTextDropped && TextUnits() > kMaxTextUnits) DropTexts();
  } else if (x != nullptr && x == FR.get()) {
    FR->Clear();
    FR->FUnits = 0;
    FR->FItem = this;
  } else if (x != nullptr && x == FRPh.get()) {
    FRPh->Clear();
    FRPh->FUnits = 0;
    FRPh->FItem = this;
  }
  FOpenChild = x;
  return x;
}

void TCT_Rst::HandleChildEnd() {
  if (FOpenChild != nullptr && FOpenChild == FR.get())
    EndRun();
  else if (FOpenChild != nullptr && FOpenChild == FRPh.get())
    EndReading();
  FOpenChild = nullptr;
}

void TCT_Rst::Clear() {
  ClearGenerated();
  if (FPhoneticPr) FPhoneticPr->Clear();
  FUnits = FRunUnits = FReadingUnits = 0;
  FTextDropped = false;
  FRunsNarrow = true;
  Empty(FRuns);
  Empty(FReadings);
  Empty(FRunsText);
  Empty(FReadingsText);
  if (FPackedRuns) FPackedRuns->Clear();
  if (FPackedReadings) FPackedReadings->Clear();
  FOpenChild = nullptr;
}

// The item is past the bound: its runs and readings and their texts let go, their units kept.
void TCT_Rst::DropTexts() {
  FTextDropped = true;
  TRuns().swap(FRuns);
  TReadings().swap(FReadings);
  std::u16string().swap(FRunsText);
  std::u16string().swap(FReadingsText);
  if (FPackedRuns) FPackedRuns->Clear();
  if (FPackedReadings) FPackedReadings->Clear();
}

size_t TCT_Rst::ReadText(std::string_view bytes, std::u16string& text, std::unique_ptr<TPackedPieces>& packed,
                         size_t& kindUnits, bool* narrow) {
  const bool packing = packed && packed->Count() > 0;
  size_t n;
  if (!FTextDropped && !packing &&
      TextUnits() + bytes.size() <= kPackFrom) {  // a byte gives at most one unit
    const size_t at = text.size();
    AppendUtf8(text, bytes);
    n = text.size() - at;
    if (narrow && *narrow) *narrow = Narrow(std::u16string_view(text).substr(at));
  } else {
    n = kws::Utf16Length(bytes);
    if (narrow && *narrow && !FTextDropped) *narrow = Ascii(bytes) || Narrow(kws::Utf8ToUtf16(bytes));
    if (!FTextDropped && TextUnits() + n <= kMaxTextUnits) {
      if (!packed) packed = std::make_unique<TPackedPieces>();
      // The texts held deflated are widened together: one that starts or ends inside a UTF-8
      // sequence goes in as the units its own widening gives, so that no two texts join.
      const bool whole = bytes.empty() || ((static_cast<unsigned char>(bytes[0]) & 0xC0) != 0x80 &&
                                           WholeSequences(bytes) == bytes.size());
      if (whole)
        packed->Extend(bytes);
      else
        packed->Extend(kws::Utf16ToUtf8(kws::Utf8ToUtf16(bytes)));
    }
  }
  kindUnits += n;
  FUnits += n;
  if (!FTextDropped && TextUnits() > kMaxTextUnits) DropTexts();
  return n;
}

void TCT_Rst::Unpack(std::unique_ptr<TPackedPieces>& packed, std::u16string& text, size_t units) {
  if (!packed || packed->Count() == 0) return;
  text.reserve(units);
  WidenPacked(*packed, [&](std::u16string_view part) { text += part; });
}

void TCT_Rst::EndRun() {
  if (FTextDropped) return;
  const TCT_RPrElt& pr = *FR->RPr();
  const int32_t properties = !pr.Available() ? -1 : OnRunProperties ? OnRunProperties(pr) : 0;
  const auto start = static_cast<uint32_t>(FRunUnits - FR->FUnits);
  if (!FRuns.empty() && FRuns.back().Start == start)
    FRuns.back().Properties = properties;  // the run before held no text
  else if (FRuns.empty() || FRuns.back().Properties != properties)
    FRuns.push_back({start, properties});
  // else the run goes on the run before, of the same properties
  if (FRuns.size() >= 2 && FRuns.back().Properties == FRuns[FRuns.size() - 2].Properties) FRuns.pop_back();
}

void TCT_Rst::EndReading() {
  if (FTextDropped || FRPh->FUnits == 0) return;
  FReadings.push_back({FRPh->Sb(), FRPh->Eb(), static_cast<uint32_t>(FReadingUnits - FRPh->FUnits)});
}

const std::u16string& TCT_Rst::RunsText() {
  Unpack(FPackedRuns, FRunsText, FRunUnits);
  return FRunsText;
}

namespace {

// The text of the run or reading `index` of `marks`: from its start to the next one's.
template <class Marks>
std::u16string_view TextOf(const Marks& marks, const std::u16string& text, size_t index) {
  const size_t end = index + 1 < marks.size() ? marks[index + 1].Start : text.size();
  return std::u16string_view(text).substr(marks.at(index).Start, end - marks[index].Start);
}

}  // namespace

std::u16string_view TCT_Rst::RunText(size_t index) { return TextOf(FRuns, RunsText(), index); }

std::u16string TCT_Rst::TakeRunsText() {
  RunsText();
  std::u16string text;
  text.swap(FRunsText);
  return text;
}

void TCT_Rst::HandOnRunsText(const std::function<void(std::u16string_view)>& take) {
  if (!FRunsText.empty()) take(FRunsText);
  std::u16string().swap(FRunsText);
  if (FPackedRuns && FPackedRuns->Count() > 0) WidenPacked(*FPackedRuns, take);
}

const std::u16string& TCT_Rst::ReadingsText() {
  Unpack(FPackedReadings, FReadingsText, FReadingUnits);
  return FReadingsText;
}

std::u16string_view TCT_Rst::ReadingText(size_t index) { return TextOf(FReadings, ReadingsText(), index); }

// A run's and a reading's t child are read by the item, which knows how long the text has grown.
TXPGBase* TCT_RElt::HandleElement(TXPGReader& r) {
  if (!r.Is(TXpgNs::SpreadsheetML, "t")) return HandleElementGenerated(r);
  FUnits += FItem->ReadText(r.TextBytes(), FItem->FRunsText, FItem->FPackedRuns, FItem->FRunUnits,
                            &FItem->FRunsNarrow);
  return TXPGReader::SkipSilently();
}

TXPGBase* TCT_PhoneticRun::HandleElement(TXPGReader& r) {
  if (!r.Is(TXpgNs::SpreadsheetML, "t")) return nullptr;
  FUnits += FItem->ReadText(r.TextBytes(), FItem->FReadingsText, FItem->FPackedReadings, FItem->FReadingUnits,
                            nullptr);
  return TXPGReader::SkipSilently();
}

void TCT_Rst::ReadPlainT(std::string_view bytes, bool keepBlanks) {
  XpgAssignUtf8(FT, bytes);
  if (!keepBlanks) TrimControlAndBlank(FT);
  if (!FTextDropped && TextUnits() > kMaxTextUnits) DropTexts();
}

// ---- shared strings -----------------------------------------------------------------------------

// From its first child on, the table's content is offered in runs (ContentShortcut); whatever the
// shortcut leaves goes through the per-tag dispatch as before.
TXPGBase* TCT_Sst::HandleElement(TXPGReader& r) {
  r.TakeContent();
  TXPGBase* x = HandleElementGenerated(r);
  if (x == FSi.get()) FSi->Clear();
  return x;
}

void TCT_Sst::HandleChildEnd() {
  if (FSi->Assigneds() != 0 && OnReadSi) OnReadSi(*FSi);
  FSi->SetAssigneds(0);
}

// The usual items read in one go: <si><t>text</t></si>, tags without attributes, text without
// references, blanks between the tags. The effects are those of the per-tag dispatch: the item
// cleared and flagged read at <si>, its text taken and trimmed at <t> (no xml:space), the event
// at </si>, whose token places the event's errors. Anything else is left to the dispatch.
const char* TCT_Sst::ContentShortcut(TXPGReader& r, const char* p, const char* end) {
  const TXpgNs ns = r.DefaultNamespace();
  if ((ns != TXpgNs::SpreadsheetML && ns != TXpgNs::None) || r.Depth() + 2 > kXpgMaxDepth) return nullptr;
  const char* q = p;
  while (StartsWith(q, end, "<si>") && !r.Aborted()) {
    const char* t = TXpgReadXML::SkipBlanks(q + 4, end);
    if (!StartsWith(t, end, "<t>")) break;
    const char* text = t + 3;
    const char* textEnd = XpgFindChar(text, end, '<');
    if (!textEnd || !StartsWith(textEnd, end, "</t>") || XpgFindCharBefore(text, textEnd, end, '&')) break;
    const char* itemEnd = TXpgReadXML::SkipBlanks(textEnd + 4, end);
    if (!StartsWith(itemEnd, end, "</si>")) break;
    r.ShortcutToken(q);
    FSi->Clear();
    FSi->SetAssigneds(xaRead);
    r.ShortcutToken(t);
    FSi->ReadPlainT(std::string_view(text, size_t(textEnd - text)));
    r.ShortcutToken(itemEnd);
    TCT_Sst::HandleChildEnd();
    q = itemEnd + 5;
  }
  return q == p ? nullptr : q;
}

// ---- comments -----------------------------------------------------------------------------------

TXPGBase* TCT_Authors::HandleElement(TXPGReader& r) {
  if (!r.Is(TXpgNs::SpreadsheetML, "author")) return nullptr;
  FAuthorXpgList.Add(r.Text());
  return TXPGReader::SkipSilently();
}

TXPGBase* TCT_CommentList::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (x == FComment.get()) FComment->Clear();
  return x;
}

void TCT_CommentList::HandleChildEnd() {
  if (FComment->Assigneds() != 0 && OnReadComment) {
    OnReadComment(*FComment);
    FComment->Clear();
  }
  FComment->SetAssigneds(0);
}

void TCT_Comment::Clear() {
  ClearGenerated();
  FText->Clear();
}

// ---- workbook -----------------------------------------------------------------------------------

TXPGBase* TCT_Workbook::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (x == FDefinedNames.get()) FDefinedNames->Clear();
  return x;
}

void TCT_Workbook::HandleChildEnd() {
  if (FDefinedNames->Assigneds() != 0 && OnReadDefinedNames) OnReadDefinedNames(*FDefinedNames);
  FDefinedNames->SetAssigneds(0);
}

// The name element is cleared at its start and takes the element's text as its formula.
TXPGBase* TCT_DefinedNames::HandleElement(TXPGReader& r) {
  if (!r.Is(TXpgNs::SpreadsheetML, "definedName")) return nullptr;
  FDefinedName->Clear();
  if (r.HasText()) FDefinedName->SetContent(r.Text());
  return FDefinedName.get();
}

void TCT_DefinedNames::HandleChildEnd() {
  if (FDefinedName->Assigneds() != 0 && OnReadDefinedName) OnReadDefinedName(*FDefinedName);
  FDefinedName->SetAssigneds(0);
}

void TCT_DefinedNames::Clear() {
  ClearGenerated();
  FDefinedName->Clear();
}

// ---- sheet data -----------------------------------------------------------------------------------

// The first child of sheetData goes through the per-tag dispatch; from then on the element reads
// its content itself (ContentBegin, ContentEnd below).
TXPGBase* TCT_SheetData::HandleElement(TXPGReader& r) {
  if (r.TakeContent()) FLevel = 0;
  TXPGBase* x = HandleElementGenerated(r);
  if (x != nullptr && x == FRow.get()) FRow->Clear();
  return x;
}

void TCT_SheetData::HandleChildEnd() {
  if (!FRow) return;
  if (FRow->Assigneds() != 0 && OnReadRow) OnReadRow(*FRow);
  FRow->SetAssigneds(0);
}

namespace {

// An integer of up to 9 decimal digits, read without a call; anything else takes the general
// integer conversion.
int32_t DigitsOrInt(std::string_view v) {
  if (v.empty() || v.size() > 9) return XpgToInt(v);
  int32_t n = 0;
  for (char ch : v) {
    if (ch < '0' || ch > '9') return XpgToInt(v);
    n = n * 10 + (ch - '0');
  }
  return n;
}

// 1 to 9 decimal digits as they stand, without a branch per digit; false for anything else.
bool PlainDigits(std::string_view v, int32_t& out) {
  if (v.empty() || v.size() > 9) return false;
  uint32_t n = 0;
  bool ok = true;
  for (char ch : v) {
    const uint32_t d = static_cast<unsigned char>(ch) - uint32_t('0');
    ok &= d <= 9;
    n = n * 10 + d;
  }
  out = static_cast<int32_t>(n);
  return ok;
}

// The cell type letters that stand alone (b, n, d, e, s) without the table walk.
TST_CellType CellType(std::string_view v) {
  if (v.size() == 1) {
    switch (v[0] | 0x20) {
      case 'b':
        return stctB;
      case 'n':
        return stctN;
      case 'd':
        return stctD;
      case 'e':
        return stctE;
      case 's':
        return stctS;
      default:
        return TST_CellType(255);
    }
  }
  const int e = XpgEnumIndex(v, kTST_CellTypeNames);
  return e >= 0 ? TST_CellType(e) : TST_CellType(255);
}

// Splits ASCII text at blanks into `list` as its delimited text would be (empty pieces kept,
// nothing after a final blank); false, with the list untouched, for text that is not ASCII.
bool SplitAsciiSpans(std::string_view v, TStringXpgList& list, std::u16string& scratch) {
  for (char ch : v)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  list.Clear();
  for (size_t p = 0; p < v.size();) {
    const size_t q = std::min(v.find(' ', p), v.size());
    scratch.assign(v.begin() + p, v.begin() + q);
    list.Add(scratch);
    p = q + 1;
  }
  return true;
}

}  // namespace

// Only a c element of the main namespace is a cell; any other child is reported and skipped. The
// cell object is cleared at its start unless it is still clean from the clearing after the last
// cell's event.
TXPGBase* TCT_Row::HandleElement(TXPGReader& r) {
  const std::string_view name = r.RawLocalName();
  if (name.size() == 1 && name[0] == 'c' && r.InNs(TXpgNs::SpreadsheetML)) {
    TCT_Cell* c = C();
    if (!FCellClean) c->Clear();
    FCellClean = false;
    return c;
  }
  return HandleElementGenerated(r);
}

// A row start tag holding only r and spans (the usual case) is read without the general path:
// r by its digits, spans split at blanks as the span list does (empty pieces kept, nothing after
// a final blank). Anything else, or a span text that is not ASCII, takes the generated path.
void TCT_Row::AssignAttributes(const TXpgXMLAttributeList& a) {
  const int count = a.Count();
  for (int i = 0; i < count; ++i) {
    const std::string_view n = a.Entry(i).Attribute;
    if (n != "r" && n != "spans") return AssignAttributesGenerated(a);
  }
  for (int i = 0; i < count; ++i) {
    const TXpgXmlAttribute& e = a.Entry(i);
    if (e.Attribute.size() == 1) {
      int32_t v;
      FR = PlainDigits(e.Value, v) ? v : DigitsOrInt(a.ValueBytes(i));
      continue;
    }
    if (!SplitAsciiSpans(a.ValueBytes(i), FSpansXpgList, FScratch))
      FSpansXpgList.SetDelimitedText(a.GetValues(i));
  }
}

void TCT_Row::HandleChildEnd() {
  if (!FC) return;
  if (FC->Assigneds() != 0 && OnReadC) {
    OnReadC(*FC);
    FC->Clear();
    FCellClean = true;
  }
  FC->SetAssigneds(0);
}

void TCT_Row::Clear() {
  ClearGenerated();
  if (FC) FC->Clear();
  FCellClean = true;
  if (FExtLst) FExtLst->Clear();
}

const std::u16string& TCT_Cell::R() const {
  if (!FRWide) {
    XpgAssignUtf8(FR, FRBytes.View());
    FRWide = true;
  }
  return FR;
}

const std::u16string& TCT_Cell::V() const {
  if (!FVWide) {
    XpgAssignUtf8(FV, FVBytes.View());
    FVWide = true;
  }
  return FV;
}

void TCT_Cell::SetR(std::u16string_view v) {
  FRBytes.Assign(kws::Utf16ToUtf8(v));
  FRWide = false;
}

void TCT_Cell::SetV(std::u16string_view v) {
  FVBytes.Assign(kws::Utf16ToUtf8(v));
  FVWide = false;
}

void TCT_Cell::ReadValue(TXPGReader& r) {
  r.CopyText(FVBytes);
  FVWide = false;
}

// The formula text widened in one pass that also notes non-ASCII bytes and anything but blanks
// (a text of blanks only counts as no formula text), eight bytes at a time: a byte above 32 is
// one whose high bit is set, or set after adding 0x5F (an ASCII byte; a carry out of a non-ASCII
// byte is harmless, as that byte alone decides both answers).
void TCT_Cell::ReadFormulaText(TXPGReader& r) {
  std::u16string& dst = F()->ContentBuffer();
  const std::string_view text = r.HasText() ? r.TextBytes() : std::string_view();
  const size_t n = text.size();
  const char* p = text.data();
  dst.resize(n);
  char16_t* d = dst.data();
  uint64_t high = 0, above = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const uint64_t w = XpgLoad8(p + i);
    high |= w;
    above |= w + 0x5F5F5F5F5F5F5F5Full;
    for (size_t k = 0; k < 8; ++k) d[i + k] = static_cast<unsigned char>(p[i + k]);
  }
  for (; i < n; ++i) {
    const unsigned char ch = static_cast<unsigned char>(p[i]);
    d[i] = ch;
    high |= ch;
    above |= ch + 0x5Fu;
  }
  const uint64_t kHigh = 0x8080808080808080ull;
  if (((high | above) & kHigh) == 0)
    dst.clear();
  else if (high & kHigh)
    dst = kws::Utf8ToUtf16(text);
}

// Children of a cell, matched in the main namespace: v (value text), f (formula, its text taken
// at the start tag; a text of blanks only counts as no formula text) and is (inline string).
TXPGBase* TCT_Cell::HandleElement(TXPGReader& r) {
  if (!r.InNs(TXpgNs::SpreadsheetML)) return nullptr;
  const std::string_view name = r.RawLocalName();
  if (name.size() == 1 && name[0] == 'v') {
    ReadValue(r);
    return TXPGReader::SkipSilently();
  }
  if (name.size() == 1 && name[0] == 'f') {
    ReadFormulaText(r);
    return F();
  }
  return HandleElementGenerated(r);  // is, or an unknown child
}

// The reference is kept decoded; the style index and the type letter are read from the value as
// written when it is plain (digits, one letter), else from the decoded value.
[[gnu::always_inline]] inline void TCT_Cell::AssignOwnAttribute(char name, std::string_view raw,
                                                                std::string_view decoded) {
  switch (name) {
    case 'r':
      FRBytes.Assign(decoded);
      FRWide = false;
      break;
    case 's': {
      int32_t v;
      FS = PlainDigits(raw, v) ? v : DigitsOrInt(decoded);
      break;
    }
    default:
      FT = CellType(raw.size() == 1 ? raw : decoded);
      break;
  }
}

// Attributes of a cell: r, s, t unprefixed by hand (an unprefixed attribute is in no namespace);
// cm, vm, ph and anything else through the generated path, which also reports unknown names.
void TCT_Cell::AssignAttributes(const TXpgXMLAttributeList& a) {
  const int n = a.Count();
  for (int i = 0; i < n; ++i) {
    const TXpgXmlAttribute& e = a.Entry(i);
    if (e.Attribute.size() == 1 &&
        (e.Attribute[0] == 'r' || e.Attribute[0] == 's' || e.Attribute[0] == 't')) {
      AssignOwnAttribute(e.Attribute[0], e.Value, a.ValueBytes(i));
      continue;
    }
    if (a.IsNsDecl(i)) continue;
    TXpgXMLAttributeList one;
    one.Add(a.GetAttributes(i), a.GetValues(i));
    one.SetNs(0, a.Ns(i));
    AssignAttributesGenerated(one);
  }
}

// The formula and the inline string are touched only through the reader, which flags them read,
// so children with empty flags still hold their defaults and need no clearing.
void TCT_Cell::Clear() {
  ClearGenerated();
  FRBytes.Clear();
  FVBytes.Clear();
  FRWide = FVWide = false;  // the empty bytes are widened on request
  if (FF && FF->Assigneds() != 0) FF->Clear();
  if (FIs && FIs->Assigneds() != 0) FIs->Clear();
}

// ---- sheet data read without the per-tag dispatch -------------------------------------------

// The rows and cells of sheet data follow a fixed grammar (row, c, and in a cell v and f) that is
// read here with direct calls; the per-tag dispatch would reach the same hooks through
// HandleElement, AssignAttributes and HandleChildEnd, and this code does what they do in the same
// order. Every other tag (extLst, is, mc:AlternateContent, unknown elements, children of f) is
// handed back to the dispatch as a child of the element of its level, which therefore reports and
// reads it as before.
void TCT_SheetData::ContentBegin(TXPGReader& r) {
  switch (FLevel) {
    case 0:
      if (r.RawLocalName() == "row" && r.InNs(TXpgNs::SpreadsheetML)) {
        TCT_Row* row = Row();
        row->Clear();
        row->SetAssigneds(xaRead);
        if (r.AssignsAttributes()) row->TCT_Row::AssignAttributes(r.Attributes());
        FLevel = 1;
        return;
      }
      return r.BeginGeneric(this);
    case 1: {
      const std::string_view name = r.RawLocalName();
      if (name.size() == 1 && name[0] == 'c' && r.InNs(TXpgNs::SpreadsheetML)) {
        TCT_Cell* c = FRow->C();
        if (!FRow->FCellClean) c->Clear();
        FRow->FCellClean = false;
        c->SetAssigneds(xaRead);
        if (r.AssignsAttributes()) c->TCT_Cell::AssignAttributes(r.Attributes());
        FLevel = 2;
        return;
      }
      return r.BeginGeneric(FRow.get());
    }
    case 2: {
      TCT_Cell* c = FRow->C();
      const std::string_view name = r.RawLocalName();
      if (name.size() == 1 && r.InNs(TXpgNs::SpreadsheetML)) {
        if (name[0] == 'v') {
          c->ReadValue(r);
          return r.SkipContent();
        }
        if (name[0] == 'f') {
          c->ReadFormulaText(r);
          TCT_CellFormula* f = c->F();
          f->SetAssigneds(xaRead);
          if (r.AssignsAttributes()) f->TCT_CellFormula::AssignAttributes(r.Attributes());
          FLevel = 3;
          return;
        }
      }
      return r.BeginGeneric(c);
    }
    default:
      return r.BeginGeneric(FRow->FC->FF.get());
  }
}

bool TCT_SheetData::ContentEnd(TXPGReader& r) {
  switch (FLevel) {
    case 0:
      return false;
    case 1:
      FLevel = 0;
      TCT_SheetData::HandleChildEnd();
      return true;
    case 2:
      FLevel = 1;
      FRow->TCT_Row::HandleChildEnd();
      if (FRow->TakeSkipRest()) r.SkipRest();
      return true;
    default:
      FLevel = 2;
      FRow->FC->TCT_Cell::HandleChildEnd();
      return true;
  }
}

// The usual cell read in one go: a plain c start tag in a row whose attributes are r, s and t
// only, without references, then either "/>" or, after optional white space, an optional
// <v>text</v> or a plain inline string <is><t>text</t></is> (the t start tag bare or with
// xml:space="preserve"), and </c> (white space between the tags). Its effects are those of
// ContentBegin for the c and v start tags, of the per-tag dispatch for is and t, and of ContentEnd
// for the c end tag, in that order; the error place of the cell's event is the token that ends
// the cell, as for the tokenizer. Any other shape (formulas, rich inline strings, other
// attributes, comments, references in a text, a cell cut by the end of the bytes at hand, ...) is
// left to the tokenizer and ContentBegin/ContentEnd.
struct TCT_SheetData::TPlainCell {
  const char* Start;  // the c start tag
  TXpgReadXML::TPlainTag Tag;
  const char* Value = nullptr;     // the v start tag
  const char* InlineIs = nullptr;  // the is start tag, its t start tag and its end tag
  const char* InlineT = nullptr;
  const char* InlineEnd = nullptr;
  bool KeepBlanks = false;     // the t start tag has xml:space
  bool TextValue = false;      // the value of a t="str" cell
  const char* Text = nullptr;  // the text of v or t
  const char* TextEnd = nullptr;
  const char* CellEnd = nullptr;  // the token that ends the cell
  const char* After = nullptr;    // the position after the cell
  std::string_view TextBytes() const { return {Text, size_t(TextEnd - Text)}; }
};

// Nothing is read here: the position after the cell, or nullptr when it has another shape.
const char* TCT_SheetData::ScanPlainCell(const TXPGReader& r, const char* p, const char* end,
                                         TPlainCell& cell) {
  TXpgReadXML::TPlainTag& tag = cell.Tag;
  const char* q = TXpgReadXML::ScanPlainTag(p, end, tag);
  if (!q || tag.NameEnd != p + 2 || XpgFindCharBefore(p, q, end, '&')) return nullptr;
  for (int i = 0; i < tag.Count; ++i) {
    const char n = tag.AttrName[i][0];
    if (tag.AttrNameSize[i] != 1 || (n != 'r' && n != 's' && n != 't')) return nullptr;
  }
  cell.Start = p;
  cell.Value = cell.InlineIs = nullptr;
  cell.TextValue = false;
  cell.CellEnd = p;
  if (tag.Empty) return cell.After = q;
  q = TXpgReadXML::SkipBlanks(q, end);
  if (StartsWith(q, end, "<v>")) {
    cell.Value = q;
    cell.Text = q + 3;
    cell.TextEnd = XpgFindChar(cell.Text, end, '<');
    if (!cell.TextEnd || !StartsWith(cell.TextEnd, end, "</v>")) return nullptr;
    q = TXpgReadXML::SkipBlanks(cell.TextEnd + 4, end);
    for (int i = 0; i < tag.Count; ++i)
      if (tag.AttrName[i][0] == 't') cell.TextValue = tag.Value(i) == "str";
  } else if (StartsWith(q, end, "<is>")) {
    // c, is and t open at once: one level deeper than a value.
    if (r.Depth() + 3 > kXpgMaxDepth) return nullptr;
    cell.InlineIs = q;
    cell.InlineT = TXpgReadXML::SkipBlanks(q + 4, end);
    constexpr std::string_view kPreserve = "<t xml:space=\"preserve\">";
    cell.KeepBlanks = !StartsWith(cell.InlineT, end, "<t>");
    if (cell.KeepBlanks && !StartsWith(cell.InlineT, end, kPreserve)) return nullptr;
    cell.Text = cell.InlineT + (cell.KeepBlanks ? kPreserve.size() : 3);
    cell.TextEnd = XpgFindChar(cell.Text, end, '<');
    if (!cell.TextEnd || !StartsWith(cell.TextEnd, end, "</t>") ||
        XpgFindCharBefore(cell.Text, cell.TextEnd, end, '&'))
      return nullptr;
    cell.InlineEnd = TXpgReadXML::SkipBlanks(cell.TextEnd + 4, end);
    if (!StartsWith(cell.InlineEnd, end, "</is>")) return nullptr;
    q = TXpgReadXML::SkipBlanks(cell.InlineEnd + 5, end);
  }
  if (!StartsWith(q, end, "</c>")) return nullptr;
  cell.CellEnd = q;
  return cell.After = q + 4;
}

void TCT_SheetData::ReadPlainCell(TXPGReader& r, const TPlainCell& cell) {
  const TXpgReadXML::TPlainTag& tag = cell.Tag;
  r.ShortcutToken(cell.Start);
  TCT_Cell* c = FRow->C();
  if (!FRow->FCellClean) c->Clear();
  FRow->FCellClean = false;
  c->SetAssigneds(xaRead);
  for (int i = 0; i < tag.Count; ++i) c->AssignOwnAttribute(tag.AttrName[i][0], tag.Value(i), tag.Value(i));
  FLevel = 2;
  if (cell.Value) {
    r.ShortcutToken(cell.Value);
    if (cell.TextEnd > cell.Text)
      c->FVBytes.AssignMarkup(cell.TextBytes());
    else
      c->FVBytes.Clear();
    c->FVWide = false;
  } else if (cell.InlineIs) {
    // As the dispatch does: is flagged read (the cell's Clear left it cleared), t's text taken
    // (trimmed unless xml:space), then the end of is.
    r.ShortcutToken(cell.InlineIs);
    c->Is()->SetAssigneds(xaRead);
    r.ShortcutToken(cell.InlineT);
    c->Is()->ReadPlainT(cell.TextBytes(), cell.KeepBlanks);
    r.ShortcutToken(cell.InlineEnd);
    c->TCT_Cell::HandleChildEnd();
  }
  r.ShortcutToken(cell.CellEnd);
  FLevel = 1;
  FRow->TCT_Row::HandleChildEnd();
  if (FRow->TakeSkipRest()) r.SkipRest();
}

namespace {

// The cells at p that are "<c/>" one after the other with nothing between them: how many, counted
// eight bytes (two cells) at a time; none past `end`.
size_t CountBareCells(const char* p, const char* end) {
  static constexpr char kPair[] = "<c/><c/>";
  const uint64_t pair = XpgLoad8(kPair);
  const char* q = p;
  while (end - q >= 8 && XpgLoad8(q) == pair) q += 8;
  if (end - q >= 4 && std::memcmp(q, kPair, 4) == 0) q += 4;
  return size_t(q - p) / 4;
}

}  // namespace

// Cells that follow each other directly are read in one call; the tokenizer takes over at
// anything else, and when an event has stopped the load or asked to skip the rest of the row. Cells are found
// a few ahead of the one read (finding changes nothing), so that the reader hears of a text it will store
// (OnTextAhead) long enough before it stores it for what that needs to be fetched from memory.
// A run of bare cells (<c/>) is counted in one scan and offered whole to the row's OnReadBareCells
// once the cells found before it are read; the cells the handler leaves are read one by one (the
// run is not offered again, so a run costs one scan however much of it the handler takes).
const char* TCT_SheetData::ContentShortcut(TXPGReader& r, const char* p, const char* end) {
  if (FLevel != 1 || p[1] != 'c') return nullptr;
  const TXpgNs ns = r.DefaultNamespace();
  if ((ns != TXpgNs::SpreadsheetML && ns != TXpgNs::None) || r.Depth() + 2 > kXpgMaxDepth) return nullptr;
  constexpr unsigned kRing = 4;  // the cells found and not read yet, the oldest at `first`
  TPlainCell ring[kRing];
  unsigned first = 0, found = 0;
  const char* scan = p;  // where the next cell to find starts
  bool more = true;
  const char* q = p;  // the position after the cells read
  // Bare cells are offered from `bareFrom` on (past the last run offered), when a handler takes them.
  const bool offerBare = FRow->OnReadBareCells && FRow->OnReadC;
  const char* bareFrom = p;
  const auto bareAt = [&](const char* at) {
    return offerBare && at >= bareFrom && end - at >= 4 && std::memcmp(at, "<c/>", 4) == 0;
  };
  for (;;) {
    while (more && found < kRing && !bareAt(scan)) {
      TPlainCell& cell = ring[(first + found) % kRing];
      more = end - scan >= 2 && scan[0] == '<' && scan[1] == 'c' && ScanPlainCell(r, scan, end, cell);
      if (!more) break;
      if ((cell.InlineIs || cell.TextValue) && OnTextAhead) OnTextAhead(cell.TextBytes());
      scan = cell.After;
      ++found;
    }
    if (found == 0) {
      if (!more || !bareAt(scan)) break;
      const size_t count = CountBareCells(scan, end);
      bareFrom = scan + 4 * count;
      r.ShortcutToken(scan);
      const size_t taken = std::min(FRow->OnReadBareCells(count), count);
      if (taken > 0) {
        // As the last of them read one by one leaves it: the error place at its tag, the row's
        // cell untouched (a cell's event leaves it cleared, as a bare cell finds it). An error of
        // the handler is placed at the run's first cell.
        scan += 4 * taken;
        q = scan;
        r.ShortcutToken(scan - 4);
      }
      if (FRow->TakeSkipRest()) r.SkipRest();
      if (r.Aborted() || r.Skipping()) break;
      continue;
    }
    ReadPlainCell(r, ring[first]);
    q = ring[first].After;
    first = (first + 1) % kRing;
    --found;
    if (r.Aborted() || r.Skipping()) break;
  }
  return q == p ? nullptr : q;
}

// ---- columns, merged cells, hyperlinks ------------------------------------------------------

TXPGBase* TCT_Cols::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (x == FCol.get()) FCol->Clear();
  return x;
}

void TCT_Cols::HandleChildEnd() {
  if (FCol->Assigneds() != 0) {
    auto* doc = dynamic_cast<TXPGDocXLSX*>(FOwner);
    if (doc && doc->OnReadWorksheetColsCol) doc->OnReadWorksheetColsCol(*FCol);
  }
  FCol->SetAssigneds(0);
}

TXPGBase* TCT_MergeCells::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (x != nullptr && x == FMergeCell.get()) FMergeCell->Clear();
  return x;
}

void TCT_MergeCells::HandleChildEnd() {
  if (!FMergeCell) return;
  if (FMergeCell->Assigneds() != 0 && OnReadMergeCell) OnReadMergeCell(*FMergeCell);
  FMergeCell->SetAssigneds(0);
}

TXPGBase* TCT_Hyperlinks::HandleElement(TXPGReader& r) {
  TXPGBase* x = HandleElementGenerated(r);
  if (x != nullptr && x == FHyperlink.get()) FHyperlink->Clear();
  return x;
}

void TCT_Hyperlinks::HandleChildEnd() {
  if (!FHyperlink) return;
  if (FHyperlink->Assigneds() != 0 && OnReadHyperlink) OnReadHyperlink(*FHyperlink);
  FHyperlink->SetAssigneds(0);
}

}  // namespace xls::xpgxlsx

namespace xls::xpgxlsx {

// ---- conditional formats --------------------------------------------------------------------------

// Each formula element adds its text (untrimmed, empty when it has none) to the rule's list; the
// element has no object of its own and its content is taken whole.
TXPGBase* TCT_CfRule::HandleElement(TXPGReader& r) {
  if (r.Is(TXpgNs::SpreadsheetML, "formula")) {
    FFormulaXpgList.Add(r.Text());
    return TXPGReader::SkipSilently();
  }
  return HandleElementGenerated(r);
}

}  // namespace xls::xpgxlsx
