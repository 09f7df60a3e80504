// Pieces held deflated come back as they went in, in their order and in parts of at most kPart
// bytes: empty, tiny, incompressible and long repeated pieces, many small ones, pieces grown by
// many small additions, and a second use of the same store after Unpack and after Clear.
#include "xls/package/xlspackedpieces.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace xls {
namespace {

std::vector<std::string> RoundTrip(TPackedPieces& store, const std::vector<std::string>& pieces) {
  for (const std::string& p : pieces) store.Append(p);
  EXPECT_EQ(store.Count(), static_cast<int>(pieces.size()));
  std::vector<std::string> back;
  size_t parts = 0;
  store.Unpack([&](int index, std::string_view part) {
    EXPECT_LE(part.size(), TPackedPieces::kPart);
    if (index == static_cast<int>(back.size())) back.emplace_back();
    EXPECT_EQ(index + 1, static_cast<int>(back.size()));
    back.back() += part;
    ++parts;
  });
  size_t want = 0;
  for (const std::string& p : pieces)
    want += p.empty() ? 1 : (p.size() + TPackedPieces::kPart - 1) / TPackedPieces::kPart;
  EXPECT_EQ(parts, want);
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.PackedSize(), 0u);
  return back;
}

TEST(TPackedPieces_Unpack, GivesBackEveryPieceInOrder) {
  const uint32_t seed = 71;
  std::mt19937 random(seed);
  std::string noise(300000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::vector<std::string> many;
  for (int i = 0; i < 20000; ++i) many.push_back(std::to_string(i * 7919));
  const std::vector<std::vector<std::string>> cases = {
      {""},
      {"a", "", "\xC3\xA9t\xC3\xA9", ""},
      {noise, std::string(5000000, 'a'), "tail"},
      many,
  };
  TPackedPieces store;
  for (const auto& pieces : cases) EXPECT_EQ(RoundTrip(store, pieces), pieces) << "seed " << seed;
  // Repeated text is held in a small fraction of its size.
  store.Append(std::string(8000000, 'a'));
  EXPECT_LT(store.PackedSize(), 200000u);
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(RoundTrip(store, {"after", "clear"}), (std::vector<std::string>{"after", "clear"}));
}

// Extend adds to the last piece (the first one when the store is empty): 300,000 additions of a
// few bytes each, and long ones between them, make two pieces of exactly those bytes.
TEST(TPackedPieces_Extend, GrowsTheLastPiece) {
  TPackedPieces store;
  std::string first, second;
  store.Extend("x");
  first = "x";
  for (int i = 0; i < 150000; ++i) {
    const std::string bytes = std::to_string(i);
    store.Extend(bytes);
    first += bytes;
  }
  store.Append("y");
  second = "y";
  for (int i = 0; i < 150000; ++i) {
    const std::string bytes = i % 50000 == 0 ? std::string(3000000, char('a' + i / 50000)) : "\xC3\xA9";
    store.Extend(bytes);
    second += bytes;
  }
  EXPECT_EQ(store.Count(), 2);
  std::vector<std::string> back(2);
  store.Unpack([&](int index, std::string_view part) { back.at(size_t(index)) += part; });
  EXPECT_EQ(back[0], first);
  EXPECT_EQ(back[1], second);
}

}  // namespace
}  // namespace xls
