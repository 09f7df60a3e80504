// Pieces held deflated come back as they went in, in their order: empty, tiny, incompressible
// and long repeated pieces, many small ones, and a second use of the same store after Unpack and
// after Clear.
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
  store.Unpack([&](int index, std::string_view piece) {
    EXPECT_EQ(index, static_cast<int>(back.size()));
    back.emplace_back(piece);
  });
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

}  // namespace
}  // namespace xls
