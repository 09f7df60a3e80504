/*
 * Implements the shared-item value kinds, an owning list that searches by linear scan, and a
 * unique list that finds equal values through a hash index. A value exposes only its own kind's
 * accessors. The inherited ones throw, so every comparison checks the kind before it reads a
 * value. On the unique list, each Add goes through Insert. Insert skips NaNs, asks Position
 * whether an equal value is held, and only then appends the value and records its position in
 * FIndex under HashOf. FIndex holds positions into the owned vector, so the two must be cleared
 * together and appended in step.
 */
#include "xls/model/xlsshareditems.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "xls/base/xlshashseed.h"
#include "xls/model/formatsettings.h"
#include "xls/model/xlserrors.h"

namespace xls {

namespace {
// Target of every base getter and setter: a value answers only the accessors its own kind
// overrides, and any other call ends here.
[[noreturn]] void InvalidType() { throw XLSRWException("Invalid value type"); }

// Rotates a 32-bit value left by two bits; e.g. 0x80000001 becomes 0x00000006, since the top bit
// wraps round to bit 1.
uint32_t Rol2(uint32_t h) { return (h << 2) | (h >> 30); }

// The date in the short date form of the settings (d, dd, M, MM, yy, yyyy; other characters as
// written); the serial in general form when it is no date of years 1 to 9999.
std::u16string ShortDate(double serial) {
  const FormatSettings& fs = DefaultFormatSettings();
  TDateParts p;
  // A serial that DecodeDateSerial rejects is shown as a plain number in the settings' general
  // form instead of a date.
  if (!DecodeDateSerial(serial, p)) return FormatGeneral(serial, fs);
  std::u16string out;
  const std::u16string& f = fs.ShortDateFormat;
  // Appends v left-padded with zeros to width; e.g. 7 at width 2 gives "07", while 123 at width 2
  // stays "123".
  auto num = [&](int v, size_t width) {
    std::u16string d;
    for (char c : std::to_string(v)) d += char16_t(c);
    while (d.size() < width) d.insert(d.begin(), u'0');
    out += d;
  };
  // Walks the pattern in runs of one repeated character; with "dd.MM.yyyy" the runs are "dd", ".",
  // "MM", ".", "yyyy".
  for (size_t i = 0; i < f.size();) {
    const char16_t c = f[i];
    size_t n = 1;
    while (i + n < f.size() && f[i + n] == c) ++n;
    // Any run of two or more d gives a two-digit day, and a single d gives no padding. Month
    // letters are matched in either case, so "mm" also means month here.
    if (c == u'd' || c == u'D')
      num(p.Day, n >= 2 ? 2 : 1);
    else if (c == u'M' || c == u'm')
      num(p.Month, n >= 2 ? 2 : 1);
    else if (c == u'y' || c == u'Y')
      n <= 2 ? num(p.Year % 100, 2) : num(p.Year, 4);
    else
      out.append(n, c);
    i += n;
  }
  return out;
}
}  // namespace

// Folds each code unit into the rotated hash; e.g. "ab": 0 ^ 0x61 = 0x61, then Rol2 gives 0x184, ^
// 0x62 = 0x1E6.
uint32_t SharedItemsStringHash(std::u16string_view v) {
  uint32_t h = 0;
  for (char16_t c : v) h = Rol2(h) ^ c;
  return h;
}

uint32_t SharedItemsDoubleHash(double v) {
  uint8_t b[8];
  std::memcpy(b, &v, 8);
  // Reversing on big-endian hosts makes the bytes run least significant first on every platform,
  // so a double hashes alike everywhere.
  if constexpr (std::endian::native == std::endian::big) std::reverse(b, b + 8);
  uint32_t h = 0;
  for (uint8_t x : b) h = Rol2(h) ^ x;
  return h;
}

// ---- one value ------------------------------------------------------------------------------

bool TXLSSharedItemsValue::AsBoolean() const { InvalidType(); }
double TXLSSharedItemsValue::AsDate() const { InvalidType(); }
TXc12CellError TXLSSharedItemsValue::AsError() const { InvalidType(); }
double TXLSSharedItemsValue::AsNumeric() const { InvalidType(); }
const std::u16string& TXLSSharedItemsValue::AsString() const { InvalidType(); }
void TXLSSharedItemsValue::SetAsBoolean(bool) { InvalidType(); }
void TXLSSharedItemsValue::SetAsDate(double) { InvalidType(); }
void TXLSSharedItemsValue::SetAsError(TXc12CellError) { InvalidType(); }
void TXLSSharedItemsValue::SetAsNumeric(double) { InvalidType(); }
void TXLSSharedItemsValue::SetAsString(std::u16string_view) { InvalidType(); }

// Each Equal* checks the kind before reading the value, so a value of another kind answers false
// instead of throwing. Numeric 1 and date 1 are therefore unequal.
bool TXLSSharedItemsValue::EqualBoolean(bool v) const {
  return Type_() == TXLSSharedItemsValueType::xsivtBoolean && AsBoolean() == v;
}
bool TXLSSharedItemsValue::EqualError(TXc12CellError v) const {
  return Type_() == TXLSSharedItemsValueType::xsivtError && AsError() == v;
}
bool TXLSSharedItemsValue::EqualString(std::u16string_view v) const {
  return Type_() == TXLSSharedItemsValueType::xsivtString && AsString() == v;
}
bool TXLSSharedItemsValue::EqualNumeric(double v) const {
  return Type_() == TXLSSharedItemsValueType::xsivtNumeric && AsNumeric() == v;
}
bool TXLSSharedItemsValue::EqualDate(double v) const {
  return Type_() == TXLSSharedItemsValueType::xsivtDate && AsDate() == v;
}
// Switches on the other value's kind and asks this value's matching Equal*, which in turn checks
// this value's kind. The closing false covers an ordinal outside the enum.
bool TXLSSharedItemsValue::Equal(const TXLSSharedItemsValue& o) const {
  switch (o.Type_()) {
    case TXLSSharedItemsValueType::xsivtBoolean:
      return EqualBoolean(o.AsBoolean());
    case TXLSSharedItemsValueType::xsivtDate:
      return EqualDate(o.AsDate());
    case TXLSSharedItemsValueType::xsivtError:
      return EqualError(o.AsError());
    case TXLSSharedItemsValueType::xsivtBlank:
      return EqualBlank();
    case TXLSSharedItemsValueType::xsivtNumeric:
      return EqualNumeric(o.AsNumeric());
    case TXLSSharedItemsValueType::xsivtString:
      return EqualString(o.AsString());
  }
  return false;
}

std::unique_ptr<TXLSSharedItemsValue> TXLSSharedItemsValueBoolean::Clone() const {
  return std::make_unique<TXLSSharedItemsValueBoolean>(FValue);
}

uint32_t TXLSSharedItemsValueDate::GetHash() const { return SharedItemsDoubleHash(FValue); }
// The id text always uses '.' as the decimal mark, whatever the settings say, so it does not
// depend on locale. AsText follows the settings.
std::u16string TXLSSharedItemsValueDate::AsIdString() const { return FormatGeneral(FValue, u'.'); }
std::u16string TXLSSharedItemsValueDate::AsText() const { return ShortDate(FValue); }
std::unique_ptr<TXLSSharedItemsValue> TXLSSharedItemsValueDate::Clone() const {
  return std::make_unique<TXLSSharedItemsValueDate>(FValue);
}

std::u16string TXLSSharedItemsValueError::AsIdString() const {
  const auto i = static_cast<size_t>(FValue);
  // An ordinal of 9 or more falls back to the table's first name rather than reading past it.
  return i < 9 ? Xc12CellErrorNames[i] : Xc12CellErrorNames[0];
}
std::unique_ptr<TXLSSharedItemsValue> TXLSSharedItemsValueError::Clone() const {
  return std::make_unique<TXLSSharedItemsValueError>(FValue);
}

std::unique_ptr<TXLSSharedItemsValue> TXLSSharedItemsValueBlank::Clone() const {
  return std::make_unique<TXLSSharedItemsValueBlank>();
}

uint32_t TXLSSharedItemsValueNumeric::GetHash() const { return SharedItemsDoubleHash(FValue); }
std::u16string TXLSSharedItemsValueNumeric::AsIdString() const { return FormatGeneral(FValue, u'.'); }
std::u16string TXLSSharedItemsValueNumeric::AsText() const {
  const FormatSettings& fs = DefaultFormatSettings();
  // A finite whole number uses the settings' general form. Anything else gets two decimals with
  // '.' swapped for the settings' separator; e.g. 1.5 with ',' gives "1,50".
  if (std::isfinite(FValue) && FValue == std::trunc(FValue)) return FormatGeneral(FValue, fs);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", FValue);
  std::u16string s;
  for (const char* p = buf; *p; ++p) s += *p == '.' ? fs.DecimalSeparator : char16_t(*p);
  return s;
}
std::unique_ptr<TXLSSharedItemsValue> TXLSSharedItemsValueNumeric::Clone() const {
  return std::make_unique<TXLSSharedItemsValueNumeric>(FValue);
}

uint32_t TXLSSharedItemsValueString::GetHash() const { return SharedItemsStringHash(FValue); }
std::unique_ptr<TXLSSharedItemsValue> TXLSSharedItemsValueString::Clone() const {
  return std::make_unique<TXLSSharedItemsValueString>(FValue);
}

// ---- the list ---------------------------------------------------------------------------------

TXLSSharedItemsValue* TXLSSharedItemsValues::GetItems(int index) const {
  // Out-of-range indexes throw rather than reach the vector, and the message carries the index.
  if (index < 0 || index >= Count())
    throw XLSRWException("List index out of bounds (" + std::to_string(index) + ")");
  return FItems[index].get();
}

namespace {
template <class Pred>
bool AnyOf(const TXLSSharedItemsValues& l, Pred p) {
  for (int i = 0; i < l.Count(); ++i)
    if (p(*l.GetItems(i))) return true;
  return false;
}
}  // namespace

bool TXLSSharedItemsValues::FindBoolean(bool v) const {
  return AnyOf(*this, [&](const TXLSSharedItemsValue& x) { return x.EqualBoolean(v); });
}
bool TXLSSharedItemsValues::FindNumeric(double v) const {
  return AnyOf(*this, [&](const TXLSSharedItemsValue& x) { return x.EqualNumeric(v); });
}
bool TXLSSharedItemsValues::FindDate(double v) const {
  return AnyOf(*this, [&](const TXLSSharedItemsValue& x) { return x.EqualDate(v); });
}
bool TXLSSharedItemsValues::FindError(TXc12CellError v) const {
  return AnyOf(*this, [&](const TXLSSharedItemsValue& x) { return x.EqualError(v); });
}
bool TXLSSharedItemsValues::FindBlank() const {
  return AnyOf(*this, [&](const TXLSSharedItemsValue& x) { return x.EqualBlank(); });
}
bool TXLSSharedItemsValues::FindString(std::u16string_view v) const {
  return AnyOf(*this, [&](const TXLSSharedItemsValue& x) { return x.EqualString(v); });
}
bool TXLSSharedItemsValues::Find(const TXLSSharedItemsValue& v) const {
  return AnyOf(*this, [&](const TXLSSharedItemsValue& x) { return x.Equal(v); });
}

// The plain list never refuses a value: duplicates are appended, and every Add returns true.
bool TXLSSharedItemsValues::Add(std::unique_ptr<TXLSSharedItemsValue> v) {
  Append(std::move(v));
  return true;
}
bool TXLSSharedItemsValues::AddBoolean(bool v) {
  return Add(std::make_unique<TXLSSharedItemsValueBoolean>(v));
}
bool TXLSSharedItemsValues::AddDate(double v) { return Add(std::make_unique<TXLSSharedItemsValueDate>(v)); }
bool TXLSSharedItemsValues::AddError(TXc12CellError v) {
  return Add(std::make_unique<TXLSSharedItemsValueError>(v));
}
bool TXLSSharedItemsValues::AddBlank() { return Add(std::make_unique<TXLSSharedItemsValueBlank>()); }
bool TXLSSharedItemsValues::AddNumeric(double v) {
  return Add(std::make_unique<TXLSSharedItemsValueNumeric>(v));
}
bool TXLSSharedItemsValues::AddString(std::u16string_view v) {
  return Add(std::make_unique<TXLSSharedItemsValueString>(v));
}

// ---- the unique list --------------------------------------------------------------------------

// Equal values hash alike (-0 as 0); the kind is mixed into the seed, a number hashed by the four
// 16-bit parts of its bits, a text by its units.
uint64_t TXLSUniqueSharedItemsValues::HashOf(const TXLSSharedItemsValue& v, uint64_t seed) {
  // Mixing the kind into the seed spreads a number and a date with the same bits apart. They never
  // compare equal in any case.
  seed ^= (uint64_t(v.Type_()) + 1) * 0x9E3779B97F4A7C15ull;
  uint64_t bits;
  switch (v.Type_()) {
    case TXLSSharedItemsValueType::xsivtString: {
      const std::u16string& text = v.AsString();
      return SeededHashOfUnits(seed, text.data(), text.size());
    }
    case TXLSSharedItemsValueType::xsivtNumeric:
    case TXLSSharedItemsValueType::xsivtDate: {
      double d = v.Type_() == TXLSSharedItemsValueType::xsivtDate ? v.AsDate() : v.AsNumeric();
      // -0 == 0 holds, so this assignment replaces -0 with +0; the two then share one bit pattern
      // and one hash, matching Equal.
      if (d == 0) d = 0;  // -0 equals 0
      bits = std::bit_cast<uint64_t>(d);
      break;
    }
    default:
      // Booleans, errors and blanks hash by their small GetHash value (0/1, the ordinal, 0)
      // widened to 64 bits.
      bits = v.GetHash();
  }
  // The 64 bits go in as four 16-bit units, low part first, so numbers use the same seeded routine
  // as text.
  const uint16_t units[4] = {uint16_t(bits), uint16_t(bits >> 16), uint16_t(bits >> 32),
                             uint16_t(bits >> 48)};
  return SeededHashOfUnits(seed, units, 4);
}

TXLSUniqueSharedItemsValues::TXLSUniqueSharedItemsValues() = default;
TXLSUniqueSharedItemsValues::~TXLSUniqueSharedItemsValues() = default;

void TXLSUniqueSharedItemsValues::Clear() {
  // The index must be emptied with the list; otherwise it would keep positions that no longer
  // exist.
  FIndex.Clear();
  TXLSSharedItemsValues::Clear();
}

int32_t TXLSUniqueSharedItemsValues::Position(const TXLSSharedItemsValue& v) const {
  // Passes the probe's hash, an equality test on candidate positions, and a rehash callback that
  // the index uses should it draw a new seed and re-place every held position.
  return FIndex.Find(
      HashOf(v, FIndex.Seed()), [&](int32_t i) { return GetItems(i)->Equal(v); },
      [this](int32_t i) { return HashOf(*GetItems(i), FIndex.Seed()); });
}

bool TXLSUniqueSharedItemsValues::Has(const TXLSSharedItemsValue& probe) const {
  return Position(probe) >= 0;
}

namespace {

// A NaN equals nothing, so no probe ever finds it: it takes no slot. (NaNs of one bit pattern hash
// alike, and each would probe past every one placed before it: a field of a million NaNs took
// quadratic time.)
bool IsNaNValue(const TXLSSharedItemsValue& v) {
  switch (v.Type_()) {
    case TXLSSharedItemsValueType::xsivtNumeric:
      return std::isnan(v.AsNumeric());
    case TXLSSharedItemsValueType::xsivtDate:
      return std::isnan(v.AsDate());
    default:
      return false;
  }
}

}  // namespace

bool TXLSUniqueSharedItemsValues::Insert(std::unique_ptr<TXLSSharedItemsValue> v) {
  // A NaN is appended with no index entry; since it can never be found, each NaN added becomes a
  // new value and returns true.
  if (IsNaNValue(*v)) {
    v->SetUnused(false);
    Append(std::move(v));
    return true;
  }
  // An equal value is already held: nothing changes, and the unique_ptr frees v on return.
  if (Position(*v) >= 0) return false;
  v->SetUnused(false);
  Append(std::move(v));
  // The new value's position is the last one. Its hash is taken only after the append, because
  // hashOf reads the value through GetItems.
  const int32_t at = Count() - 1;
  const auto hashOf = [this](int32_t i) { return HashOf(*GetItems(i), FIndex.Seed()); };
  FIndex.Add(hashOf(at), at, hashOf);
  return true;
}

// Each typed Find builds a temporary value of that kind and looks it up through the same hash path
// as Insert.
bool TXLSUniqueSharedItemsValues::FindBoolean(bool v) const { return Has(TXLSSharedItemsValueBoolean(v)); }
bool TXLSUniqueSharedItemsValues::FindNumeric(double v) const { return Has(TXLSSharedItemsValueNumeric(v)); }
bool TXLSUniqueSharedItemsValues::FindDate(double v) const { return Has(TXLSSharedItemsValueDate(v)); }
bool TXLSUniqueSharedItemsValues::FindError(TXc12CellError v) const {
  return Has(TXLSSharedItemsValueError(v));
}
bool TXLSUniqueSharedItemsValues::FindBlank() const { return Has(TXLSSharedItemsValueBlank()); }
bool TXLSUniqueSharedItemsValues::FindString(std::u16string_view v) const {
  return Has(TXLSSharedItemsValueString(v));
}
bool TXLSUniqueSharedItemsValues::Find(const TXLSSharedItemsValue& v) const { return Has(v); }

bool TXLSUniqueSharedItemsValues::Add(std::unique_ptr<TXLSSharedItemsValue> v) {
  // The list keeps a value of its own; the object handed in is freed either way.
  return Insert(v->Clone());
}
// The typed Adds hand a fresh object straight to Insert, with no Clone as in Add.
bool TXLSUniqueSharedItemsValues::AddBoolean(bool v) {
  return Insert(std::make_unique<TXLSSharedItemsValueBoolean>(v));
}
bool TXLSUniqueSharedItemsValues::AddDate(double v) {
  return Insert(std::make_unique<TXLSSharedItemsValueDate>(v));
}
bool TXLSUniqueSharedItemsValues::AddError(TXc12CellError v) {
  return Insert(std::make_unique<TXLSSharedItemsValueError>(v));
}
bool TXLSUniqueSharedItemsValues::AddBlank() { return Insert(std::make_unique<TXLSSharedItemsValueBlank>()); }
bool TXLSUniqueSharedItemsValues::AddNumeric(double v) {
  return Insert(std::make_unique<TXLSSharedItemsValueNumeric>(v));
}
bool TXLSUniqueSharedItemsValues::AddString(std::u16string_view v) {
  return Insert(std::make_unique<TXLSSharedItemsValueString>(v));
}

}  // namespace xls
