#include "xls/model/xlssst.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include "xls/base/xlshashindex.h"
#include "xls/base/xlshashseed.h"
#include "xls/model/xlscompacttext.h"
#include "xls/model/xlserrors.h"

namespace xls {

namespace {

// The first size of the hash (32 KB): a workbook with a few texts fills no more.
constexpr size_t kFirstPlaces = size_t{1} << 12;

// The table grows when a word more would fill more than three-quarters of its places.
constexpr bool Crowded(size_t words, size_t places) { return words * 4 > places * 3; }

constexpr uint64_t Word(int32_t slot, uint32_t key) { return uint64_t(key) << 32 | (uint32_t(slot) + 1); }
constexpr int32_t SlotOf(uint64_t word) { return int32_t(uint32_t(word) - 1); }
constexpr uint32_t KeyOf(uint64_t word) { return uint32_t(word >> 32); }

// A walk of more places than this from a key's place means the keys crowd despite the seed: the
// table is hashed again with a new seed (the bound and the rule of every seeded table,
// xls/base/xlshashindex.h).
constexpr size_t kLongWalk = TXLSSeedGuard::kLongWalk;

// The key of `n` code units (bytes of an 8-bit entry or UTF-16 units, the same units giving the
// same key) under the table's seed.
template <typename Unit>
uint32_t KeyOfUnits(uint64_t seed, const Unit* p, size_t n) {
  const uint64_t h = SeededHashOfUnits(seed, p, n);
  return uint32_t(h ^ (h >> 32));
}

// The key of an entry's text, taken from its stored units.
uint32_t KeyOfEntry(uint64_t seed, const TXLSString& e) {
  const uint8_t* text = TXc12DataSST::TextBytes(e);
  return (e.Options & 1) ? KeyOfUnits(seed, reinterpret_cast<const char16_t*>(text), e.Len)
                         : KeyOfUnits(seed, text, e.Len);
}

// A rich entry's run count lies at the first multiple of 8 after its text, its runs after it.
constexpr size_t kRunCountSize = 8;
static_assert(alignof(TXc12FontRun) <= kRunCountSize);

size_t RunCountOffset(size_t len, bool wide) {
  const size_t text = sizeof(TXLSString) + len * (wide ? 2 : 1);
  return (text + kRunCountSize - 1) / kRunCountSize * kRunCountSize;
}

size_t RunCountOffset(const TXLSString& s) { return RunCountOffset(s.Len, s.Options & 1); }

bool IsHex(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A literal _xHHHH_ in a text bound for a package gets _x005F in front, so that a reader turns it
// back into the literal instead of the character HHHH.
std::u16string EscapeForPackage(std::u16string_view text) {
  std::u16string s(text);
  size_t p = 0;  // 0-based
  while (s.size() >= 7 && p + 6 < s.size()) {
    if (s[p] == u'_' && s[p + 1] == u'x' && s[p + 6] == u'_' && IsHex(s[p + 2]) && IsHex(s[p + 3]) &&
        IsHex(s[p + 4]) && IsHex(s[p + 5])) {
      s.insert(p, u"_x005F");
      p += 13;
    } else {
      ++p;
    }
  }
  return s;
}

}  // namespace

std::u16string DecodePackageEscapes(std::u16string_view text) {
  std::u16string s;
  s.reserve(text.size());
  for (size_t p = 0; p < text.size();) {
    if (text[p] == u'_' && p + 6 < text.size() && text[p + 1] == u'x' && text[p + 6] == u'_' &&
        IsHex(text[p + 2]) && IsHex(text[p + 3]) && IsHex(text[p + 4]) && IsHex(text[p + 5])) {
      char16_t c = 0;
      for (size_t i = p + 2; i < p + 6; ++i) {
        const char16_t h = text[i];
        c = char16_t(c * 16 + (h <= u'9' ? h - u'0' : (h | 0x20) - u'a' + 10));
      }
      s += c;
      p += 7;
    } else {
      s += text[p++];
    }
  }
  return s;
}

bool MayHoldPackageEscape(const TXLSString& s) {
  const uint8_t* text = TXc12DataSST::TextBytes(s);
  if (!(s.Options & 1)) {
    for (const uint8_t *p = text, *end = text + s.Len;
         (p = static_cast<const uint8_t*>(std::memchr(p, '_', size_t(end - p))));) {
      if (++p < end && *p == 'x') return true;
    }
    return false;
  }
  char16_t prev = 0;
  for (size_t i = 0; i < s.Len; ++i) {
    char16_t u;
    std::memcpy(&u, text + 2 * i, 2);
    if (prev == u'_' && u == u'x') return true;
    prev = u;
  }
  return false;
}

namespace {

// The stored units of an entry, one at a time: bytes of an 8-bit entry, UTF-16 units (not aligned)
// of a 16-bit one.
template <bool Wide>
char16_t UnitAt(const uint8_t* text, size_t i) {
  if constexpr (Wide) {
    char16_t u;
    std::memcpy(&u, text + 2 * i, 2);
    return u;
  } else {
    return char16_t(text[i]);
  }
}

template <bool Wide>
void ShownParts(const uint8_t* text, size_t len, bool escapes,
                const std::function<void(std::u16string_view)>& take) {
  std::u16string part;
  part.reserve(std::min(len, kShownPart) + 1);  // a part is never longer than the stored text
  if (!escapes) {
    // The stored units as they are, a part at a time.
    for (size_t p = 0; p < len;) {
      size_t n = std::min(kShownPart, len - p);
      part.resize(n);
      for (size_t i = 0; i < n; ++i) part[i] = UnitAt<Wide>(text, p + i);
      if (p + n < len && part[n - 1] >= 0xD800 && part[n - 1] <= 0xDBFF) --n;  // a high surrogate waits
      take(std::u16string_view(part).substr(0, n));
      p += n;
    }
    return;
  }
  const auto hex = [&](size_t i) { return IsHex(UnitAt<Wide>(text, i)); };
  for (size_t p = 0; p < len;) {
    const char16_t u = UnitAt<Wide>(text, p);
    // As DecodePackageEscapes reads them, left to right.
    if (escapes && u == u'_' && p + 6 < len && UnitAt<Wide>(text, p + 1) == u'x' &&
        UnitAt<Wide>(text, p + 6) == u'_' && hex(p + 2) && hex(p + 3) && hex(p + 4) && hex(p + 5)) {
      char16_t c = 0;
      for (size_t i = p + 2; i < p + 6; ++i) {
        const char16_t h = UnitAt<Wide>(text, i);
        c = char16_t(c * 16 + (h <= u'9' ? h - u'0' : (h | 0x20) - u'a' + 10));
      }
      part += c;
      p += 7;
    } else {
      part += u;
      ++p;
    }
    if (part.size() < kShownPart) continue;
    // A high surrogate waits for the unit after it.
    const char16_t last = part.back();
    if (last >= 0xD800 && last <= 0xDBFF) {
      take(std::u16string_view(part).substr(0, part.size() - 1));
      part.assign(1, last);
    } else {
      take(part);
      part.clear();
    }
  }
  if (!part.empty()) take(part);
}

}  // namespace

void ForEachShownPart(const TXLSString& s, bool packageEscapes,
                      const std::function<void(std::u16string_view)>& take) {
  const bool escapes = packageEscapes && MayHoldPackageEscape(s);
  if (s.Options & 1)
    ShownParts<true>(TXc12DataSST::TextBytes(s), s.Len, escapes, take);
  else
    ShownParts<false>(TXc12DataSST::TextBytes(s), s.Len, escapes, take);
}

void TXc12DataSST::TEntryDeleter::operator()(TXLSString* s) const {
  // Entries carved from the table's blocks go with the blocks.
  if (s->HeldAlone) ::operator delete(static_cast<void*>(s));
}

// The hash heads are made at the first hashed entry: a legacy load of a shared-strings list adds
// its entries unhashed, and fresh memory filled for nothing costs its page faults at every
// workbook's start.
TXc12DataSST::TXc12DataSST(TXLSStyleUseCounter* styles) : FStyles(styles) {}

TXc12DataSST::~TXc12DataSST() { Clear(); }

uint32_t TXc12DataSST::KeyHash(std::u16string_view key) const {
  return KeyOfUnits(FGuard.Seed(), key.data(), key.size());
}

bool TXc12DataSST::Wide(std::u16string_view text) const { return !FCompress || !AllUnitsNarrow(text); }

TXc12DataSST::TEntry TXc12DataSST::NewEntry(size_t len, bool wide, bool rich, size_t runCount, bool alone) {
  if (len > TXLSString::kMaxLen) throw XLSRWException("String too long");
  TXLSString head;
  head.Len = uint32_t(len);
  head.Options = (wide ? 1 : 0) | (rich ? 8 : 0);
  head.HeldAlone = alone;
  const size_t total = rich ? RunCountOffset(len, wide) + kRunCountSize + runCount * sizeof(TXc12FontRun)
                            : sizeof(TXLSString) + len * (wide ? 2 : 1);
  void* mem;
  if (alone) {
    mem = ::operator new(total);
  } else {
    // Blocks are pages taken in one batch, each four times the last up to 4 MB: a large table
    // costs a few system calls, and soon lies on huge pages, instead of a fault on every page.
    // Aligned for the header (and a rich entry's runs), no more: a short text's entry takes no
    // more than its header, its text and up to 3 bytes.
    constexpr size_t kAlign = alignof(TXLSString), kFirstBlock = size_t{1} << 16,
                     kLargestBlock = size_t{1} << 22;
    const size_t size = (total + kAlign - 1) / kAlign * kAlign;
    size_t pad = rich ? size_t(-reinterpret_cast<uintptr_t>(FBlockNext)) & (kRunCountSize - 1) : 0;
    if (pad + size > FBlockLeft) {
      const size_t grown = FBlocks.empty() ? kFirstBlock : std::min(kLargestBlock, 4 * FBlocks.back().size());
      FBlocks.emplace_back(std::max(grown, size),
                           kws::PageBuffer::Unzeroed{});  // every entry is written whole
      FBlockNext = FBlocks.back().data();
      FBlockLeft = FBlocks.back().size();
      pad = 0;  // a block starts on a page
    }
    mem = FBlockNext + pad;
    FBlockNext += pad + size;
    FBlockLeft -= pad + size;
  }
  TEntry e(new (mem) TXLSString(head));
  if (rich) {
    const uint64_t count = runCount;
    std::memcpy(static_cast<uint8_t*>(mem) + RunCountOffset(len, wide), &count, kRunCountSize);
  }
  return e;
}

TXc12DataSST::TEntry TXc12DataSST::MakeEntry(std::u16string_view text, bool wide,
                                             const std::vector<TXc12FontRun>* runs, bool alone) {
  TEntry e =
      NewEntry(text.size(), wide, runs != nullptr, runs ? runs->size() : 0, alone);  // rich even with no run
  uint8_t* p = reinterpret_cast<uint8_t*>(e.get() + 1);
  if (wide)
    std::memcpy(p, text.data(), text.size() * 2);
  else
    NarrowUnits(text, p);
  if (runs && !runs->empty())
    std::memcpy(reinterpret_cast<uint8_t*>(e.get()) + RunCountOffset(*e) + kRunCountSize, runs->data(),
                runs->size() * sizeof(TXc12FontRun));
  return e;
}

std::u16string TXc12DataSST::GetText(const TXLSString& s) {
  const uint8_t* p = TextBytes(s);
  if (s.Options & 1) {
    std::u16string t(s.Len, u'\0');
    std::memcpy(t.data(), p, size_t(s.Len) * 2);
    return t;
  }
  std::u16string t;
  WidenUnits(p, s.Len, t);  // Latin-1: the byte is the code unit
  return t;
}

const TXc12FontRun* TXc12DataSST::GetFontRuns(const TXLSString& s) {
  if (!IsFormattedString(s)) return nullptr;
  return reinterpret_cast<const TXc12FontRun*>(reinterpret_cast<const uint8_t*>(&s) + RunCountOffset(s) +
                                               kRunCountSize);
}

size_t TXc12DataSST::GetFontRunsCount(const TXLSString& s) {
  if (!IsFormattedString(s)) return 0;
  uint64_t count;
  std::memcpy(&count, reinterpret_cast<const uint8_t*>(&s) + RunCountOffset(s), kRunCountSize);
  return size_t(count);
}

namespace {

// Whether two entries hold the same code units (an 8-bit entry's bytes each one unit).
bool SameUnits(const TXLSString& a, const TXLSString& b) {
  if (a.Len != b.Len) return false;
  const bool wideA = a.Options & 1, wideB = b.Options & 1;
  if (wideA == wideB)
    return std::memcmp(TXc12DataSST::TextBytes(a), TXc12DataSST::TextBytes(b), a.Len * (wideA ? 2 : 1)) == 0;
  const uint8_t* narrow = TXc12DataSST::TextBytes(wideA ? b : a);
  const uint8_t* wide = TXc12DataSST::TextBytes(wideA ? a : b);
  for (size_t i = 0; i < a.Len; ++i) {
    char16_t u;
    std::memcpy(&u, wide + 2 * i, 2);
    if (u != narrow[i]) return false;
  }
  return true;
}

}  // namespace

bool TXc12DataSST::EntryEquals(const TXLSString& s, std::u16string_view text) const {
  if (s.Len != text.size()) return false;
  const uint8_t* p = TextBytes(s);
  if (s.Options & 1) return std::memcmp(p, text.data(), text.size() * 2) == 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (p[i] != text[i]) return false;
  return true;
}

void TXc12DataSST::HashGrow(size_t places) {
  kws::PageBuffer old = std::move(FHashTable);
  const size_t oldPlaces = FHashPlaces;
  // The places are counted here, not by the buffer's size: a buffer may hold more bytes than asked
  // for (huge pages, a kept buffer), and the places must be a power of two.
  FHashTable = kws::PageBuffer(places * sizeof(uint64_t));  // zeros: every place empty
  FHashPlaces = places;
  if (oldPlaces == 0) return;
  const uint64_t* from = reinterpret_cast<const uint64_t*>(old.data());
  const size_t oldMask = oldPlaces - 1;
  uint64_t* to = HashWords();
  const size_t mask = HashMask();
  // The old words are taken from an empty place on, so that each run of words is taken in the
  // order of its lookups and words of one key keep their order.
  size_t start = 0;
  while (from[start] != 0) ++start;  // never full: it grows before that
  for (size_t k = 1; k <= oldMask + 1; ++k) {
    const uint64_t w = from[(start + k) & oldMask];
    if (w == 0) continue;
    size_t i = KeyOf(w) & mask;
    while (to[i] != 0) i = (i + 1) & mask;
    to[i] = w;
  }
}

void TXc12DataSST::HashAdd(int32_t slot, uint32_t key, size_t at) {
  if (FHashPlaces == 0 || Crowded(FHashCount + 1, FHashPlaces)) {
    HashGrow(FHashPlaces == 0 ? kFirstPlaces : 2 * FHashPlaces);
    at = SIZE_MAX;
  }
  uint64_t* words = HashWords();
  if (at == SIZE_MAX) {
    const size_t mask = HashMask();
    at = key & mask;
    size_t walked = 0;
    for (; words[at] != 0; at = (at + 1) & mask) FLongWalk |= ++walked > kLongWalk;
    Walked(walked);
  }
  words[at] = Word(slot, key);
  ++FHashCount;
  FHashUsed = true;
}

// The word goes, and the words after it that may stand nearer their key's place move back into
// the gap, so that every lookup still meets its word before an empty place. A slot with a lower
// equal text (see FEqualBelow) hands its word to that slot instead, in the same place.
void TXc12DataSST::HashRemove(int32_t slot) {
  if (FHashPlaces == 0) return;  // nothing was ever hashed
  if (const auto above = FEqualAbove.find(slot); above != FEqualAbove.end()) {
    // Below an equal text in its list: taken out of the list, the hash unchanged.
    const int32_t up = above->second;
    FEqualAbove.erase(above);
    if (const auto below = FEqualBelow.find(slot); below != FEqualBelow.end()) {
      FEqualBelow[up] = below->second;
      FEqualAbove[below->second] = up;
      FEqualBelow.erase(below);
    } else {
      FEqualBelow.erase(up);
    }
    return;
  }
  uint64_t* words = HashWords();
  const size_t mask = HashMask();
  const uint32_t key = KeyOfEntry(FGuard.Seed(), *FSST[size_t(slot)]);
  size_t hole = key & mask;
  while (words[hole] != Word(slot, key)) {
    if (words[hole] == 0) return;  // not hashed
    hole = (hole + 1) & mask;
  }
  if (const auto below = FEqualBelow.find(slot); below != FEqualBelow.end()) {
    words[hole] = Word(below->second, key);
    FEqualAbove.erase(below->second);
    FEqualBelow.erase(below);
    return;
  }
  for (size_t j = (hole + 1) & mask; words[j] != 0; j = (j + 1) & mask) {
    const size_t home = KeyOf(words[j]) & mask;
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      words[hole] = words[j];
      hole = j;
    }
  }
  words[hole] = 0;
  --FHashCount;
}

template <typename Equals>
int32_t TXc12DataSST::HashWalk(uint32_t key, size_t* at, Equals equals) const {
  if (FHashPlaces == 0) return -1;
  const uint64_t* words = HashWords();
  const size_t mask = HashMask();
  for (size_t i = key & mask, walked = 0;; i = (i + 1) & mask) {
    const uint64_t w = words[i];
    if (w == 0) {
      if (at) *at = i;
      Walked(walked);
      return -1;
    }
    FLongWalk |= ++walked > kLongWalk;
    if (KeyOf(w) == key && equals(*FSST[size_t(SlotOf(w))])) {
      Walked(walked);
      return SlotOf(w);
    }
  }
}

int32_t TXc12DataSST::HashFind(std::u16string_view text, uint32_t key, size_t* at) const {
  return HashWalk(key, at, [&](const TXLSString& s) { return EntryEquals(s, text); });
}

// A large table is let go (the next workbook is most often small); one of the first size is
// emptied, and only when a word was set since the last time.
void TXc12DataSST::ClearHash() {
  if (FHashPlaces > kFirstPlaces) {
    FHashTable = kws::PageBuffer();
    FHashPlaces = 0;
  } else if (FHashUsed) {
    std::memset(FHashTable.data(), 0, FHashPlaces * sizeof(uint64_t));
  }
  FHashUsed = false;
  FHashCount = 0;
  FEqualBelow.clear();
  FEqualAbove.clear();
  FLongWalk = false;
}

void TXc12DataSST::RebuildHash() {
  ClearHash();
  size_t plain = 0;
  for (const TEntry& e : FSST) plain += e && !IsFormattedString(*e) ? 1 : 0;
  size_t places = kFirstPlaces;
  while (Crowded(plain, places)) places *= 2;
  if (places > FHashPlaces) HashGrow(places);
  // From the highest slot down: among equal texts a reader stored, the highest is hashed and the
  // lower ones listed below it, each found once the ones above it are released. Equal texts never
  // share the hash's places (their words would form one run that every lookup and every add
  // landing in it walks whole: a part of n copies of one text would cost n^2).
  std::unordered_map<int32_t, int32_t> lowest;  // a hashed slot: the lowest equal slot listed below it
  for (int32_t i = FTotalCount - 1; i >= 0; --i) {
    const TXLSString* e = FSST[size_t(i)].get();
    if (!e || IsFormattedString(*e)) continue;
    const uint32_t key = KeyOfEntry(FGuard.Seed(), *e);
    size_t at = SIZE_MAX;
    const int32_t above = HashWalk(key, &at, [e](const TXLSString& s) { return SameUnits(s, *e); });
    if (above < 0) {
      HashAdd(i, key, at);
      continue;
    }
    int32_t& last = lowest.try_emplace(above, above).first->second;
    FEqualBelow[last] = i;
    FEqualAbove[i] = last;
    last = i;
  }
  FHashValid = true;
  FLongWalk = false;
}

// Keys crowded despite the seed: hashed again under a new one. At most once each time the hash's
// words have doubled since the last time, so that however the keys fall the rehashing costs O(n).
void TXc12DataSST::RehashIfCrowded() {
  if (!FLongWalk) return;
  FLongWalk = false;
  if (FGuard.NewSeedFor(FHashCount)) RebuildHash();
}

void TXc12DataSST::Clear() {
  ++FGeneration;
  FSST.clear();
  FBlocks.clear();
  FBlockNext = nullptr;
  FBlockLeft = 0;
  FFreeSlots.clear();
  FTotalCount = FFreeCount = FSharedEntries = 0;
  ClearHash();
  FHashValid = false;
  FGuard.Reset();
}

void TXc12DataSST::AfterRead() { FHashValid = false; }

int32_t TXc12DataSST::Append(TEntry e) {
  if (FTotalCount == INT32_MAX) throw XLSRWException("Index out of range");
  FSST.push_back(std::move(e));
  return FTotalCount++;
}

int32_t TXc12DataSST::AddString(std::u16string_view text) {
  if (FIsExcel97) return AddStored(text, true);
  return AddStored(EscapeForPackage(text), true);
}

int32_t TXc12DataSST::AddStored(std::u16string_view escaped, bool alone) {
  if (!FHashValid) RebuildHash();
  const uint32_t key = KeyHash(escaped);
  size_t at = SIZE_MAX;
  if (const int32_t found = HashFind(escaped, key, &at); found >= 0) {
    RehashIfCrowded();
    return found;
  }
  return PlaceHashed(MakeEntry(escaped, Wide(escaped), nullptr, alone), key, at);
}

int32_t TXc12DataSST::PlaceHashed(TEntry e, uint32_t key, size_t at) {
  int32_t slot;
  if (FFreeCount > 0 && !FFreeSlots.empty()) {
    --FFreeCount;
    std::pop_heap(FFreeSlots.begin(), FFreeSlots.end(), std::greater<>());
    slot = FFreeSlots.back();
    FFreeSlots.pop_back();
    FSST[size_t(slot)] = std::move(e);
    ++FGeneration;
  } else {
    slot = Append(std::move(e));
  }
  HashAdd(slot, key, at);
  RehashIfCrowded();
  return slot;
}

void TXc12DataSST::PrefetchStored(std::string_view bytes) const {
  if (!FHashValid || FHashPlaces == 0) return;
  const uint32_t key =
      KeyOfUnits(FGuard.Seed(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  __builtin_prefetch(&HashWords()[key & HashMask()], 1);
}

int32_t TXc12DataSST::FileAddString(std::u16string_view text) {
  return Append(MakeEntry(text, Wide(text), nullptr, false));
}

// Control characters are dropped from the stored text, except line feeds (and, in 16-bit text,
// carriage returns).
template <typename Unit>
int32_t TXc12DataSST::AppendKept(size_t len, const Unit* data, bool wide) {
  const auto keep = [wide](Unit c) { return c >= 32 || c == 10 || (wide && c == 13); };
  // Most texts hold no control character: they are copied whole.
  size_t first = 0;
  while (first < len && keep(data[first])) ++first;
  size_t kept = first;
  for (size_t i = first; i < len; ++i) kept += keep(data[i]) ? 1 : 0;
  TEntry e = NewEntry(kept, wide, false, 0, false);
  Unit* out = reinterpret_cast<Unit*>(e.get() + 1);
  if (first) std::memcpy(out, data, first * sizeof(Unit));
  out += first;
  for (size_t i = first; i < len; ++i)
    if (keep(data[i])) *out++ = data[i];
  return Append(std::move(e));
}

int32_t TXc12DataSST::AddRawString(size_t len, const uint8_t* data) { return AppendKept(len, data, false); }

int32_t TXc12DataSST::AddRawString(size_t len, const char16_t* data) { return AppendKept(len, data, true); }

int32_t TXc12DataSST::AddFormattedString(std::u16string_view text, const std::vector<TXc12FontRun>& runs) {
  return Append(MakeEntry(text, Wide(text), &runs, false));
}

namespace {

// The parts of a text of `len` units written at `p` as they come: UTF-16 units (`wide`) or a byte
// each.
void WriteParts(uint8_t* p, size_t len, bool wide, const TXc12DataSST::TTextParts& parts) {
  size_t at = 0;
  parts([&](std::u16string_view part) {
    if (part.size() > len - at) throw std::logic_error("text parts longer than told");
    if (wide)
      std::memcpy(p + at * 2, part.data(), part.size() * 2);
    else
      NarrowUnits(part, p + at);  // std::logic_error for a part not narrow as told
    at += part.size();
  });
  if (at != len) throw std::logic_error("text parts shorter than told");
}

}  // namespace

int32_t TXc12DataSST::AddFormattedParts(size_t len, bool narrow, const TTextParts& parts, size_t runCount,
                                        const TRunsWriter& runs) {
  const bool wide = !FCompress || !narrow;
  TEntry e = NewEntry(len, wide, true, runCount, false);
  WriteParts(reinterpret_cast<uint8_t*>(e.get() + 1), len, wide, parts);
  if (runCount > 0)
    runs(std::span<TXc12FontRun>(reinterpret_cast<TXc12FontRun*>(reinterpret_cast<uint8_t*>(e.get()) +
                                                                 RunCountOffset(*e) + kRunCountSize),
                                 runCount));
  return Append(std::move(e));
}

// The entry is made before its text can be looked up (the text is whole only in it), so it is
// one of its own: an equal entry found, it goes back to the heap at once.
int32_t TXc12DataSST::AddPackageParts(size_t len, bool narrow, const TTextParts& parts) {
  if (!FHashValid) RebuildHash();
  TEntry e = NewEntry(len, !FCompress || !narrow, false, 0, true);
  WriteParts(reinterpret_cast<uint8_t*>(e.get() + 1), len, (e->Options & 1) != 0, parts);
  const uint32_t key = KeyOfEntry(FGuard.Seed(), *e);
  size_t at = SIZE_MAX;
  if (const int32_t found = HashWalk(key, &at, [&e](const TXLSString& s) { return SameUnits(s, *e); });
      found >= 0) {
    RehashIfCrowded();
    return found;
  }
  return PlaceHashed(std::move(e), key, at);
}

void TXc12DataSST::CheckIndex(int32_t index) const {
  if (index < 0 || index >= FTotalCount) throw XLSRWException("Index out of range");
}

void TXc12DataSST::UsesString(int32_t index) {
  CheckIndex(index);
  if (!FSST[size_t(index)]) throw XLSRWException("SST String is Nil");
  TXLSString& s = *FSST[size_t(index)];
  if (s.RefCount == TXLSString::kMaxRefCount) return;  // kept for good
  if (++s.RefCount == 2) ++FSharedEntries;
}

void TXc12DataSST::ReleaseString(int32_t index) {
  if (index < 0 || index >= FTotalCount || !FSST[size_t(index)]) return;
  TXLSString& s = *FSST[size_t(index)];
  if (s.RefCount == TXLSString::kMaxRefCount) return;
  if (s.RefCount == 2) --FSharedEntries;
  if (--s.RefCount >= 1) return;
  if (IsFormattedString(s)) {
    if (FStyles) FStyles->FreeFonts(GetFontRuns(s), GetFontRunsCount(s));
  } else if (FHashValid) {
    HashRemove(index);
  }
  FSST[size_t(index)].reset();
  ++FGeneration;
  if (index == FTotalCount - 1) {
    FSST.pop_back();
    --FTotalCount;
  } else {
    ++FFreeCount;
    FFreeSlots.push_back(index);
    std::push_heap(FFreeSlots.begin(), FFreeSlots.end(), std::greater<>());
  }
}

PXLSString TXc12DataSST::GetItems(int32_t index) const {
  CheckIndex(index);
  return FSST[size_t(index)].get();
}

std::u16string TXc12DataSST::GetItemText(int32_t index) const {
  const PXLSString s = GetItems(index);
  return s ? GetText(*s) : std::u16string();
}

}  // namespace xls
