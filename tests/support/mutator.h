// Random mutations of byte strings for the bounded fuzz tests: bit flips, interesting integers,
// truncation, duplicated and removed slices, and inserted zip signatures. Deterministic for a
// given seed, so that a failing input can be made again from the seed and the iteration.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kws::test {

class Mutator {
 public:
  explicit Mutator(uint64_t seed) : rng_(seed) {}
  // One to four mutations of `input`.
  std::string Mutate(const std::string& input);
  // A random member of `corpus`, mutated.
  std::string Next(const std::vector<std::string>& corpus);
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }

 private:
  void MutateOnce(std::string& s);
  std::mt19937_64 rng_;
};

// How many inputs a bounded fuzz test runs, and from which seed. A run is the same every time
// it runs: the count is fixed, never "until a clock says stop". KWS_FUZZ_INPUTS and KWS_FUZZ_SEED,
// when set, take the place of the test's own count and seed (a long run outside CI takes a larger
// count; a failure is replayed with the seed it printed).
struct FuzzBudget {
  uint64_t inputs;
  uint64_t seed;
  static FuzzBudget FromEnvironment(uint64_t defaultInputs, uint64_t defaultSeed);
};

// Remembers the seed and the input in hand, so that a failing input can be named: when the loop
// it watches ends with a failed expectation, it adds "fuzz seed S, input I" to the test's report,
// and a sanitizer that ends the process prints the same line first. One at a time per process.
class FuzzTrace {
 public:
  explicit FuzzTrace(uint64_t seed);
  ~FuzzTrace();
  FuzzTrace(const FuzzTrace&) = delete;
  FuzzTrace& operator=(const FuzzTrace&) = delete;
  void SetInput(uint64_t index);
  // "fuzz seed S, input I (replay with KWS_FUZZ_SEED=S KWS_FUZZ_INPUTS=I+1)".
  std::string Where() const;

 private:
  uint64_t seed_;
  bool failedBefore_;
};

// Runs `exercise` on `budget.inputs` mutated members of `corpus`, the mutations drawn from
// `budget.seed`; stops at the first input that fails an expectation, naming it. Returns the
// number of inputs run.
template <class F>
uint64_t RunFuzz(const FuzzBudget& budget, const std::vector<std::string>& corpus, F&& exercise) {
  Mutator mutator(budget.seed);
  FuzzTrace trace(budget.seed);
  uint64_t inputs = 0;
  while (inputs < budget.inputs) {
    trace.SetInput(inputs);
    exercise(mutator.Next(corpus));
    ++inputs;
    if (::testing::Test::HasFailure()) break;
  }
  return inputs;
}

}  // namespace kws::test
