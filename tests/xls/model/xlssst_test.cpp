#include "xls/model/xlssst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/filebytes.h"
#include "xls/model/detail/sstprobe.h"
#include "xls/model/xlserrors.h"

namespace xls {
namespace {

class FontCounter : public TXLSStyleUseCounter {
 public:
  void UseStyle(int32_t) override {}
  void FreeStyle(int32_t) override {}
  void FreeFonts(const TXc12FontRun*, size_t count) override { Freed += int(count); }
  int Freed = 0;
};

TEST(SST_AddString, SharesEqualTextsAndReusesFreedSlots) {
  TXc12DataSST sst;
  const int32_t a = sst.AddString(u"alpha");
  EXPECT_EQ(sst.AddString(u"alpha"), a);
  sst.UsesString(a);
  EXPECT_EQ(sst.SharedEntries(), 0);
  sst.UsesString(a);
  EXPECT_EQ(sst.GetItems(a)->RefCount + 0, 2);
  EXPECT_EQ(sst.SharedEntries(), 1);  // used by more than one cell
  const int32_t b = sst.AddString(u"beta");
  const int32_t c = sst.AddString(u"gamma");
  sst.UsesString(b);
  sst.UsesString(c);
  sst.ReleaseString(b);  // inner slot: kept for reuse
  EXPECT_EQ(sst.TotalCount(), 3);
  EXPECT_EQ(sst.GetItems(b), nullptr);
  EXPECT_EQ(sst.AddString(u"delta"), b);
  sst.ReleaseString(c);  // last slot: the table shrinks
  EXPECT_EQ(sst.TotalCount(), 2);
  EXPECT_THROW(sst.GetItemText(2), XLSRWException);
  EXPECT_THROW(sst.GetItemText(-1), XLSRWException);
  sst.ReleaseString(b);  // delta had no use: freed at once
  EXPECT_THROW(sst.UsesString(b), XLSRWException);
  sst.ReleaseString(a);
  EXPECT_EQ(sst.SharedEntries(), 0);
  sst.UsesString(a);
  EXPECT_EQ(sst.SharedEntries(), 1);
  sst.Clear();
  EXPECT_EQ(sst.SharedEntries(), 0);
}

TEST(SST_AddString, EqualTextsFromAReaderNeverYieldAFreedSlot) {
  TXc12DataSST sst;
  for (int i = 0; i < 9; ++i)
    sst.FileAddString(i == 3 || i == 7 ? u"same" : u"t" + std::u16string(1, char16_t('0' + i)));
  sst.AfterRead();
  EXPECT_EQ(sst.AddString(u"same"), 7);  // the highest index wins
  sst.UsesString(3);
  sst.UsesString(7);
  sst.ReleaseString(7);  // releases slot 7's own hash entry, not slot 3's
  EXPECT_EQ(sst.GetItems(7), nullptr);
  EXPECT_EQ(sst.AddString(u"same"), 3);
  sst.UsesString(0);
  sst.ReleaseString(0);
  sst.AfterRead();
  EXPECT_EQ(sst.AddString(u"same"), 3);
}

TEST(SST_Escape, PackageEscapesOnlyValidHexForms) {
  struct Case {
    std::u16string_view in, stored;
  } cases[] = {
      {u"a_x0041_b", u"a_x005F_x0041_b"},
      {u"_x00G1_", u"_x00G1_"},
      {u"_X0041_", u"_X0041_"},
      {u"_x00ff__x0041_", u"_x005F_x00ff__x005F_x0041_"},
  };
  for (const auto& c : cases) {
    TXc12DataSST sst;
    EXPECT_EQ(sst.GetItemText(sst.AddString(c.in)), c.stored);
  }
  TXc12DataSST legacy;
  legacy.SetIsExcel97(true);
  EXPECT_EQ(legacy.GetItemText(legacy.AddString(u"a_x0041_b")), u"a_x0041_b");
}

TEST(SST_Kinds, CompressionRawAndLongTexts) {
  TXc12DataSST sst;
  struct Case {
    std::u16string_view text;
    uint8_t kind;
  } cases[] = {{u"", 0}, {u"caf\u00e9", 0}, {u"\u20ac5", 1}};
  for (const auto& c : cases) {
    const int32_t i = sst.AddString(c.text);
    EXPECT_EQ(sst.GetItems(i)->Options + 0, c.kind);
    EXPECT_EQ(sst.GetItemText(i), c.text);
  }
  const uint8_t raw[] = {'A', 9, 'B', 13, 10, 'C', 0xE9};
  const int32_t r8 = sst.AddRawString(sizeof raw, raw);
  EXPECT_EQ(sst.GetItemText(r8), u"AB\nC\u00e9");  // 8-bit entries read as Latin-1
  const char16_t raw16[] = {u'A', 9, u'B', 13, 10, u'C'};
  EXPECT_EQ(sst.GetItemText(sst.AddRawString(6, raw16)), u"AB\r\nC");

  const std::u16string big(70000, u'\u4e2d');
  const int32_t l = sst.AddString(big);
  EXPECT_EQ(sst.GetItems(l)->Len + 0u, 70000u);
  EXPECT_EQ(sst.GetItemText(l), big);

  TXc12DataSST wide;
  wide.SetCompressStrings(false);
  EXPECT_EQ(wide.GetItems(wide.AddString(u"abc"))->Options + 0, 1);
}

// Readers' entries are carved from shared blocks: texts of every size (one larger than a block)
// keep their contents side by side, and the hash made after a load finds 8-bit and 16-bit ones.
TEST(SST_Reader, ManyEntriesKeepTheirTextsAndAreFoundAfterTheLoad) {
  TXc12DataSST sst;
  std::vector<std::u16string> texts;
  for (int i = 0; i < 5000; ++i) {
    const std::string n = std::to_string(i);
    std::u16string t = u"word" + std::u16string(n.begin(), n.end()) +
                       std::u16string(size_t(i % 37), char16_t(u'a' + i % 26));
    if (i % 3 == 0) t += u'\u4e2d';
    texts.push_back(t);
  }
  texts.push_back(std::u16string(40000, u'\u00e9') + u"z");
  texts.push_back(u"");
  for (const auto& t : texts) {
    if (t.find(u'\u4e2d') != std::u16string::npos)
      sst.AddRawString(t.size(), t.data());
    else
      sst.FileAddString(t);
  }
  sst.AfterRead();
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(sst.GetItemText(int32_t(i)), texts[i]) << i;
  const int32_t count = sst.TotalCount();
  for (size_t i : {size_t(0), size_t(3), size_t(4999), texts.size() - 2})
    EXPECT_EQ(sst.AddString(texts[i]), int32_t(i));
  EXPECT_EQ(sst.TotalCount(), count);  // nothing new: every one was found
  sst.Clear();
  EXPECT_EQ(sst.GetItemText(sst.AddRawString(3, u"abc")), u"abc");
}

// One table serves load after load: each cleared table (its blocks and hash chains reused)
// holds only the new load's texts, found by their own slots; an earlier load's text is new.
TEST(SST_Reader, EachLoadAfterAClearFindsOnlyItsOwnTexts) {
  TXc12DataSST sst;
  for (int load = 0; load < 3; ++load) {
    sst.Clear();
    std::vector<std::u16string> texts;
    for (int i = 0; i < 3000; ++i) {
      const std::string n = std::to_string(load * 10000 + i);
      texts.push_back(u"cell" + std::u16string(n.begin(), n.end()) + std::u16string(size_t(i % 23), u'x'));
      sst.FileAddString(texts.back());
    }
    sst.AfterRead();
    for (size_t i = 0; i < texts.size(); i += 7) {
      ASSERT_EQ(sst.GetItemText(int32_t(i)), texts[i]) << load << " " << i;
      ASSERT_EQ(sst.AddString(texts[i]), int32_t(i)) << load << " " << i;
    }
    const int32_t count = sst.TotalCount();
    EXPECT_EQ(sst.AddString(load ? u"cell0" : u"cell10000"), count) << load;  // the other load's text
  }
}

// Texts of one family that differ little: the n-th of each.
std::u16string FamilyText(int family, uint32_t n) {
  std::u16string t;
  switch (family) {
    case 0: {  // a fixed head and the number in six letters: only the last letters differ
      t = u"kwsbenchuniquetextaaaaaa";
      for (size_t k = t.size(); n; n /= 26) t[--k] = char16_t(u'a' + n % 26);
      break;
    }
    case 1: {  // the number in decimal digits first, a fixed tail after it
      const std::string d = std::to_string(n);
      t = std::u16string(d.begin(), d.end()) + u" units in stock";
      break;
    }
    case 2:  // one letter repeated, the run's length and a wide unit telling texts apart
      t = std::u16string(n % 61, u'x') + char16_t(0x4e00 + n / 61);
      break;
    default:  // two units of binary counter, the rest zero units
      t = std::u16string(8, u'\0');
      t[0] = char16_t(n & 0xFFFF);
      t[7] = char16_t(n >> 16);
      break;
  }
  return t;
}

// Adding n different texts costs O(n): the words of the hash a lookup looks at, per new text, stay
// bounded from the first thousands of texts to hundreds of thousands, whatever the family (a
// table at most three-quarters full gives about 2 to 3; the hash of 65,535 fixed chains gave 12
// to 164 in the last windows); every text keeps one entry, found again at its index.
TEST(SST_Hash, StepsPerAddedTextStayBoundedAsTheTableGrows) {
  constexpr uint32_t kLast = uint32_t{1} << 17;
  for (int family = 0; family < 4; ++family) {
    TSSTWork work;  // outlives the table that adds to it
    TXc12DataSST sst;
    detail::TSSTProbe::CountWorkIn(sst, &work);
    uint32_t added = 0;
    for (uint32_t end = 1u << 12; end <= kLast; end *= 2) {
      const uint64_t before = work.LookupSteps;
      for (; added < end; ++added) ASSERT_EQ(sst.AddString(FamilyText(family, added)), int32_t(added));
      const double perText = double(work.LookupSteps - before) / (end / 2);
      EXPECT_LE(perText, 4.0) << "family " << family << ", texts " << end / 2 << " to " << end;
      EXPECT_GE(detail::TSSTProbe::Places(sst), size_t(end)) << family;
    }
    const uint64_t before = work.LookupSteps;
    for (uint32_t n = 0; n < kLast; n += 97) ASSERT_EQ(sst.AddString(FamilyText(family, n)), int32_t(n));
    EXPECT_LE(double(work.LookupSteps - before) / (kLast / 97 + 1), 4.0) << family;
    EXPECT_EQ(sst.TotalCount(), int32_t(kLast));
  }
}

// Texts of 8 units whose keys under `seed` fall in the first 16 of the first table's 4,096
// places, as a file would choose them were the seed known: the n-th from a counter.
std::vector<std::u16string> CrowdedTexts(uint64_t seed, size_t count) {
  TXc12DataSST keys;
  detail::TSSTProbe::SetSeed(keys, seed);
  std::vector<std::u16string> texts;
  for (uint64_t n = 0; texts.size() < count; ++n) {
    std::u16string t(8, u'a');
    for (size_t k = 0, v = n; k < 8; ++k, v /= 26) t[k] = char16_t(u'a' + v % 26);
    if ((detail::TSSTProbe::Key(keys, t) & 4095) < 16) texts.push_back(t);
  }
  return texts;
}

// Texts whose keys crowd under one seed cost no more than any others: another table's seed
// scatters them; and in a table whose seed they were chosen for, a walk past its bound hashes the
// table again under a new seed (without it, 3,000 such texts took about 4.5 million steps, 1,500
// a text). Every text keeps its own entry either way.
TEST(SST_Hash, CrowdedKeysAreScatteredBySeed) {
  constexpr uint64_t kSeed = 0x5eed;
  constexpr size_t kTexts = 3000;  // within the first table's three-quarters: it does not grow
  const std::vector<std::u16string> texts = CrowdedTexts(kSeed, kTexts);
  for (const bool chosenFor : {false, true}) {
    TSSTWork work;  // outlives the table that adds to it
    TXc12DataSST sst;
    detail::TSSTProbe::CountWorkIn(sst, &work);
    if (chosenFor) detail::TSSTProbe::SetSeed(sst, kSeed);
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(sst.AddString(texts[i]), int32_t(i)) << chosenFor;
    const uint64_t steps = work.LookupSteps;
    // the bound's walks before the new seed: kLongWalk texts of up to kLongWalk steps each
    constexpr double kCrowded = double(TXLSSeedGuard::kLongWalk) * TXLSSeedGuard::kLongWalk / kTexts + 4.0;
    EXPECT_LE(double(steps) / kTexts, chosenFor ? kCrowded : 4.0) << chosenFor;
    for (size_t i = 0; i < texts.size(); i += 7) ASSERT_EQ(sst.AddString(texts[i]), int32_t(i)) << chosenFor;
    EXPECT_LE(double(work.LookupSteps - steps) / (kTexts / 7), 4.0) << chosenFor;
  }
}

// A reader's part that stores one text many times (its slots not shared) costs O(n) when the
// hash is made for the editing road: the copies never crowd the places, the highest copy is
// found first, and each lower one once every copy above it is released, in any order.
TEST(SST_Hash, ManyCopiesOfOneStoredTextCostLinear) {
  constexpr int32_t kCopies = 20000;
  TSSTWork work;  // outlives the table that adds to it
  TXc12DataSST sst;
  detail::TSSTProbe::CountWorkIn(sst, &work);
  for (int32_t i = 0; i < kCopies; ++i)
    sst.FileAddString(i % 2 ? u"same" : u"x" + std::u16string(1, char16_t(i)));
  sst.AfterRead();
  EXPECT_EQ(sst.AddString(u"same"), kCopies - 1);
  EXPECT_EQ(sst.AddString(u"other"), kCopies);  // added: no walk through the copies
  EXPECT_LE(work.LookupSteps, uint64_t(kCopies) * 4);
  for (int32_t i = 1; i < kCopies; i += 2) sst.UsesString(i);
  // copies below the highest released first, then the highest: the next one left takes its word
  sst.ReleaseString(kCopies - 3);
  sst.ReleaseString(5);
  sst.ReleaseString(kCopies - 1);
  EXPECT_EQ(sst.AddString(u"same"), kCopies - 5);
  for (int32_t i = kCopies - 5; i > 7; i -= 2) sst.ReleaseString(i);
  EXPECT_EQ(sst.AddString(u"same"), 7);
  sst.ReleaseString(7);
  EXPECT_EQ(sst.AddString(u"same"), 3);
  sst.ReleaseString(3);
  sst.ReleaseString(1);
  const int32_t again = sst.AddString(u"same");  // no copy left: a new entry, in a freed slot
  EXPECT_EQ(sst.GetItemText(again), u"same");
  EXPECT_EQ(sst.AddString(u"same"), again);
}

// The table grows past its first size after a load: among equal texts a reader stored, the
// highest slot still wins, and a released slot is never handed out.
TEST(SST_Hash, GrowingKeepsTheHighestOfEqualTextsFirst) {
  TXc12DataSST sst;
  for (int i = 0; i < 9; ++i)
    sst.FileAddString(i == 3 || i == 7 ? u"same" : u"t" + std::u16string(1, char16_t('0' + i)));
  sst.AfterRead();
  for (uint32_t n = 0; n < 20000; ++n) sst.AddString(FamilyText(1, n));
  EXPECT_GE(detail::TSSTProbe::Places(sst), size_t(20000));
  EXPECT_EQ(sst.AddString(u"same"), 7);
  sst.UsesString(7);
  sst.ReleaseString(7);
  EXPECT_EQ(sst.AddString(u"same"), 3);
}

// Releasing entries takes their texts out of the hash and leaves every other text found at its
// own index, also where the words of many texts lie next to each other (a crowded table, texts
// released in a random order from a fixed seed); among equal texts a reader stored, the highest
// slot left is found first.
TEST(SST_Hash, ReleasingKeepsEveryOtherTextFound) {
  constexpr uint32_t kSeed = 20261213;
  std::mt19937 random(kSeed);
  TXc12DataSST sst;
  constexpr uint32_t kTexts = 6000;  // the table three-quarters full at 8192 places: long runs
  for (uint32_t n = 0; n < kTexts; ++n)
    sst.FileAddString(n % 1000 == 7 ? std::u16string(u"same") : FamilyText(int(n % 4), n));
  sst.AfterRead();
  for (uint32_t n = 0; n < kTexts; ++n) sst.UsesString(int32_t(n));
  std::vector<uint32_t> order(kTexts);
  for (uint32_t n = 0; n < kTexts; ++n) order[n] = n;
  std::shuffle(order.begin(), order.end(), random);
  std::vector<bool> released(kTexts);
  const auto highestSame = [&] {
    int32_t h = -1;
    for (uint32_t n = 7; n < kTexts; n += 1000)
      if (!released[n]) h = int32_t(n);
    return h;
  };
  ASSERT_EQ(sst.AddString(u"same"), highestSame()) << "seed " << kSeed;
  for (size_t k = 0; k < kTexts / 2; ++k) {
    const uint32_t n = order[k];
    sst.ReleaseString(int32_t(n));
    released[n] = true;
    if (k % 500 != 0) continue;
    for (uint32_t m = 0; m < kTexts; ++m) {
      if (released[m] || m % 1000 == 7) continue;
      ASSERT_EQ(sst.AddString(FamilyText(int(m % 4), m)), int32_t(m)) << "seed " << kSeed << ", " << k;
    }
    if (highestSame() >= 0) {
      ASSERT_EQ(sst.AddString(u"same"), highestSame()) << "seed " << kSeed << ", " << k;
    }
  }
  // a released text is never found at its freed slot: added again, it is an entry of its own
  for (size_t k = 0; k < 50; ++k) {
    const uint32_t n = order[k];
    if (n % 1000 == 7) continue;
    const std::u16string text = FamilyText(int(n % 4), n);
    const int32_t i = sst.AddString(text);
    EXPECT_EQ(sst.GetItemText(i), text) << "seed " << kSeed;
    EXPECT_EQ(sst.AddString(text), i);
  }
}

// The table grows onto a buffer kept from an earlier load that holds more than it asks for (three
// huge pages for two): its places stay a power of two, and every text is found again and can be
// released.
TEST(SST_Hash, GrowingOntoALargerKeptBufferKeepsAPowerOfTwo) {
  TXc12DataSST sst;
  constexpr uint32_t kBefore = 196608;  // three-quarters of 262,144 places: the next text doubles them
  for (uint32_t n = 0; n < kBefore; ++n) ASSERT_EQ(sst.AddString(FamilyText(1, n)), int32_t(n));
  ASSERT_EQ(detail::TSSTProbe::Places(sst), size_t(262144));
  { kws::PageBuffer spare(size_t(6) << 20); }  // given back: kept for the next buffer of 4 to 8 MB
  ASSERT_EQ(sst.AddString(FamilyText(1, kBefore)), int32_t(kBefore));
  EXPECT_EQ(detail::TSSTProbe::Places(sst), size_t(524288));
  for (uint32_t n = 0; n <= kBefore; n += 7) ASSERT_EQ(sst.AddString(FamilyText(1, n)), int32_t(n));
  for (uint32_t n = 0; n <= kBefore; n += 2) {
    sst.UsesString(int32_t(n));
    sst.ReleaseString(int32_t(n));
  }
  for (uint32_t n = 1; n <= kBefore; n += 2) ASSERT_EQ(sst.AddString(FamilyText(1, n)), int32_t(n));
}

TEST(SST_Rich, RunsAreKeptAndReleasedWithTheEntry) {
  FontCounter fonts;
  TXc12DataSST sst(&fonts);
  std::vector<TXc12FontRun> runs(70000);
  for (size_t i = 0; i < runs.size(); ++i) runs[i].Index = int32_t(i);
  const int32_t i = sst.AddFormattedString(u"rich", runs);
  const TXLSString& s = *sst.GetItems(i);
  EXPECT_EQ(s.Options + 0, 8);
  EXPECT_TRUE(TXc12DataSST::IsFormattedString(s));
  ASSERT_EQ(TXc12DataSST::GetFontRunsCount(s), 70000u);
  EXPECT_EQ(TXc12DataSST::GetFontRuns(s)[69999].Index, 69999);
  EXPECT_EQ(sst.AddString(u"rich"), i + 1);  // rich entries are not shared
  sst.UsesString(i);
  sst.ReleaseString(i);
  EXPECT_EQ(fonts.Freed, 70000);
  sst.AddFormattedString(u"again", runs);
  sst.Clear();  // the style sheet is cleared next: nothing released here
  EXPECT_EQ(fonts.Freed, 70000);
  EXPECT_EQ(sst.TotalCount(), 0);
}

// A package text handed on in parts (an inline string's runs) is the entry AddPackageString makes
// of it whole: shared with an equal text however it was cut and whichever way either is stored
// (8-bit or UTF-16), and kept as a new entry otherwise. Parts that disagree with the length told
// add nothing.
// The shown text in parts joins to the whole text DecodePackageEscapes reads, wherever the cut
// between two parts falls: inside an escape, between the units of a surrogate pair, at the end.
TEST(SST_Parts, ShownPartsJoinToTheWholeShownTextAndKeepPairsTogether) {
  const size_t cut = kShownPart;
  struct Case {
    const char* name;
    std::u16string text;
    bool escapes;
  };
  const std::u16string fill(cut - 3, u'a');
  const Case cases[] = {
      {"short", u"a_x0041_b", true},
      {"escape across the cut", fill + u"_x0041_" + fill, true},
      {"escape kept without escapes", fill + u"_x0041_" + fill, false},
      {"escaped escape across the cut", fill + u"_x005F_x0041_", true},
      {"pair across the cut", std::u16string(cut - 1, u'b') + u"\U0001F600z", true},
      {"pair across the cut without escapes", std::u16string(cut - 1, u'b') + u"\U0001F600z", false},
      {"escaped pair across the cut", std::u16string(cut - 1, u'b') + u"_xD83D__xDE00_", true},
      {"wide, two cuts", std::u16string(2 * cut + 5, u'\u4e2d') + u"_x0041_", true},
      {"exactly one part", std::u16string(cut, u'c'), true},
  };
  for (const Case& c : cases) {
    TXc12DataSST sst;
    sst.SetIsExcel97(true);  // stored as given
    const PXLSString entry = sst.GetItems(sst.AddString(c.text));
    std::u16string joined;
    ForEachShownPart(*entry, c.escapes, [&](std::u16string_view part) {
      joined += part;
      EXPECT_FALSE(part.empty()) << c.name;
      EXPECT_LE(part.size(), cut) << c.name;
      EXPECT_FALSE(part.back() >= 0xD800 && part.back() <= 0xDBFF) << c.name;
    });
    EXPECT_EQ(joined, c.escapes ? DecodePackageEscapes(c.text) : c.text) << c.name;
  }
}

TEST(SST_Parts, PackageTextInPartsIsSharedAsAWholeOneIs) {
  struct Case {
    const char* name;
    std::vector<std::u16string> parts;
    bool narrow;
  };
  const Case cases[] = {{"one part", {u"alpha"}, true},
                        {"cut anywhere", {u"", u"al", u"p", u"", u"ha"}, true},
                        {"narrow text said wide", {u"al", u"pha"}, false},
                        {"wide", {u"\u4e2d", u"\u6587"}, false},
                        {"latin-1", {u"\u00e9t", u"\u00e9"}, true}};
  for (const Case& c : cases) {
    std::u16string whole;
    for (const std::u16string& p : c.parts) whole += p;
    const auto parts = [&c](const std::function<void(std::u16string_view)>& take) {
      for (const std::u16string& p : c.parts) take(p);
    };
    TXc12DataSST sst;
    sst.AddPackageString(u"other");
    const int32_t added = sst.AddPackageParts(whole.size(), c.narrow, parts);
    EXPECT_EQ(added, 1) << c.name;
    EXPECT_EQ(sst.GetItemText(added), whole) << c.name;
    EXPECT_EQ(sst.GetItems(added)->Options & 1, c.narrow ? 0 : 1) << c.name;
    EXPECT_EQ(sst.AddPackageString(whole), added) << c.name;
    EXPECT_EQ(sst.AddPackageParts(whole.size(), c.narrow, parts), added) << c.name;

    TXc12DataSST first;  // the whole text first, in the other representation where it has one
    first.SetCompressStrings(!c.narrow);
    const int32_t kept = first.AddPackageString(whole);
    first.SetCompressStrings(true);
    EXPECT_EQ(first.AddPackageParts(whole.size(), c.narrow, parts), kept) << c.name;
    EXPECT_EQ(first.TotalCount(), 1) << c.name;
  }
  TXc12DataSST sst;
  const auto two = [](const std::function<void(std::u16string_view)>& take) { take(u"ab"), take(u"cd"); };
  EXPECT_THROW(sst.AddPackageParts(3, true, two), std::logic_error);
  EXPECT_THROW(sst.AddPackageParts(5, true, two), std::logic_error);
  EXPECT_THROW(sst.AddPackageParts(
                   4, true, [](const std::function<void(std::u16string_view)>& take) { take(u"\u4e2d"); }),
               std::logic_error);
  EXPECT_EQ(sst.TotalCount(), 0);
  EXPECT_EQ(sst.AddPackageParts(4, true, two), 0);
}

// Entries lie side by side in the readers' blocks with no more room than their headers and texts
// take: a rich entry after a text of any length still has its runs where a run may lie, intact.
TEST(SST_Rich, RunsOfEntriesBetweenTextsOfEveryLengthStayIntact) {
  TXc12DataSST sst;
  std::vector<int32_t> rich;
  for (int len = 0; len < 16; ++len) {
    const std::u16string plain(size_t(len), len % 2 ? u'\u4e2d' : u'p');
    ASSERT_EQ(sst.GetItemText(sst.FileAddString(plain)), plain);
    std::vector<TXc12FontRun> runs(size_t(1 + len % 3));
    for (size_t r = 0; r < runs.size(); ++r) runs[r].Index = len * 10 + int32_t(r);
    rich.push_back(sst.AddFormattedString(u"rich" + std::u16string(size_t(len), u'r'), runs));
  }
  for (int len = 0; len < 16; ++len) {
    const TXLSString& s = *sst.GetItems(rich[size_t(len)]);
    ASSERT_EQ(TXc12DataSST::GetFontRunsCount(s), size_t(1 + len % 3)) << len;
    const TXc12FontRun* runs = TXc12DataSST::GetFontRuns(s);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(runs) % alignof(TXc12FontRun), 0u) << len;
    for (size_t r = 0; r < size_t(1 + len % 3); ++r) EXPECT_EQ(runs[r].Index, len * 10 + int32_t(r)) << len;
    EXPECT_EQ(sst.GetItemText(rich[size_t(len)]), u"rich" + std::u16string(size_t(len), u'r'));
  }
}

// A text longer than an entry can hold is refused, not cut; a use count at its largest stays
// there, so the entry is never freed while a cell may still use it.
TEST(SST_Bounds, LongestTextAndLargestUseCount) {
  TXc12DataSST sst;
  const std::vector<uint8_t> longest(size_t(TXLSString::kMaxLen) + 1, 'a');
  EXPECT_THROW(sst.AddRawString(longest.size(), longest.data()), XLSRWException);
  EXPECT_EQ(sst.TotalCount(), 0);
  const int32_t i = sst.AddString(u"used");
  sst.UsesString(i);
  sst.GetItems(i)->RefCount = TXLSString::kMaxRefCount - 1;
  sst.UsesString(i);
  sst.UsesString(i);
  EXPECT_EQ(sst.GetItems(i)->RefCount + 0, TXLSString::kMaxRefCount);
  for (int k = 0; k < 3; ++k) sst.ReleaseString(i);
  ASSERT_NE(sst.GetItems(i), nullptr);
  EXPECT_EQ(sst.AddString(u"used"), i);
}

}  // namespace
}  // namespace xls
