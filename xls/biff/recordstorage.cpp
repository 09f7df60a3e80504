/*
 * Fills and keeps the raw records of the workbook globals and of each sheet. Each storage kind
 * starts from a constant table of (id, slot, default body) rows in output order. The reader hands
 * over file records through UpdateDefault and placeholders through UpdateInternal. For each one,
 * Place moves every pending default up to the matching row from FDefault into the main list FItems
 * and puts the file's record in that row's place. FSlotPtrs tracks each slot's current record, so
 * getters and setters reach it wherever it lives. Until some use forces MakeRecords, a fresh
 * storage holds only a count of placed rows and at most one file record, and SlotView reads
 * straight from the table.
 */
#include "xls/biff/recordstorage.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "xls/model/xlserrors.h"
#include "xls/model/xlsutils.h"

namespace xls::biff {

namespace {

// Formats an id as four upper-case hex digits for the exception texts below, e.g. 0x5C gives
// "005C".
std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%.4X", unsigned(v));
  return buf;
}

// Packs each word little-endian into as many bytes as its width, one after another. There must be
// one width per word, and the widths must not add up past N; bytes after the sum stay zero.
// Example: Words<4>({1, 46}, {2, 2}) yields {1, 0, 46, 0}.
template <size_t N>
constexpr std::array<uint8_t, N> Words(std::initializer_list<uint32_t> words,
                                       std::initializer_list<int> widths) {
  std::array<uint8_t, N> a{};
  size_t off = 0;
  auto w = widths.begin();
  for (uint32_t v : words) {
    const int width = *w++;
    for (int i = 0; i < width; ++i) a[off++] = uint8_t(v >> (8 * i));
  }
  return a;
}

constexpr auto BOFGlobals = Words<16>({0x0600, 0x0005, 6319, 1997, 0x80C9, 0x0106}, {2, 2, 2, 2, 4, 4});
constexpr auto BOFSheet = Words<16>({0x0600, 0x0010, 6319, 1997, 0x80C9, 0x0106}, {2, 2, 2, 2, 4, 4});
// The count word at bytes 0-1 is 0 and the flag at byte 2 is 1, so WRITEACCESS reads an empty
// name. Bytes 3-106 are spaces, and 107-110 hold the same stamp that SetWRITEACCESS writes.
constexpr std::array<uint8_t, 112> WriteAccessDefault = [] {
  std::array<uint8_t, 112> a{};
  a[2] = 1;
  for (size_t i = 3; i <= 106; ++i) a[i] = 0x20;
  a[107] = '6';
  a[108] = '0';
  a[109] = '4';
  a[110] = '7';
  return a;
}();
constexpr auto W0 = Words<2>({0}, {2});
constexpr auto W1 = Words<2>({1}, {2});
constexpr auto W8 = Words<2>({8}, {2});
constexpr auto W14 = Words<2>({14}, {2});
constexpr auto W100 = Words<2>({100}, {2});
constexpr auto CodepageDefault = Words<2>({1200}, {2});
constexpr auto Window1Default =
    Words<18>({100, 100, 10000, 7000, 0x0038, 0, 0, 1, 600}, {2, 2, 2, 2, 2, 2, 2, 2, 2});
constexpr auto CountryDefault = Words<4>({1, 46}, {2, 2});
constexpr auto RecalcIdDefault = Words<8>({0x01C1, 0, 0xFFFFFF}, {2, 2, 4});
constexpr auto DeltaDefault = [] {
  // IEEE double 0.001
  std::array<uint8_t, 8> a{};
  const uint64_t bits = 0x3F50624DD2F1A9FCull;
  for (int i = 0; i < 8; ++i) a[i] = uint8_t(bits >> (8 * i));
  return a;
}();
constexpr auto GutsDefault = Words<8>({0, 0, 0, 0}, {2, 2, 2, 2});
constexpr auto DefRowHeightDefault = Words<4>({0, 255}, {2, 2});
constexpr auto WsBoolDefault = Words<2>({0x04C1}, {2});
// Eight little-endian words fill bytes 0-15, then the same double is written at 16 and at 24,
// filling all 34 bytes.
constexpr auto SetupDefault = [] {
  std::array<uint8_t, 34> a{};
  const uint16_t w[8] = {0, 100, 1, 1, 1, 0x06B6, 600, 600};
  for (int i = 0; i < 8; ++i) {
    a[2 * i] = uint8_t(w[i]);
    a[2 * i + 1] = uint8_t(w[i] >> 8);
  }
  const uint64_t half = 0x3FE0000000000000ull;  // 0.5
  for (int i = 0; i < 8; ++i) {
    a[16 + i] = uint8_t(half >> (8 * i));
    a[24 + i] = uint8_t(half >> (8 * i));
  }
  return a;
}();
constexpr auto DimensionsDefault = std::array<uint8_t, 14>{};
constexpr auto Window2Default = Words<18>({0x04B6, 0, 0, 64, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2, 2, 4});

using G = TRecordStorageGlobals;
// Row order is the order the defaults are written, and the second field is the slot, so a row's
// position and its slot index differ. The rows with an empty body {} are the placeholders, TABID
// and EOF.
const TDefaultSlot GlobalsDefaults[] = {
    {0x0809, G::PBOF, BOFGlobals},
    {0x005C, G::PWRITEACCESS, WriteAccessDefault},
    {0x0042, G::PCODEPAGE, CodepageDefault},
    {0x0161, G::PDSF, W0},
    {0x013D, G::PTABID, {}},
    {0x009C, G::PFNGROUPCOUNT, W14},
    {0x0019, G::PWINDOWPROTECT, W0},
    {0x0012, G::PPROTECT, W0},
    {0x0013, G::PPASSWORD, W0},
    {0x01AF, G::PPROT4REV, W0},
    {0x003D, G::PWINDOW1, Window1Default},
    {0x0040, G::PBACKUP, W0},
    {0x008D, G::PHIDEOBJ, W0},
    {0x0022, G::P1904, W0},
    {0x000E, G::PPRECISION, W1},
    {0x01B7, G::PREFRESHALL, W0},
    {0x00DA, G::PBOOKBOOL, W0},
    {INTERNAL_FORMATS, G::P_INT_FORMATS, {}},
    {INTERNAL_BOUNDSHEETS, G::P_INT_BOUNDSHEETS, {}},
    {0x008C, G::PCOUNTRY, CountryDefault},
    {0x01C1, G::PRECALCID, RecalcIdDefault},
    {INTERNAL_NAMES, G::P_INT_NAMES, {}},
    {INTERNAL_MSODRWGRP, G::P_INT_MSODRWGRP, {}},
    {INTERNAL_SST, G::P_INT_SST, {}},
    {0x000A, G::PEOF, {}},
};

using S = TRecordStorageSheet;
// The BOF row's id 0x0809 is the id under which any sheet BOF is stored and looked up (see
// StoredId and SlotOf).
const TDefaultSlot SheetDefaults[] = {
    {0x0809, S::PBOF, BOFSheet},
    {0x000D, S::PCALCMODE, W1},
    {0x000C, S::PCALCCOUNT, W100},
    {0x000F, S::PREFMODE, W1},
    {0x0011, S::PITERATION, W0},
    {0x0010, S::PDELTA, DeltaDefault},
    {0x005F, S::PSAVERECALC, W1},
    {0x002B, S::PPRINTGRIDLINES, W0},
    {0x002A, S::PPRINTHEADERS, W0},
    {0x0082, S::PGRIDSET, W1},
    {0x0080, S::PGUTS, GutsDefault},
    {0x0225, S::PDEFAULTROWHEIGHT, DefRowHeightDefault},
    {0x0081, S::PWSBOOL, WsBoolDefault},
    {INTERNAL_PAGEBREAKES, S::P_INT_PAGEBREAKES, {}},
    {INTERNAL_HEADER, S::P_INT_HEADER, {}},
    {INTERNAL_MARGINS, S::P_INT_MARGINS, {}},
    {0x0083, S::PHCENTER, W0},
    {0x0084, S::PVCENTER, W0},
    {0x00A1, S::PSETUP, SetupDefault},
    {0x0012, S::PPROTECT, W0},
    {0x0055, S::PDEFCOLWIDTH, W8},
    {0x0200, S::PDIMENSIONS, DimensionsDefault},
    {INTERNAL_COLINFO, S::P_INT_COLINFO, {}},
    {INTERNAL_CELLDATA, S::P_INT_CELLDATA, {}},
    {0x023E, S::PWINDOW2, Window2Default},
    {INTERNAL_SUFFIXDATA, S::P_INT_SUFFIXDATA, {}},
    {0x000A, S::PEOF, {}},
};

// Cuts or zero-pads `body` to `length`: a 3-byte body with length 5 gives the 3 bytes and two
// zeros. Length keeps only the low 16 bits.
std::unique_ptr<TRecordData> MakeRecord(uint16_t id, std::span<const uint8_t> body, size_t length) {
  auto r = std::make_unique<TRecordData>();
  r->RecId = id;
  r->Length = uint16_t(length);
  r->Data.assign(body.data(), body.data() + std::min(length, body.size()));
  r->Data.resize(length, 0);
  return r;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TRecordBytes::assign(const uint8_t* first, const uint8_t* last) {
  // A body that fits the current capacity is moved in with memmove, so [first, last) may lie
  // inside this body. Capacity is never reduced, so a heap block stays in use.
  const size_t n = size_t(last - first);
  if (n <= FCapacity) {
    if (n) std::memmove(data(), first, n);
    FSize = uint32_t(n);
    return;
  }
  // The new block is filled before Free, so a source inside the old block is still readable.
  auto* block = new uint8_t[n];
  std::memcpy(block, first, n);
  Free();
  FHeap = block;
  FSize = FCapacity = uint32_t(n);
}

void TRecordBytes::resize(size_t n, uint8_t fill) {
  if (n > FCapacity) {
    // Growth is at least half again the current capacity: capacity 24 and n 30 give 36.
    const size_t capacity = std::max<size_t>(n, size_t(FCapacity) * 3 / 2);
    auto* block = new uint8_t[capacity];
    std::memcpy(block, data(), FSize);
    const uint32_t kept = FSize;
    Free();
    FHeap = block;
    FSize = kept;
    FCapacity = uint32_t(capacity);
  }
  // Only the new tail is filled; cutting just lowers FSize.
  if (n > FSize) std::memset(data() + FSize, fill, n - FSize);
  FSize = uint32_t(n);
}

// ---------------------------------------------------------------------------------------------
TRecordData* TBaseRecordStorage::AddRec(uint32_t header, std::span<const uint8_t> body) {
  // Made runs first, so an unmade storage lays out its defaults before the appended record.
  Made();
  const TBIFFHeader h = TBIFFHeader::FromDWord(header);
  FItems.push_back(MakeRecord(h.RecID, body, h.Length));
  return FItems.back().get();
}

void TBaseRecordStorage::Append(std::unique_ptr<TRecordData> rec) {
  Made();
  FItems.push_back(std::move(rec));
}

void TBaseRecordStorage::Clear() { FItems.clear(); }

int TBaseRecordStorage::FindRecord(uint16_t recId) const {
  Made();
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i] && FItems[i]->RecId == recId) return int(i);
  return -1;
}

TRecordData* TBaseRecordStorage::Items(size_t index) const {
  Made();
  if (index >= FItems.size()) ListIndexError(index);
  return FItems[index].get();
}

std::unique_ptr<TRecordData> TBaseRecordStorage::SetItems(size_t index, std::unique_ptr<TRecordData> rec) {
  Made();
  if (index >= FItems.size()) ListIndexError(index);
  // The swap leaves the old record in `rec`, which is handed back; passing nullptr empties the
  // entry.
  std::swap(FItems[index], rec);
  return rec;
}

void TBaseRecordStorage::WriteRec(size_t index, TXLSStream& stream) const {
  const TRecordData* r = Items(index);
  // An empty entry writes nothing, not even a header.
  if (!r) return;
  stream.WriteHeader(r->RecId, r->Length);
  stream.Write(r->Data.data(), r->Data.size());
}

void TBaseRecordStorage::WriteAllRecs(TXLSStream& stream) const {
  Made();
  for (size_t i = 0; i < FItems.size(); ++i) WriteRec(i, stream);
}

int64_t TBaseRecordStorage::Size() const {
  Made();
  int64_t n = 0;
  for (const auto& r : FItems)
    if (r) n += int64_t(r->Length) + 4;
  return n;
}

TRecordData* TBaseRecordStorage::UpdateRec(size_t index, std::span<const uint8_t> data) {
  TRecordData* r = Items(index);
  if (!r) return nullptr;
  // Length is 16-bit, so 70000 bytes in keeps 65535 of them.
  const size_t len = std::min<size_t>(data.size(), 0xFFFF);
  r->Length = uint16_t(len);
  r->Data.assign(data.data(), data.data() + len);
  return r;
}

void TBaseRecordStorage::Assign(TBaseRecordStorage& records) const {
  Made();
  // Copies are deep and skip empty entries. The target is not cleared, so the copies go after its
  // records.
  for (const auto& r : FItems)
    if (r) records.FItems.push_back(std::make_unique<TRecordData>(*r));
}

// ---------------------------------------------------------------------------------------------
TRecordStorageDefault::TRecordStorageDefault(std::span<const TDefaultSlot> defaults, size_t slotCount)
    : FSlots(defaults), FSlotCount(slotCount) {}

// Leaves the storage made but with every slot null, so Slot returns nullptr and setters do nothing
// until SetDefaultData.
void TRecordStorageDefault::Clear() {
  FUnmade = false;
  TBaseRecordStorage::Clear();
  FDefault.Clear();
  FSlotPtrs.assign(FSlotCount, nullptr);
  FPlaced.assign(FSlotCount, false);
}

void TRecordStorageDefault::SetDefaultData() {
  TBaseRecordStorage::Clear();
  FDefault.Clear();
  // The defaults are made when needed (MakeRecords); until then the slots read from the table,
  // and the slot tables are not made (a storage of each of tens of thousands of empty sheets).
  std::vector<TRecordData*>().swap(FSlotPtrs);
  std::vector<bool>().swap(FPlaced);
  FUnmadePlaced = 0;
  FUnmadeOwnAt = -1;
  FUnmadeOwn = TRecordData();
  FUnmade = true;
}

// Rebuilds the state the placements so far would have made. The first FUnmadePlaced rows go to
// FItems, each leaving an empty entry in FDefault; the rest stay pending in FDefault. As a result,
// FDefault entry i always matches table row i. The file record held while unmade replaces its
// row's default.
void TRecordStorageDefault::MakeRecords() {
  FUnmade = false;
  FSlotPtrs.assign(FSlotCount, nullptr);
  FPlaced.assign(FSlotCount, false);
  FItems.reserve(FUnmadePlaced);
  for (size_t i = 0; i < FSlots.size(); ++i) {
    const TDefaultSlot& d = FSlots[i];
    std::unique_ptr<TRecordData> rec;
    if (ptrdiff_t(i) == FUnmadeOwnAt)
      rec = std::make_unique<TRecordData>(std::move(FUnmadeOwn));
    else
      rec = MakeRecord(d.RecId, d.Body, d.Body.size());
    // Placed and pending records both get a slot pointer, so a getter reaches a pending default
    // inside FDefault.
    FSlotPtrs[d.Slot] = rec.get();
    if (i < FUnmadePlaced) {
      FPlaced[d.Slot] = true;
      FItems.push_back(std::move(rec));
      FDefault.Append(nullptr);
    } else {
      FDefault.Append(std::move(rec));
    }
  }
  FUnmadeOwn = TRecordData();
  FUnmadeOwnAt = -1;
}

TRecordView TRecordStorageDefault::SlotView(size_t i) const {
  if (FUnmade) {
    // Finds the row owning slot i by linear search; a slot with no row reads as an empty view.
    for (size_t k = 0; k < FSlots.size(); ++k)
      if (FSlots[k].Slot == i)
        return ptrdiff_t(k) == FUnmadeOwnAt ? FUnmadeOwn.View()
                                            : TRecordView(FSlots[k].Body.data(), FSlots[k].Body.size());
    return TRecordView();
  }
  const TRecordData* r = Slot(i);
  return r ? r->View() : TRecordView();
}

int TRecordStorageDefault::SlotOf(uint16_t recId) const {
  for (const TDefaultSlot& d : FSlots)
    if (d.RecId == recId) return int(d.Slot);
  return -1;
}

void TRecordStorageDefault::MoveDefault(const TRecordData* rec, TRecordData* newRec) {
  Made();
  if (!rec) return;
  // SlotOf is virtual, so a sheet maps any BOF id to its one slot here.
  const int slot = SlotOf(rec->RecId);
  if (slot >= 0) FSlotPtrs[size_t(slot)] = newRec;
}

bool TRecordStorageDefault::PlaceUnmade(size_t pending, uint16_t id, std::span<const uint8_t> data,
                                        size_t length) {
  const std::span<const uint8_t> body = FSlots[pending].Body;
  const std::span<const uint8_t> given = data.first(std::min(length, data.size()));
  // The record the file gives is its default when its body, cut or padded with zeros to its
  // length, is the default body.
  const bool isDefault =
      length == body.size() && std::equal(given.begin(), given.end(), body.begin()) &&
      std::all_of(body.begin() + ptrdiff_t(given.size()), body.end(), [](uint8_t b) { return b == 0; });
  if (!isDefault) {
    // Only one differing record can be held while unmade. A second one returns false, so the
    // caller makes the records.
    if (FUnmadeOwnAt >= 0) return false;
    FUnmadeOwnAt = ptrdiff_t(pending);
    FUnmadeOwn.RecId = id;
    FUnmadeOwn.Length = uint16_t(length);
    FUnmadeOwn.Data.assign(given.data(), given.data() + given.size());
    FUnmadeOwn.Data.resize(length, 0);
  }
  // Rows before `pending` now count as placed, the skipped ones with their defaults, as the made
  // path would move them.
  FUnmadePlaced = pending + 1;
  return true;
}

void TRecordStorageDefault::Place(uint16_t id, std::span<const uint8_t> data, size_t length, bool hasData) {
  if (FUnmade) {
    // The pending defaults are those from FUnmadePlaced on.
    const int slot = SlotOf(id);
    bool placed = false;
    // If the slot's row is already in the placed range, placing it again needs the made records
    // for the length check and overwrite.
    for (size_t i = 0; i < FUnmadePlaced; ++i) placed = placed || int(FSlots[i].Slot) == slot;
    if (!placed) {
      size_t pending = FUnmadePlaced;
      while (pending < FSlots.size() && FSlots[pending].RecId != id) ++pending;
      if (pending == FSlots.size())
        throw XLSRWException("Excpected default record " + Hex4(id) + " not found.");
      if (PlaceUnmade(pending, id, data, length)) return;
    }
    // This is reached when the slot was already placed, or when a second differing record arrived.
    // The code below then works on the made records.
    MakeRecords();
  }
  // The slot is found through its own pointer: a loose record of the same id (an embedded
  // chart's BOF or EOF kept raw, a settings record stored loose) is never taken for it.
  const int slot = SlotOf(id);
  // FPlaced decides, not the pointer alone, since a pending slot also points, into FDefault.
  TRecordData* placed = slot >= 0 && FPlaced[size_t(slot)] ? FSlotPtrs[size_t(slot)] : nullptr;
  if (placed) {
    if (placed->Length != length) throw XLSRWException("Size missmatch on default record " + Hex4(id));
    if (hasData) {
      // Zeroing first leaves zeros after a shorter data span. When hasData is false, the body is
      // left unchanged.
      std::fill(placed->Data.begin(), placed->Data.end(), uint8_t(0));
      if (!data.empty() && length)
        std::memcpy(placed->Data.data(), data.data(), std::min(length, data.size()));
    }
    return;
  }
  int pending = -1;
  // Looks for the first pending entry with the id; entries already moved are null and never match.
  for (size_t i = 0; i < FDefault.Count(); ++i) {
    const TRecordData* d = FDefault.Items(i);
    if (d && d->RecId == id) {
      pending = int(i);
      break;
    }
  }
  if (pending < 0) throw XLSRWException("Excpected default record " + Hex4(id) + " not found.");
  // Moves every pending entry, up to and including the match, in table order. Example: in a sheet
  // with only BOF placed, placing CALCCOUNT (row 2) first moves CALCMODE (row 1) as its default.
  for (size_t i = 0; i <= size_t(pending); ++i) {
    std::unique_ptr<TRecordData> rec = FDefault.SetItems(i, nullptr);
    if (!rec) continue;
    if (i == size_t(pending)) {
      std::unique_ptr<TRecordData> given = MakeRecord(id, data, length);
      // The slot is repointed before the default is dropped at the reassignment, so FSlotPtrs
      // never holds a freed record.
      MoveDefault(rec.get(), given.get());
      rec = std::move(given);
    }
    // A pending default before it moves into the list as it is: its slot keeps pointing at it.
    FPlaced[FSlots[i].Slot] = true;
    FItems.push_back(std::move(rec));
  }
}

void TRecordStorageDefault::UpdateDefault(uint32_t header, std::span<const uint8_t> data) {
  const TBIFFHeader h = TBIFFHeader::FromDWord(header);
  // Ids with no slot in this kind are ignored. StoredId then gives the id the table lists, so a
  // sheet's 0x0009 BOF is placed as 0x0809.
  if (SlotOf(h.RecID) < 0) return;
  Place(StoredId(h.RecID), data, h.Length, true);
}

void TRecordStorageDefault::UpdateInternal(uint16_t id) {
  // Only placeholder ids (high bit set) that have a slot in this kind are placed. They get an
  // empty body, and no data is copied.
  if ((id & 0x8000) == 0 || SlotOf(id) < 0) return;
  Place(id, {}, 0, false);
}

void TRecordStorageDefault::SetSlotWord(size_t slot, uint16_t v, size_t off) {
  // Calling Slot makes the records, so any setter ends the unmade state. A word past the body is
  // skipped, e.g. off 2 on a 2-byte body.
  TRecordData* r = Slot(slot);
  if (!r || off + 2 > r->Data.size()) return;
  r->Data[off] = uint8_t(v);
  r->Data[off + 1] = uint8_t(v >> 8);
}

// ---------------------------------------------------------------------------------------------
TRecordStorageGlobals::TRecordStorageGlobals() : TRecordStorageDefault(GlobalsDefaults, SLOT_COUNT) {
  // Starts unmade: no record is built until a use needs one.
  SetDefaultData();
}

int TRecordStorageGlobals::SlotOf(uint16_t recId) const { return TRecordStorageDefault::SlotOf(recId); }

std::u16string TRecordStorageGlobals::WRITEACCESS() const {
  const TRecordView v = SlotView(PWRITEACCESS);
  // The count is capped at 109. A zero count, or a flag other than 0 or 1, gives an empty string.
  size_t count = std::min<size_t>(v.U16(0), 109);
  std::u16string s;
  if (count == 0) return s;
  const uint8_t flag = v.U8(2);
  if (flag == 0) {
    count = v.Bound(count, 3, 1);
    for (size_t i = 0; i < count; ++i) s.push_back(char16_t(v.U8(3 + i)));
  } else if (flag == 1) {
    count = v.Bound(count, 3, 2);
    for (size_t i = 0; i < count; ++i) s.push_back(char16_t(v.U16(3 + 2 * i)));
  }
  // Spaces are cut from both ends, so the default's space padding reads as empty.
  const size_t a = s.find_first_not_of(u' ');
  if (a == std::u16string::npos) return {};
  const size_t b = s.find_last_not_of(u' ');
  return s.substr(a, b - a + 1);
}

void TRecordStorageGlobals::SetWRITEACCESS(std::u16string_view name) {
  TRecordData* r = Slot(PWRITEACCESS);
  // A body shorter than 112 bytes is left unchanged.
  if (!r || r->Data.size() < 112) return;
  std::fill(r->Data.begin(), r->Data.begin() + 112, uint8_t(0x20));
  // Example: "Ann" sets byte 0 to 3 and byte 2 to 1, and puts UTF-16 units at 3-8, with spaces
  // through 106.
  const size_t n = std::min<size_t>(name.size(), 52);
  for (size_t i = 0; i < n; ++i) {
    r->Data[3 + 2 * i] = uint8_t(name[i]);
    r->Data[4 + 2 * i] = uint8_t(name[i] >> 8);
  }
  r->Data[0] = uint8_t(n);
  r->Data[1] = 0;
  r->Data[2] = 1;
  r->Data[107] = '6';
  r->Data[108] = '0';
  r->Data[109] = '4';
  r->Data[110] = '7';
  r->Data[111] = 0;
}

// ---------------------------------------------------------------------------------------------
TRecordStorageSheet::TRecordStorageSheet() : TRecordStorageDefault(SheetDefaults, SLOT_COUNT) {
  SetDefaultData();
}

int TRecordStorageSheet::SlotOf(uint16_t recId) const {
  // Every BOF id (0x0009, 0x0209, 0x0409, 0x0809) takes the one BOF slot.
  if ((recId & 0xFF) == 0x09) return PBOF;
  return TRecordStorageDefault::SlotOf(recId);
}

void TRecordStorageSheet::SetDELTA(double v) {
  // Copies the double's 8 bytes in the machine's byte order. A body under 8 bytes is left
  // unchanged.
  TRecordData* r = Slot(PDELTA);
  if (!r || r->Data.size() < 8) return;
  std::memcpy(r->Data.data(), &v, 8);
}

}  // namespace xls::biff
