#include "platform/multifind.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/textcodec.h"

namespace kws {
namespace {

constexpr auto kSame = [](char16_t c) { return c; };

// Random words over a small alphabet, so that keywords overlap, nest and recur in the text.
struct TWords {
  std::mt19937 rng;
  std::u16string alphabet;
  std::u16string Make(size_t n) {
    std::u16string t;
    for (size_t i = 0; i < n; ++i) t += alphabet[rng() % alphabet.size()];
    return t;
  }
};

TEST(MultiFind_Find, AnswersAsTheSingleKeywordSearches) {
  const unsigned seed = 20261214;
  TWords w{std::mt19937(seed), u"abcA\u00E9\u0416"};
  for (int round = 0; round < 600; ++round) {
    std::vector<std::u16string> keys;
    for (int k = 0, n = 5 + int(w.rng() % 60); k < n; ++k) keys.push_back(w.Make(w.rng() % 9));
    const std::u16string text = w.Make(w.rng() % 4 == 0 ? 5000 : w.rng() % 40);
    const TMultiFind<char16_t> many(keys);
    const size_t from = text.empty() ? 0 : w.rng() % (text.size() + 1);
    // The keyword that ends first (the longest of those) as the single searches place them.
    size_t end = std::u16string::npos, start = std::u16string::npos;
    for (const auto& k : keys) {
      if (k.empty()) continue;
      const size_t p = text.find(k, from);
      if (p == std::u16string::npos) continue;
      if (end == std::u16string::npos || p + k.size() < end || (p + k.size() == end && p < start))
        end = p + k.size(), start = p;
    }
    uint64_t steps = 0;
    EXPECT_EQ(many.Find(text, text.size(), from, kSame, steps), start)
        << "seed " << seed << " round " << round;
  }
}

TEST(MultiFind_Find, KeywordsThatHoldOneAnother) {
  struct TCase {
    std::vector<std::u16string> keys;
    std::u16string text;
    size_t start;
  };
  const size_t no = std::u16string::npos;
  const TCase cases[] = {
      {{u"abcd", u"bc", u"x", u"y", u"w"}, u"zzabcd", 3},            // the first end, not the first start
      {{u"abcd", u"bcx", u"q", u"r", u"s"}, u"abcbcx", 3},           // a failed long prefix falls back
      {{u"he", u"she", u"his", u"hers", u"q"}, u"ushers", 1},        // the longest of those ending there
      {{u"aaab", u"ab", u"b2", u"c", u"d"}, u"aaaab", 1},            // inside a failed prefix of itself
      {{u"long keyword", u"k2", u"k3", u"k4", u"k5"}, u"long", no},  // keywords longer than the text
      {{u"", u"", u"", u"", u"", u""}, u"anything", no},             // empty keywords are passed over
      {{u"", u"a", u"", u"", u"", u""}, u"bba", 2},
  };
  for (const auto& c : cases) {
    const TMultiFind<char16_t> many(c.keys);
    uint64_t steps = 0;
    EXPECT_EQ(many.Find(c.text, c.text.size(), 0, kSame, steps), c.start)
        << std::string(c.text.begin(), c.text.end());
  }
}

// A search of many keywords takes at most two automaton steps a unit, however many keywords.
TEST(MultiFind_Work, StepsFollowTheTextNotTheKeywords) {
  TWords w{std::mt19937(7), u"abcdefgh"};
  const std::u16string text = w.Make(200000);
  for (size_t count : {10, 1000, 8000}) {
    std::vector<std::u16string> keys;  // each ends with a unit the text never holds: none is found
    while (keys.size() < count) keys.push_back(w.Make(8) + u'z');
    uint64_t steps = 0;
    EXPECT_EQ(TMultiFind<char16_t>(keys).Find(text, text.size(), 0, kSame, steps), std::u16string::npos);
    EXPECT_GE(steps, text.size()) << count << " keywords";
    EXPECT_LE(steps, 2 * text.size()) << count << " keywords";
  }
}

// The stream search of many keywords (the automaton) answers as the stream searches of each
// keyword alone (their own window search) over the same pieces, the fold taken the same way.
TEST(TextCodec_StreamSearch, ManyKeywordsAnswerAsEachAlone) {
  const unsigned seed = 4242;
  TWords w{std::mt19937(seed), u"abAB\u00E9\u00C9xyzw"};
  const auto fold = [](char16_t c) -> char16_t { return c == u'\u00E9' ? u'\u00C9' : AsciiUpper(c); };
  int hits = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::u16string> keys;
    for (int k = 0, n = int(kFewKeywords) + 1 + int(w.rng() % 20); k < n; ++k)
      keys.push_back(w.Make(w.rng() % 9 ? 4 + w.rng() % 4 : 0));
    const std::u16string text = w.Make(w.rng() % 6 == 0 ? 20000 : 60);
    TextStreamSearch many(keys, +fold);
    std::vector<TextStreamSearch> alone;
    for (const auto& k : keys) alone.emplace_back(std::vector<std::u16string>{k}, +fold);
    for (size_t at = 0; at < text.size();) {
      const size_t n = 1 + w.rng() % (w.rng() % 2 ? 9000 : 5);  // keywords across pieces
      const auto piece = std::u16string_view(text).substr(at, n);
      many.Add(piece);
      for (auto& a : alone) a.Add(piece);
      at += n;
    }
    bool expected = false;
    for (const auto& a : alone) expected = expected || a.found();
    hits += expected;
    EXPECT_EQ(many.found(), expected) << "seed " << seed << " round " << round;
    many.Restart();  // a new text: nothing of the last one is kept
    EXPECT_EQ(many.Add(u"\u0416"), false);
  }
  EXPECT_GT(hits, 30);  // the rounds find and miss alike
  EXPECT_LT(hits, 240);
}

}  // namespace
}  // namespace kws
