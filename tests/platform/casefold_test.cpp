#include "platform/casefold.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct FoldCase {
  const char16_t* text;
  const char16_t* folded;
};

// Each text with what Unicode's simple case folding (CaseFolding.txt, C and S) makes of it.
constexpr FoldCase kFolds[] = {
    {u"Sheet1", u"sheet1"},
    {u"DONNÉES", u"données"},
    {u"GRÖẞE", u"größe"},        // capital sharp s (S status) to sharp s
    {u"GRÖSSE", u"grösse"},      // sharp s never becomes "ss": only the full folding does that
    {u"ΣΎΝΟΛΟ ς", u"σύνολο σ"},  // final sigma folds to sigma
    {u"ᾈ", u"ᾀ"},                // title-case Greek with iota subscript, S status
    {u"µ", u"μ"},                // micro sign to Greek mu
    {u"ſ", u"s"},                // long s
    {u"İı", u"İı"},              // Turkish dotted capital I (full and Turkic folding only) and dotless i stay
    {u"ИТОГО", u"итого"},
    {u"ꭰ", u"Ꭰ"},                                      // Cherokee folds to the capitals
    {u"ＡＢＣ", u"ａｂｃ"},                              // full-width Latin
    {u"\U00010400\U00010427", u"\U00010428\U0001044F"},  // Deseret, the range's ends
    {u"\U0001057B\U0001057C", u"\U0001057B\U000105A3"},  // Vithkuqi: a gap in the range, then one folded
    {u"\U0001E921\U0001E922", u"\U0001E943\U0001E922"},  // Adlam: the last capital, then a small letter
    {u"\xD801x\xDC00", u"\xD801x\xDC00"},                // lone surrogates stay
    {u"汇总表", u"汇总表"},
};

TEST(CaseFold_Text, SimpleFoldingOfEachCharacter) {
  for (const FoldCase& c : kFolds) {
    const std::u16string text(c.text), folded(c.folded);
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(kws::FoldCase(text), folded);
    EXPECT_EQ(kws::FoldCase(text).size(), text.size());
    EXPECT_TRUE(kws::SameFolded(text, folded));
    EXPECT_TRUE(kws::SameFolded(folded, text));
  }
}

TEST(CaseFold_Text, SameFoldedTellsNamesApart) {
  struct Pair {
    const char16_t* a;
    const char16_t* b;
    bool same;
  };
  constexpr Pair kPairs[] = {
      {u"Größe", u"GRÖSSE", false},  // ß and SS: no simple folding joins them
      {u"Größe", u"GRÖẞE", true},
      {u"straße", u"STRASSE", false},
      {u"Données", u"DONNEES", false},  // accents are kept
      {u"ΟΔΟΣ", u"οδος", true},
      {u"ΟΔΟΣ", u"οδος ", false},
      {u"\U00010400", u"\U00010428", true},
      {u"\U00010400", u"\U00010401", false},
      {u"\xD801", u"\xD801", true},  // a lone surrogate equals itself
      {u"\xD801", u"\xD802", false},
      {u"\U00010400", u"\xD801\xD801", false},  // a pair against a high surrogate twice
      {u"I", u"ı", false},
      {u"i", u"İ", false},
  };
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(std::u16string(p.a).size());
    EXPECT_EQ(kws::SameFolded(p.a, p.b), p.same);
    EXPECT_EQ(kws::SameFolded(p.b, p.a), p.same);
    EXPECT_EQ(kws::FoldCase(p.a) == kws::FoldCase(p.b), p.same);
  }
}

TEST(CaseFold_Char, CodePointsOutsideTheTables) {
  EXPECT_EQ(kws::FoldCaseChar(U'Z'), U'z');
  EXPECT_EQ(kws::FoldCaseChar(0xD800), char32_t(0xD800));
  EXPECT_EQ(kws::FoldCaseChar(0x10FFFF), char32_t(0x10FFFF));
  EXPECT_EQ(kws::FoldCaseChar(0x110000), char32_t(0x110000));
  EXPECT_EQ(kws::FoldCaseChar(0xFFFF), char32_t(0xFFFF));
  EXPECT_EQ(kws::FoldCaseChar(0x103FF), char32_t(0x103FF));  // just before the first range
}

}  // namespace
