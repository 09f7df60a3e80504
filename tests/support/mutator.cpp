/*
 * Implements the mutations, the environment override of a fuzz budget and the trace that names a
 * failing input. Every random choice goes through Below, so the same seed and input index give the
 * same bytes. FuzzTrace keeps the seed and the input in hand in process-wide atomics, because the
 * sanitizer's death callback is a plain function with no object to read. SetInput must be called
 * before each input for a report to name the right one.
 */
#include "tests/support/mutator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The sanitizers' runtime is linked only into sanitizer builds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define KWS_HAVE_SANITIZER_CALLBACK 1
#endif
#ifndef KWS_HAVE_SANITIZER_CALLBACK
// Defaults to 0 so that the #if below can test the macro's value in every build.
#define KWS_HAVE_SANITIZER_CALLBACK 0
#endif

namespace kws::test {
namespace {

// Values at the edges of the byte, 16-bit and 32-bit ranges, signed and unsigned.
constexpr uint32_t kInteresting[] = {0,      1,      0x7F,    0x80,       0xFF,       0x100,      0x7FFF,
                                     0x8000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
// The four zip record signatures, XML markup and entity starts, a parent-folder step, a
// percent-escape start and the relationships folder name.
const char* const kTokens[] = {"PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x07\x08", "<",   ">",  "/>",
                               "&#",         "&amp;",      "]]>",        "\"",         "../", "%2", "_rels/"};

}  // namespace

void Mutator::MutateOnce(std::string& s) {
  switch (Below(8)) {
    case 0:  // flip a bit
      if (!s.empty()) s[Below(s.size())] ^= static_cast<char>(1u << Below(8));
      break;
    case 1:  // set a byte
      if (!s.empty()) s[Below(s.size())] = static_cast<char>(Below(256));
      break;
    case 2: {  // an interesting 16- or 32-bit little-endian value
      const uint32_t v = kInteresting[Below(std::size(kInteresting))];
      const size_t width = Below(2) ? 4 : 2;
      if (s.size() >= width) {
        // The value always fits: for a 5-byte string and width 4, at is 0 or 1.
        const size_t at = Below(s.size() - width + 1);
        for (size_t i = 0; i < width; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
      }
      break;
    }
    case 3:  // truncate
      // Below(size + 1) can keep the whole string or leave it empty.
      s.resize(Below(s.size() + 1));
      break;
    case 4: {  // duplicate a slice
      if (s.empty()) break;
      const size_t from = Below(s.size());
      // For size 10 and from 7, len is 0 to 3; substr copies the slice before insert moves the
      // bytes.
      const size_t len = Below(std::min<size_t>(s.size() - from, 512) + 1);
      s.insert(Below(s.size() + 1), s.substr(from, len));
      break;
    }
    case 5: {  // remove a slice
      if (s.empty()) break;
      const size_t from = Below(s.size());
      s.erase(from, Below(std::min<size_t>(s.size() - from, 64) + 1));
      break;
    }
    case 6: {  // insert a token
      const char* t = kTokens[Below(std::size(kTokens))];
      s.insert(Below(s.size() + 1), t, std::strlen(t));
      break;
    }
    default:  // random bytes appended
      // Appends 0 to 31 bytes, so this case may change nothing.
      for (uint64_t i = Below(32); i > 0; --i) s.push_back(static_cast<char>(Below(256)));
      break;
  }
}

std::string Mutator::Mutate(const std::string& input) {
  std::string s = input;
  for (uint64_t n = 1 + Below(4); n > 0; --n) MutateOnce(s);
  return s;
}

std::string Mutator::Next(const std::vector<std::string>& corpus) {
  // The corpus must hold at least one member.
  return Mutate(corpus[Below(corpus.size())]);
}

FuzzBudget FuzzBudget::FromEnvironment(uint64_t defaultInputs, uint64_t defaultSeed) {
  FuzzBudget b{defaultInputs, defaultSeed};
  if (const char* n = std::getenv("KWS_FUZZ_INPUTS")) b.inputs = std::strtoull(n, nullptr, 10);
  // Base 0 also takes hexadecimal with 0x or octal with a leading 0; text that is not a number
  // gives 0.
  if (const char* n = std::getenv("KWS_FUZZ_SEED")) b.seed = std::strtoull(n, nullptr, 0);
  return b;
}

namespace {

// The input in hand of the one fuzz loop that runs in this process (tests run one at a time in
// a process), for the sanitizer's death callback.
std::atomic<bool> gTraceActive{false};
std::atomic<uint64_t> gTraceSeed{0};
std::atomic<uint64_t> gTraceInput{0};

[[maybe_unused]] void PrintTraceOnDeath() {
  if (!gTraceActive.load()) return;
  // Inputs count from zero, so running index + 1 inputs ends on the one in hand.
  std::fprintf(stderr, "fuzz seed %llu, input %llu (replay with KWS_FUZZ_SEED=%llu KWS_FUZZ_INPUTS=%llu)\n",
               static_cast<unsigned long long>(gTraceSeed.load()),
               static_cast<unsigned long long>(gTraceInput.load()),
               static_cast<unsigned long long>(gTraceSeed.load()),
               static_cast<unsigned long long>(gTraceInput.load() + 1));
}

}  // namespace

// Failures from before the loop are remembered so the destructor does not blame an input for them.
FuzzTrace::FuzzTrace(uint64_t seed) : seed_(seed), failedBefore_(::testing::Test::HasFailure()) {
  gTraceSeed = seed;
  gTraceInput = 0;
  gTraceActive = true;
#if KWS_HAVE_SANITIZER_CALLBACK
  __sanitizer_set_death_callback(PrintTraceOnDeath);
#endif
  std::printf("fuzz seed %llu\n", static_cast<unsigned long long>(seed));
}

// Clearing the flag first keeps a later sanitizer death, outside the loop, from naming an input.
FuzzTrace::~FuzzTrace() {
  gTraceActive = false;
  // A failed expectation or assertion inside the loop: name the input it failed on.
  if (!failedBefore_ && ::testing::Test::HasFailure()) ADD_FAILURE() << Where();
}

void FuzzTrace::SetInput(uint64_t index) { gTraceInput = index; }

std::string FuzzTrace::Where() const {
  const uint64_t i = gTraceInput.load();
  return "fuzz seed " + std::to_string(seed_) + ", input " + std::to_string(i) +
         " (replay with KWS_FUZZ_SEED=" + std::to_string(seed_) +
         " KWS_FUZZ_INPUTS=" + std::to_string(i + 1) + ")";
}

}  // namespace kws::test
