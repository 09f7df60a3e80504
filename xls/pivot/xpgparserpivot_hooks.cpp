// Hand-written parts of the pivot unit: the document base's budget and loading, extensions,
// cache fields, the shared-item collector, the records with their compact values and the row and
// column item lists of a table definition.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/textcodec.h"
#include "xls/model/xlsbudgeterror.h"
#include "xls/model/xlserrors.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xpgvalues.h"
#include "xls/pivot/xpgparserpivot.h"

namespace xls::xpgpivot {

std::shared_ptr<TXpgElementBudget> NewPivotBudget(int64_t limit) {
  return std::make_shared<TXpgElementBudget>(limit, "Too many pivot elements");
}

namespace {
// The root of one part's reader: hands the document element to the loader's target.
class TPartRoot : public TXPGBase {
 public:
  explicit TPartRoot(TXPGBase& target) : TXPGBase(nullptr), FTarget(target) {}
  TXPGBase* HandleElement(TXPGReader& r) override { return FTarget.HandleElement(r); }

 private:
  TXPGBase& FTarget;
};
}  // namespace

void XpgPivotLoad(TXPGDocBase& doc, TXPGBase& root, TXLSStream* stream, std::string_view bytes) {
  TPartRoot top(root);
  TXPGReader reader(doc.Errors(), top, TXpgUnitPolicy{});
  if (stream)
    reader.LoadFromStream(*stream);
  else
    reader.LoadFromBytes(bytes);
}

void XpgPivotWrongDocument(const TXPGReader& reader, std::string_view expected) {
  throw XLSRWException("Not a " + std::string(expected) + " part: document element " +
                       std::string(reader.RawQName()));
}

// ---- extensions -------------------------------------------------------------------------------

TXPGBase* TCT_Extension::HandleElement(TXPGReader& r) {
  return FAnyElements.Add(r.QName(), r.HasText() ? std::u16string_view(r.Text()) : std::u16string_view());
}

int TCT_Extension::CheckAssigned() { return CheckAssignedGenerated() + FAnyElements.Count(); }

// ---- cache fields -------------------------------------------------------------------------------

TCT_CacheField* TCT_CacheFields::GetItems(int index) const {
  if (index < 0 || index >= Count()) XpgListIndexError(index);
  return FItems[index].get();
}

TCT_CacheField* TCT_CacheFields::Add() {
  FItems.push_back(std::make_unique<TCT_CacheField>(FOwner));
  return FItems.back().get();
}

TXPGBase* TCT_CacheFields::HandleElement(TXPGReader& r) {
  if (r.Is(TXpgNs::SpreadsheetML, "cacheField")) return Add();
  return nullptr;
}

int TCT_CacheFields::CheckAssigned() {
  FAssigneds = 0;
  if (FItems.empty()) return 0;
  int n = Count();
  for (auto& f : FItems) n += f->CheckAssigned();
  FAssigneds = xaElements | xaAttributes;
  return n;
}

// ---- shared items -------------------------------------------------------------------------------

TXPGBase* TCT_SharedItems::HandleElement(TXPGReader& r) {
  TXLSSharedItemsValueType type;
  const char kind = r.InNs(TXpgNs::SpreadsheetML) && r.RawLocalName().size() == 1 ? r.RawLocalName()[0] : 0;
  switch (kind) {
    case 'b':
      type = TXLSSharedItemsValueType::xsivtBoolean;
      break;
    case 'd':
      type = TXLSSharedItemsValueType::xsivtDate;
      break;
    case 'e':
      type = TXLSSharedItemsValueType::xsivtError;
      break;
    case 'm':
      type = TXLSSharedItemsValueType::xsivtBlank;
      break;
    case 'n':
      type = TXLSSharedItemsValueType::xsivtNumeric;
      break;
    case 's':
      type = TXLSSharedItemsValueType::xsivtString;
      break;
    default:
      // Another element stays with the value kind in hand, unreported: its attributes read as one
      // more value of that kind.
      FValues.ContinueValue();
      return &FValues;
  }
  FValues.BeginValue(type);
  return &FValues;
}

int TCT_SharedItems::CheckAssigned() {
  // Written are the facts that differ from what a reader assumes without the attribute.
  FAssigneds = 0;
  int n = (FContainsSemiMixedTypes == 1) + (FContainsNonDate != 1) + (FContainsMixedTypes == 1);
  const TXLSSharedItemsValuesHash& v = FValues;
  for (int c : {v.DateCount(), v.StringCount(), v.BlankCount(), v.NumericCount(), v.IntegerCount()})
    if (c > 0) ++n;
  if (n > 0) FAssigneds |= xaAttributes;
  if (v.Count() > 0) FAssigneds |= xaElements;
  return n + v.Count();
}

int TXLSSharedItemsValuesHash::CheckAssigned() {
  FAssigneds = xaAttributes;
  return 1;
}

TXPGBase* TXLSSharedItemsValuesHash::HandleElement(TXPGReader& reader) {
  (void)reader;
  return TXPGReader::SkipSilently();
}

void TXLSSharedItemsValuesHash::BeginValue(TXLSSharedItemsValueType type) {
  FUsed = true;
  FCurrType = type;
  FLastNew = false;
  if (type == TXLSSharedItemsValueType::xsivtBlank) FLastNew = Add();
}

void TXLSSharedItemsValuesHash::ContinueValue() {
  FUsed = true;
  FLastNew = false;
}

void TXLSSharedItemsValuesHash::AssignAttributes(const TXpgXMLAttributeList& a) {
  bool unused = false;
  int value = -1;
  for (int i = 0; i < a.Count(); ++i) {
    if (a.Is(i, TXpgNs::None, "u"))
      unused = XmlStrToBool(a.GetValues(i));
    else if (a.Is(i, TXpgNs::None, "v"))
      value = i;
  }
  const std::u16string empty;
  const std::u16string& text = value >= 0 ? a.GetValues(value) : empty;
  // The flag goes to the last value of the list when that is this element's value: the value it
  // added, or one equal to it that was there already (a repeated blank). A repeated value that
  // is not the last marks no other value.
  const TXLSSharedItemsValue* last =
      FValueList.Count() > 0 ? FValueList.GetItems(FValueList.Count() - 1) : nullptr;
  bool mine = false;
  switch (FCurrType) {
    case TXLSSharedItemsValueType::xsivtBoolean: {
      const bool v = XmlStrToBool(text);
      FLastNew = AddBoolean(v);
      mine = last && last->Type_() == FCurrType && last->EqualBoolean(v);
      break;
    }
    case TXLSSharedItemsValueType::xsivtDate: {
      const double v = XmlStrToDateTime(text);
      FLastNew = AddDateTime(v);
      mine = last && last->Type_() == FCurrType && last->EqualDate(v);
      break;
    }
    case TXLSSharedItemsValueType::xsivtError: {
      const TXc12CellError v = ErrorTextToCellError(text);
      FLastNew = AddError(v);
      mine = last && last->Type_() == FCurrType && last->EqualError(v);
      break;
    }
    case TXLSSharedItemsValueType::xsivtNumeric: {
      const double v = XmlStrToFloat(text);
      FLastNew = AddFloat(v);
      mine = last && last->Type_() == FCurrType && last->EqualNumeric(v);
      break;
    }
    case TXLSSharedItemsValueType::xsivtString:
      FLastNew = AddString(text);
      mine = last && last->Type_() == FCurrType && last->EqualString(text);
      break;
    case TXLSSharedItemsValueType::xsivtBlank:
      // Added when the element started.
      mine = FValueList.Count() > 0 && FValueList.GetItems(FValueList.Count() - 1)->EqualBlank();
      break;
  }
  if ((FLastNew || mine) && FValueList.Count() > 0)
    FValueList.GetItems(FValueList.Count() - 1)->SetUnused(unused);
}

void TXLSSharedItemsValuesHash::Clear() {
  FBooleanCount = FDateCount = FErrorCount = FBlankCount = FNumericCount = FIntegerCount = FStringCount = 0;
  FMinValue = FMinDate = kMax;
  FMaxValue = FMaxDate = -kMax;
  FLongText = false;
  FValueList.Clear();
}

bool TXLSSharedItemsValuesHash::AddBoolean(bool v) {
  const bool isNew = FValueList.AddBoolean(v);
  FBooleanCount += isNew;
  return isNew;
}

bool TXLSSharedItemsValuesHash::AddDateTime(double v) {
  const bool isNew = FValueList.AddDate(v);
  FDateCount += isNew;
  if (v <= FMinDate) FMinDate = v;
  if (v >= FMaxDate) FMaxDate = v;
  return isNew;
}

bool TXLSSharedItemsValuesHash::AddError(TXc12CellError v) {
  const bool isNew = FValueList.AddError(v);
  FErrorCount += isNew;
  return isNew;
}

bool TXLSSharedItemsValuesHash::AddFloat(double v) {
  const bool isNew = FValueList.AddNumeric(v);
  if (isNew) {
    ++FNumericCount;
    if (v == std::trunc(v) && v >= -2147483647.0 && v <= 2147483647.0) ++FIntegerCount;
  }
  if (v <= FMinValue) FMinValue = v;
  if (v >= FMaxValue) FMaxValue = v;
  return isNew;
}

bool TXLSSharedItemsValuesHash::AddString(std::u16string_view v) {
  const bool isNew = FValueList.AddString(v);
  if (isNew) {
    ++FStringCount;
    if (v.size() > 255) FLongText = true;
  }
  return isNew;
}

bool TXLSSharedItemsValuesHash::Add() {
  const bool isNew = FValueList.AddBlank();
  FBlankCount += isNew;
  return isNew;
}

int TXLSSharedItemsValuesHash::Count() const {
  return FUsed ? FBooleanCount + FDateCount + FErrorCount + FBlankCount + FNumericCount + FStringCount : 0;
}

bool TXLSSharedItemsValuesHash::IsNumeric() const {
  for (int c : {FBooleanCount, FDateCount, FErrorCount, FBlankCount, FIntegerCount, FStringCount})
    if (FNumericCount < c) return false;
  return true;
}

// ---- records ----------------------------------------------------------------------------------

// What a record value's element holds: "x" references (every kind) and "tpls" tuple sets
// (missing, number, string and error values), kept beside the values; a tuple set's "tpl"
// tuples go to the set in hand. Other children are reported; the children of "x" and "tpl",
// which have none of their own, are skipped silently.
class TPivotRecordValueReader : public TXPGBase {
 public:
  explicit TPivotRecordValueReader(TCT_PivotCacheRecords& records)
      : TXPGBase(nullptr), FRecords(records), FTuples(*this) {}
  void Begin(TPivotRecordKind kind) { FKind = kind; }
  void AssignAttributes(const TXpgXMLAttributeList&) override {}  // the value's, read with it
  TXPGBase* HandleElement(TXPGReader& r) override {
    if (r.Is(TXpgNs::SpreadsheetML, "x")) {
      FRecords.AddChild(TPivotRecordChildKind::X, r.Attributes());
      return TXPGReader::SkipSilently();
    }
    if (FKind != TPivotRecordKind::Boolean && FKind != TPivotRecordKind::DateTime &&
        r.Is(TXpgNs::SpreadsheetML, "tpls")) {
      FRecords.AddChild(TPivotRecordChildKind::Tuples, r.Attributes());
      return &FTuples;
    }
    return nullptr;
  }

 private:
  class TTuplesReader : public TXPGBase {
   public:
    explicit TTuplesReader(TPivotRecordValueReader& value) : TXPGBase(nullptr), FValue(value) {}
    void AssignAttributes(const TXpgXMLAttributeList&) override {}  // "c", read with the set
    TXPGBase* HandleElement(TXPGReader& r) override {
      if (!r.Is(TXpgNs::SpreadsheetML, "tpl")) return nullptr;
      FValue.FRecords.AddChild(TPivotRecordChildKind::Tuple, r.Attributes());
      return TXPGReader::SkipSilently();
    }

   private:
    TPivotRecordValueReader& FValue;
  };
  TCT_PivotCacheRecords& FRecords;
  TPivotRecordKind FKind = TPivotRecordKind::Missing;
  TTuplesReader FTuples;
};

namespace {
// The kind of a record value's element name (one letter), false for any other name.
bool RecordKindOf(char name, TPivotRecordKind& kind) {
  switch (name) {
    case 'x':
      kind = TPivotRecordKind::Index;
      return true;
    case 'n':
      kind = TPivotRecordKind::Number;
      return true;
    case 's':
      kind = TPivotRecordKind::String;
      return true;
    case 'd':
      kind = TPivotRecordKind::DateTime;
      return true;
    case 'b':
      kind = TPivotRecordKind::Boolean;
      return true;
    case 'e':
      kind = TPivotRecordKind::Error;
      return true;
    case 'm':
      kind = TPivotRecordKind::Missing;
      return true;
    default:
      return false;
  }
}
}  // namespace

// The current record: every value element of an "r" is stored in the records' compact arrays,
// and what it holds beside them.
class TPivotRecordReader : public TXPGBase {
 public:
  explicit TPivotRecordReader(TCT_PivotCacheRecords& records)
      : TXPGBase(nullptr), FRecords(records), FValue(records) {}
  TXPGBase* HandleElement(TXPGReader& r) override {
    TPivotRecordKind kind;
    if (!r.InNs(TXpgNs::SpreadsheetML) || r.RawLocalName().size() != 1 ||
        !RecordKindOf(r.RawLocalName()[0], kind))
      return nullptr;
    FRecords.AddValue(kind, r.Attributes());
    // An index has no children of its own.
    if (kind == TPivotRecordKind::Index) return TXPGReader::SkipSilently();
    FValue.Begin(kind);
    return &FValue;
  }

 private:
  TCT_PivotCacheRecords& FRecords;
  TPivotRecordValueReader FValue;
};

namespace {
// Reads the attributes of a record value other than "v" into `t` (the caption's position into
// `caption`); answers whether any was given. Each kind takes only the attributes its element
// has: "u", "f", "c" and "cp" every kind but the index, the rest missing, number, error and
// string values; any other is ignored.
bool ReadRecordAttributes(TPivotRecordKind kind, const TXpgXMLAttributeList& a, TPivotRecordAttributes& t,
                          int& caption) {
  if (kind == TPivotRecordKind::Index) return false;
  const bool all = kind != TPivotRecordKind::Boolean && kind != TPivotRecordKind::DateTime;
  bool any = false;
  for (int i = 0; i < a.Count(); ++i) {
    if (a.Ns(i) != TXpgNs::None) continue;
    const std::string_view name = a.LocalName(i);
    const std::string_view v = name == "c" ? std::string_view() : a.ValueBytes(i);
    if (name == "u")
      t.U = XpgToBool(v, 0);
    else if (name == "f")
      t.F = XpgToBool(v, 0);
    else if (name == "c")
      caption = i;
    else if (name == "cp")
      t.Cp = XpgToInt(v);
    else if (!all)
      continue;
    else if (name == "in")
      t.In = XpgToInt(v);
    else if (name == "bc")
      t.Bc = XpgToArgb(v);
    else if (name == "fc")
      t.Fc = XpgToArgb(v);
    else if (name == "i")
      t.I = XpgToBool(v, 0);
    else if (name == "un")
      t.Un = XpgToBool(v, 0);
    else if (name == "st")
      t.St = XpgToBool(v, 0);
    else if (name == "b")
      t.B = XpgToBool(v, 0);
    else
      continue;
    any = true;
  }
  return any;
}
}  // namespace

void TCT_PivotCacheRecords::AddValue(TPivotRecordKind kind, const TXpgXMLAttributeList& a) {
  int v = -1;
  for (int i = 0; i < a.Count(); ++i)
    if (a.Is(i, TXpgNs::None, "v")) v = i;
  const std::string_view bytes = v >= 0 ? a.ValueBytes(v) : std::string_view();
  TPivotRecordAttributes attributes;
  int caption = -1;
  const bool has = a.Count() > (v >= 0 ? 1 : 0) && ReadRecordAttributes(kind, a, attributes, caption);
  const uint32_t at = static_cast<uint32_t>(FValues.size());
  StoreValue(kind, v >= 0 ? &bytes : nullptr, has);
  if (has) {
    uint32_t text = TPivotRecordAttributeSlot::kNoText;
    if (caption >= 0) {
      text = static_cast<uint32_t>(FTexts.size());
      FTexts.push_back(a.GetValues(caption));
    }
    FAttributes.push_back({at, text, attributes});
  }
}

void TCT_PivotCacheRecords::StoreValue(TPivotRecordKind kind, const std::string_view* v, bool hasAttributes) {
  if (FOwner) FOwner->ChargeElement();
  auto text = [&] {
    std::u16string t;
    if (v) XpgAssignUtf8(t, *v);
    return t;
  };
  uint32_t payload = 0;
  switch (kind) {
    case TPivotRecordKind::Index:
      // CT_Index: an "x" without "v" holds the value that means not given.
      payload = static_cast<uint32_t>(v ? XpgToInt(*v) : 2147483632);
      break;
    case TPivotRecordKind::Boolean:
      payload = v ? XpgToBool(*v, 0) : 2;
      break;
    case TPivotRecordKind::Number:
      payload = static_cast<uint32_t>(FNumbers.size());
      FNumbers.push_back(v ? XpgToDouble(*v) : std::numeric_limits<double>::quiet_NaN());
      break;
    case TPivotRecordKind::DateTime:
      payload = static_cast<uint32_t>(FNumbers.size());
      FNumbers.push_back(v ? XmlStrToDateTime(text()) : 0.0);
      break;
    case TPivotRecordKind::String:
    case TPivotRecordKind::Error:
      payload = static_cast<uint32_t>(FTexts.size());
      FTexts.push_back(text());
      break;
    case TPivotRecordKind::Missing:
      break;
  }
  const int32_t p = static_cast<int32_t>(payload);
  if (p >= -TPivotRecordSlot::kLimit && p < TPivotRecordSlot::kLimit) {
    FValues.push_back(TPivotRecordSlot::Make(kind, hasAttributes, false, p));
    return;
  }
  if (FWide.size() >= size_t(TPivotRecordSlot::kLimit)) throw XLSBudgetException("Too many pivot elements");
  FValues.push_back(TPivotRecordSlot::Make(kind, hasAttributes, true, static_cast<int32_t>(FWide.size())));
  FWide.push_back(payload);
}

namespace {
// A plain record value at p ("<"): a one-letter value element in an empty-element tag with no
// attribute but "v", quoted, without "&" (`<x v="3"/>`, `<m/>`), blanks allowed where the
// tokenizer takes them. The position after it, or nullptr for any other shape or a tag cut by
// `end`.
const char* ScanPlainValue(const char* p, const char* end, TPivotRecordKind& kind, std::string_view& v,
                           bool& given) {
  if (end - p < 4 || !RecordKindOf(p[1], kind)) return nullptr;
  const char* q = p + 2;
  given = false;
  if (*q != '/') {
    const char* name = TXpgReadXML::SkipBlanks(q, end);
    if (name == q || end - name < 2 || name[0] != 'v') return nullptr;
    q = TXpgReadXML::SkipBlanks(name + 1, end);
    if (q >= end || *q != '=') return nullptr;
    q = TXpgReadXML::SkipBlanks(q + 1, end);
    if (q >= end || (*q != '"' && *q != '\'')) return nullptr;
    const char* close = XpgFindChar(q + 1, end, *q);
    if (!close) return nullptr;
    v = std::string_view(q + 1, size_t(close - q - 1));
    if (XpgFindChar(v.data(), close, '&')) return nullptr;
    given = true;
    q = TXpgReadXML::SkipBlanks(close + 1, end);
  }
  if (end - q < 2 || q[0] != '/' || q[1] != '>') return nullptr;
  return q + 2;
}
}  // namespace

// A plain record read in one go: "<r>" without attributes, plain values (ScanPlainValue) with
// blanks between, "</r>". Its effects are those of the per-tag dispatch of each tag in turn,
// each placed at its own tag for the errors it raises (the budget's); any other shape, or a
// record cut by the end of the bytes at hand, is left to the tokenizer: nullptr, nothing changed.
const char* TCT_PivotCacheRecords::ReadPlainRecord(TXPGReader& r, const char* p, const char* end) {
  if (end - p < 3 || p[1] != 'r' || p[2] != '>') return nullptr;
  TPivotRecordKind kind;
  std::string_view v;
  bool given;
  const char* q = p + 3;
  for (;;) {
    q = TXpgReadXML::SkipBlanks(q, end);
    if (end - q < 4 || q[0] != '<') return nullptr;
    if (q[1] == '/') break;
    q = ScanPlainValue(q, end, kind, v, given);
    if (!q) return nullptr;
  }
  if (q[2] != 'r' || q[3] != '>') return nullptr;
  const char* recordEnd = q;
  r.ShortcutToken(p);
  if (!FRecordReader) FRecordReader = std::make_unique<TPivotRecordReader>(*this);
  FRecordReader->SetAssigneds(xaRead);
  BeginRecord();
  for (q = TXpgReadXML::SkipBlanks(p + 3, end); q != recordEnd; q = TXpgReadXML::SkipBlanks(q, end)) {
    r.ShortcutToken(q);
    const char* next = ScanPlainValue(q, end, kind, v, given);
    StoreValue(kind, given ? &v : nullptr, false);
    q = next;
  }
  FRecordOpen = false;
  r.ShortcutToken(recordEnd);
  return recordEnd + 4;
}

// Records that follow each other directly are read in one call; the tokenizer takes over at
// anything else, and when an event has stopped the load.
const char* TCT_PivotCacheRecords::ContentShortcut(TXPGReader& r, const char* p, const char* end) {
  const TXpgNs ns = r.DefaultNamespace();
  if ((ns != TXpgNs::SpreadsheetML && ns != TXpgNs::None) || r.Depth() + 2 > kXpgMaxDepth) return nullptr;
  const char* q = ReadPlainRecord(r, p, end);
  if (!q) return nullptr;
  for (;;) {
    const char* at = TXpgReadXML::SkipBlanks(q, end);
    if (r.Aborted()) break;
    const char* next = ReadPlainRecord(r, at, end);
    if (!next) break;
    q = next;
  }
  return q;
}

void TCT_PivotCacheRecords::AddChild(TPivotRecordChildKind kind, const TXpgXMLAttributeList& a) {
  if (FOwner) FOwner->ChargeElement();
  const uint32_t value = static_cast<uint32_t>(FValues.size() - 1);
  TPivotRecordChild c{value, kind, 0};
  // The value's last tuple set so far (its children are the last ones stored).
  const TPivotRecordChild* lastSet = nullptr;
  for (auto it = FChildren.rbegin(); it != FChildren.rend() && it->Value == value; ++it)
    if (it->Kind == TPivotRecordChildKind::Tuples) {
      lastSet = &*it;
      break;
    }
  // Each attribute kind as the element classes read it; "x" and "tpls" look at their first
  // attribute only.
  auto first = [&](std::string_view name, int32_t& out) {
    for (int i = 0; i < a.Count(); ++i) {
      if (a.IsNsDecl(i)) continue;
      if (a.Is(i, TXpgNs::None, name)) out = XpgToInt(a.ValueBytes(i));
      return;
    }
  };
  switch (kind) {
    case TPivotRecordChildKind::X:
      c.A = 0;
      first("v", c.A);
      break;
    case TPivotRecordChildKind::Tuples:
      if (lastSet && FValues.back().Kind() == TPivotRecordKind::Error) {
        // An error value has one tuple set: a further "tpls" adds to it (its count replaces).
        TPivotRecordChild& set = FChildren[size_t(lastSet - FChildren.data())];
        first("c", set.A);
        return;
      }
      c.Set = lastSet ? uint16_t(lastSet->Set + 1) : 0;
      first("c", c.A);
      break;
    case TPivotRecordChildKind::Tuple:
      if (!lastSet) return;  // only below a tuple set
      c.Set = lastSet->Set;
      for (int i = 0; i < a.Count(); ++i) {
        if (a.Ns(i) != TXpgNs::None) continue;
        const std::string_view name = a.LocalName(i);
        if (name == "fld")
          c.A = XpgToInt(a.ValueBytes(i));
        else if (name == "hier")
          c.B = XpgToInt(a.ValueBytes(i));
        else if (name == "item")
          c.C = XpgToInt(a.ValueBytes(i));
      }
      break;
  }
  FChildren.push_back(c);
}

std::span<const TPivotRecordChild> TCT_PivotCacheRecords::Children(int record, int index) const {
  if (index < 0 || index >= ValueCount(record)) XpgListIndexError(index);
  const uint32_t at = FStarts[record] + static_cast<uint32_t>(index);
  const auto less = [](const TPivotRecordChild& x, uint32_t k) { return x.Value < k; };
  const auto from = std::lower_bound(FChildren.begin(), FChildren.end(), at, less);
  const auto to = std::lower_bound(from, FChildren.end(), at + 1, less);
  return {from, to};
}

TXPGBase* TCT_PivotCacheRecords::HandleElement(TXPGReader& r) {
  if (!FInDocument) {
    // The document element.
    if (!r.Is(TXpgNs::SpreadsheetML, "pivotCacheRecords")) XpgPivotWrongDocument(r, "pivotCacheRecords");
    FInDocument = true;
    return this;
  }
  r.TakeContent();  // plain records are read in runs (ContentShortcut)
  if (r.Is(TXpgNs::SpreadsheetML, "r")) {
    if (!FRecordReader) FRecordReader = std::make_unique<TPivotRecordReader>(*this);
    BeginRecord();
    return FRecordReader.get();
  }
  FRecordOpen = false;  // the record before has ended
  if (r.Is(TXpgNs::SpreadsheetML, "extLst")) {
    if (!FExtLst) FExtLst = std::make_unique<TCT_ExtensionList>(FOwner);
    return FExtLst.get();
  }
  return nullptr;
}

void TCT_PivotCacheRecords::AssignAttributes(const TXpgXMLAttributeList& a) {
  for (int i = 0; i < a.Count(); ++i) {
    if (a.Is(i, TXpgNs::None, "count"))
      FCount = XpgToInt(a.ValueBytes(i));
    else
      FRootAttributes.Add(a.AsXmlText2(i));
  }
}

int TCT_PivotCacheRecords::CheckAssigned() {
  FAssigneds = xaAttributes;
  int n = 1 + (FCount != 2147483632 ? 1 : 0);
  if (!FStarts.empty()) {
    n += RecordCount();
    FAssigneds |= xaElements;
  }
  return n;
}

int TCT_PivotCacheRecords::ValueCount(int record) const {
  if (record < 0 || record >= RecordCount()) XpgListIndexError(record);
  const size_t end = record + 1 < RecordCount() ? FStarts[record + 1] : FValues.size();
  return static_cast<int>(end - FStarts[record]);
}

TPivotRecordValue TCT_PivotCacheRecords::Value(int record, int index) const {
  if (index < 0 || index >= ValueCount(record)) XpgListIndexError(index);
  const TPivotRecordSlot s = FValues[FStarts[record] + index];
  const uint32_t payload = s.Wide() ? FWide[size_t(s.Payload())] : static_cast<uint32_t>(s.Payload());
  TPivotRecordValue v;
  v.Kind = s.Kind();
  switch (v.Kind) {
    case TPivotRecordKind::Index:
    case TPivotRecordKind::Boolean:
      v.Index = static_cast<int32_t>(payload);
      break;
    case TPivotRecordKind::Number:
    case TPivotRecordKind::DateTime:
      v.Number = FNumbers[payload];
      break;
    case TPivotRecordKind::String:
    case TPivotRecordKind::Error:
      v.Text = FTexts[payload];
      break;
    case TPivotRecordKind::Missing:
      break;
  }
  if (s.HasAttributes()) {
    const uint32_t at = FStarts[record] + static_cast<uint32_t>(index);
    auto it = std::lower_bound(FAttributes.begin(), FAttributes.end(), at,
                               [](const TPivotRecordAttributeSlot& x, uint32_t k) { return x.Value < k; });
    v.Attributes = it->Attributes;
    if (it->Caption != TPivotRecordAttributeSlot::kNoText) v.Attributes.C = FTexts[it->Caption];
  }
  return v;
}

void TCT_PivotCacheRecords::Load(TXLSStream* stream, std::string_view bytes) {
  Clear();
  try {
    XpgPivotLoad(*FOwner, *this, stream, bytes);
  } catch (const XLSBudgetException&) {
    // The load's budget ran out: the records read whole stay, a record cut by it and the rest of
    // the part are dropped.
    DropOpenRecord();
    throw;
  } catch (...) {
    Clear();  // a damaged records part is no records part
    throw;
  }
}

void TCT_PivotCacheRecords::BeginRecord() {
  FMark = {FValues.size(), FAttributes.size(), FChildren.size(),
           FTexts.size(),  FNumbers.size(),    FWide.size()};
  FStarts.push_back(static_cast<uint32_t>(FValues.size()));
  FRecordOpen = true;
}

void TCT_PivotCacheRecords::DropOpenRecord() {
  if (!FRecordOpen) return;
  FRecordOpen = false;
  FStarts.pop_back();
  FValues.Truncate(FMark.Values);
  FAttributes.resize(FMark.Attributes);
  FChildren.resize(FMark.Children);
  FTexts.Truncate(FMark.Texts);
  FNumbers.Truncate(FMark.Numbers);
  FWide.resize(FMark.Wide);
}

void TCT_PivotCacheRecords::LoadFromStream(TXLSStream& stream) { Load(&stream, {}); }
void TCT_PivotCacheRecords::LoadFromBytes(std::string_view bytes) { Load(nullptr, bytes); }

void TCT_PivotCacheRecords::Clear() {
  FInDocument = false;
  FRecordOpen = false;
  FRootAttributes.Clear();
  FCount = 0;
  FStarts.clear();
  FValues.clear();
  FAttributes = {};
  FChildren = {};
  FWide = {};
  FNumbers.clear();
  FTexts.clear();
  FExtLst.reset();
}

// ---- table definitions --------------------------------------------------------------------------

TXPGBase* TCT_pivotTableDefinition::HandleElement(TXPGReader& r) {
  // "dataFields" leaves the definition current: its "count" joins the definition's kept
  // attributes, and each "dataField" below it arrives here and goes to the data field list.
  if (r.Is(TXpgNs::SpreadsheetML, "dataFields")) return this;
  if (r.Is(TXpgNs::SpreadsheetML, "dataField")) {
    if (!FDataFields) FDataFields = std::make_unique<TCT_DataFields>(FOwner);
    return FDataFields->HandleElement(r);
  }
  TXPGBase* x = HandleElementGenerated(r);
  if (x != nullptr && x == FColItems.get()) FColItems->SetIsRow(false);
  return x;
}

}  // namespace xls::xpgpivot
