// The smoke run of one fuzz target, built with the other tests (GCC, AddressSanitizer and
// UndefinedBehaviorSanitizer): every seed of the target's corpus once, then a fixed count of
// mutated seeds from a fixed seed (KWS_FUZZ_INPUTS and KWS_FUZZ_SEED take their place for a
// longer run; a sanitizer that ends the process prints the seed and input first). It keeps the
// targets compiling and running between campaigns; the campaigns themselves are libFuzzer's
// (run_libfuzzer.sh). The build gives the corpus folder (made by gather_seeds.py as part of the
// build), the count and the seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/mutator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> ReadCorpus(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());  // the same order on every machine
  std::vector<std::string> corpus;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return corpus;
}

int Exercise(const std::string& input) {
  return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

TEST(FuzzSmoke, SeedsThenMutations) {
  const std::vector<std::string> corpus = ReadCorpus(KWS_FUZZ_SMOKE_CORPUS);
  ASSERT_FALSE(corpus.empty()) << "no seeds in " << KWS_FUZZ_SMOKE_CORPUS;
  for (size_t i = 0; i < corpus.size(); ++i) {
    SCOPED_TRACE("seed file " + std::to_string(i));
    EXPECT_EQ(Exercise(corpus[i]), 0);
  }
  const auto budget = kws::test::FuzzBudget::FromEnvironment(KWS_FUZZ_SMOKE_INPUTS, KWS_FUZZ_SMOKE_SEED);
  const uint64_t ran =
      kws::test::RunFuzz(budget, corpus, [](const std::string& input) { EXPECT_EQ(Exercise(input), 0); });
  EXPECT_EQ(ran, budget.inputs);
}

}  // namespace
