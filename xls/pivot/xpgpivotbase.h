// What the pivot unit adds to the element runtime of xls/package: the document base with the
// load's element budget, the compact values of cache records and the shared-item collector of a
// cache field.
//
// Element budget: every element object of a pivot document and every value of a cache record
// charges one unit; the definitions and tables read for one workbook load share one budget, the
// records of its caches another (10 million each), so that records that run out of theirs leave
// the definitions and tables room. A record value costs 4
// bytes in the records' value array plus 8 for a number or date, or its text (the arrays are
// block arrays, which grow without copying); element objects
// some 50 to 300 bytes. Beyond the bound the load raises XLSBudgetException "Too many pivot
// elements": a records part keeps the records read before it, another part is dropped, each with
// the package reader's warning 2022.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "xls/model/xlselementbudget.h"
#include "xls/model/xlsrelcells.h"
#include "xls/model/xlsshareditems.h"
#include "xls/package/xpganyelements.h"
#include "xls/package/xpgblockarray.h"
#include "xls/package/xpgruntime.h"

namespace xls {
class TOPCItem;
class TXLSStream;
}  // namespace xls

namespace xls::xpgpivot {

using xls::TXpgElementBudget;

// A new budget for the pivot documents of one load.
std::shared_ptr<TXpgElementBudget> NewPivotBudget(int64_t limit = TXpgElementBudget::kDefaultLimit);

// Reads one part into `root` with a fresh reader over the document's error sink; the element
// `root` receives the document element. The tokenizer's failures pass to the caller.
void XpgPivotLoad(TXPGDocBase& doc, TXPGBase& root, TXLSStream* stream, std::string_view bytes);
// Raises XLSRWException "Not a <expected> part: document element <name>" for a document
// element other than the expected one (a part of another kind under a pivot relationship).
[[noreturn]] void XpgPivotWrongDocument(const TXPGReader& reader, std::string_view expected);

// Base of the pivot documents (one per root list).
class TXPGPivotDocBase : public TXPGDocBase {
 public:
  TXPGPivotDocBase() : FBudget(NewPivotBudget()) {}
  void ChargeElement() override { FBudget->Charge(); }
  void Charge(int64_t n) { FBudget->Charge(n); }
  const std::shared_ptr<TXpgElementBudget>& Budget() const { return FBudget; }
  void SetBudget(std::shared_ptr<TXpgElementBudget> budget) { FBudget = std::move(budget); }

 private:
  std::shared_ptr<TXpgElementBudget> FBudget;
};

// Charges one element object to its document (no document: an object made outside a load).
inline void XpgPivotCharge(TXPGDocBase* owner) {
  if (owner) owner->ChargeElement();
}

// The kind of one value of a cache record, as the element that wrote it: missing "m", number
// "n", Boolean "b", error "e", string "s", date-time "d", index into the field's shared items "x".
enum class TPivotRecordKind : uint8_t { Missing, Number, Boolean, Error, String, DateTime, Index };

// What a record value says about itself besides its value, as its attributes give it; a value
// without them reads these defaults. Every kind but the index may carry "u", "f", "c" and "cp";
// missing, number, error and string values also the rest. Booleans hold 2 when not given.
struct TPivotRecordAttributes {
  uint8_t U = 2;            // "u": the item is unused
  uint8_t F = 2;            // "f": a calculated item
  uint8_t I = 0;            // "i": italic
  uint8_t Un = 0;           // "un": underlined
  uint8_t St = 0;           // "st": struck through
  uint8_t B = 0;            // "b": bold
  int32_t Cp = 2147483632;  // "cp": count of member properties
  int32_t In = 2147483632;  // "in": index of the value's format
  int32_t Bc = -16;         // "bc": background colour (hexadecimal ARGB)
  int32_t Fc = -16;         // "fc": text colour (hexadecimal ARGB)
  std::u16string_view C;    // "c": caption
};

// One stored record value in 4 bytes: its kind, whether it carries attributes (kept in a side
// array of their own, so that a value without any costs nothing more), and 27 bits that hold the
// value itself (an index, a Boolean) or the position of its number or text in the records' side
// arrays. A payload outside 27 signed bits (an index a file writes from 2^26 on or below -2^26)
// is kept in the side array of wide payloads, and the slot holds its position there.
struct TPivotRecordSlot {
  static constexpr int32_t kLimit = 1 << 26;  // payloads in [-kLimit, kLimit) fit
  uint32_t Bits;
  static TPivotRecordSlot Make(TPivotRecordKind kind, bool hasAttributes, bool wide, int32_t payload) {
    return {static_cast<uint32_t>(payload) << 5 | uint32_t(wide) << 4 | uint32_t(hasAttributes) << 3 |
            static_cast<uint32_t>(kind)};
  }
  TPivotRecordKind Kind() const { return static_cast<TPivotRecordKind>(Bits & 7); }
  bool HasAttributes() const { return (Bits >> 3 & 1) != 0; }
  bool Wide() const { return (Bits >> 4 & 1) != 0; }
  int32_t Payload() const { return static_cast<int32_t>(Bits) >> 5; }
};
static_assert(sizeof(TPivotRecordSlot) == 4);

// The attributes of one stored value: the value's position among all values, then the
// attributes with the caption as a position among the texts (kNoText: none).
struct TPivotRecordAttributeSlot {
  static constexpr uint32_t kNoText = 0xFFFFFFFF;
  uint32_t Value;
  uint32_t Caption;
  TPivotRecordAttributes Attributes;  // Caption left empty here
};

// What a record value's element holds besides its attributes: "x" references into a field's
// member properties (every kind but the index) and "tpls" tuple sets with their "tpl" tuples
// (missing, number, string and error values). They are kept beside the values, 20 bytes each,
// not as element objects.
enum class TPivotRecordChildKind : uint8_t { X, Tuples, Tuple };

struct TPivotRecordChild {
  static constexpr int32_t kNotGiven = 2147483632;
  uint32_t Value;  // the value's position among all values
  TPivotRecordChildKind Kind;
  uint16_t Set;           // Tuples, Tuple: which "tpls" of the value (an error value has one)
  int32_t A = kNotGiven;  // X: "v" (0 when absent); Tuples: "c"; Tuple: "fld"
  int32_t B = kNotGiven;  // Tuple: "hier"
  int32_t C = kNotGiven;  // Tuple: "item"
};

// One record value as read back.
struct TPivotRecordValue {
  TPivotRecordKind Kind = TPivotRecordKind::Missing;
  int32_t Index = 0;  // Index: the shared item (2147483632 without "v"); Boolean: 0, 1, or 2 without "v"
  double Number = 0;  // Number, DateTime (days)
  std::u16string_view Text;  // String, Error (the error text as written)
  TPivotRecordAttributes Attributes;
};

// The shared-item collector of one cache field: every distinct value once, in order of first
// occurrence, with counts by kind and the range of numbers and dates.
class TXLSSharedItemsValuesHash : public TXPGBase {
 public:
  TXLSSharedItemsValuesHash() : TXPGBase(nullptr) {}
  int CheckAssigned() override;
  // The value elements' children ("x", "tpls") add nothing: skipped without a report.
  TXPGBase* HandleElement(TXPGReader& reader) override;
  // Reads the value of the element just started ("v", and the unused flag "u").
  void AssignAttributes(const TXpgXMLAttributeList& attributes) override;

  // Starts a value element of the given kind (a blank is added at once).
  void BeginValue(TXLSSharedItemsValueType type);
  // Starts an element that is no value element: the kind in hand stays.
  void ContinueValue();
  void Clear();
  bool AddBoolean(bool v);
  bool AddDateTime(double v);
  bool AddError(TXc12CellError v);
  bool AddFloat(double v);
  bool AddString(std::u16string_view v);
  bool Add();  // a blank

  // When a value element has started: the sum of the kinds' counts; otherwise 0.
  int Count() const;
  // True when the numbers are at least as many as each other kind and the whole numbers (so
  // also for a field without values): the field's default summary is a sum.
  bool IsNumeric() const;
  int BooleanCount() const { return FBooleanCount; }
  int DateCount() const { return FDateCount; }
  int ErrorCount() const { return FErrorCount; }
  int BlankCount() const { return FBlankCount; }
  int NumericCount() const { return FNumericCount; }
  int IntegerCount() const { return FIntegerCount; }
  int StringCount() const { return FStringCount; }
  double MinValue() const { return FMinValue; }
  double MaxValue() const { return FMaxValue; }
  double MinDate() const { return FMinDate; }
  double MaxDate() const { return FMaxDate; }
  bool LongText() const { return FLongText; }
  bool Used() const { return FUsed; }
  const TXLSUniqueSharedItemsValues& ValueList() const { return FValueList; }

 private:
  void Added(bool isNew);
  int FBooleanCount = 0, FDateCount = 0, FErrorCount = 0, FBlankCount = 0, FNumericCount = 0,
      FIntegerCount = 0, FStringCount = 0;
  static constexpr double kMax = std::numeric_limits<double>::max();
  double FMinValue = kMax, FMaxValue = -kMax, FMinDate = kMax, FMaxDate = -kMax;
  bool FLongText = false;
  bool FUsed = false;
  bool FLastNew = false;  // the value element being read added a new value
  TXLSSharedItemsValueType FCurrType = TXLSSharedItemsValueType::xsivtBoolean;
  TXLSUniqueSharedItemsValues FValueList;
};

}  // namespace xls::xpgpivot
