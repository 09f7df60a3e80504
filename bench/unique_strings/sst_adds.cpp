// The shared-string table alone, as the inline road drives it: COUNT different 24-letter texts
// added one by one, each hinted AHEAD texts before it is added (as the sheet reader hints the
// cells it has found ahead), with about 300 multiply-adds of other work between texts (about
// 290 ns a text together with making the text, near what a cell of the inline road costs the
// reader). AHEAD 0 adds without hints; AHEAD -1 does the work alone, without the table, so that
// the table's own cost a text is the difference. Prints the time a text; compare COUNT and
// 4 x COUNT with the same AHEAD, and run them alternately on a machine whose speed drifts.
//
//   (one command:) c++ -O2 -std=c++20 -I. -o /tmp/sst_adds bench/unique_strings/sst_adds.cpp
//                  build-rel/xls/model/libxls_model.a build-rel/platform/libkws_platform.a
//   for n in 2000000 8000000; do /tmp/sst_adds $n -1; /tmp/sst_adds $n 4; done
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "xls/model/xlssst.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s COUNT [AHEAD]\n", argv[0]);
    return 2;
  }
  const size_t count = std::strtoull(argv[1], nullptr, 10);
  const int ahead = argc > 2 ? std::atoi(argv[2]) : 4;
  constexpr int kRing = 64;
  if (ahead >= kRing) {
    std::fprintf(stderr, "AHEAD must be below %d\n", kRing);
    return 2;
  }
  std::vector<std::string> ring(kRing, std::string(24, 'a'));
  std::u16string text(24, u'a');
  uint64_t x = 88172645463325252ull;  // xorshift: the same texts in every run
  const auto make = [&x](std::string& s) {
    for (char& c : s) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      c = char('a' + x % 26);
    }
  };
  const auto t0 = std::chrono::steady_clock::now();
  xls::TXc12DataSST sst;
  for (int i = 0; i < ahead; ++i) make(ring[size_t(i)]);
  uint64_t sink = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string& next = ring[(i + size_t(std::max(ahead, 0))) % kRing];
    make(next);
    if (ahead > 0) sst.PrefetchStored(next);
    const std::string& s = ring[i % kRing];
    for (size_t k = 0; k < s.size(); ++k) text[k] = char16_t(s[k]);
    uint64_t w = sink;
    for (int k = 0; k < 300; ++k) w = w * 31 + uint64_t(k);
    sink = w;
    if (ahead >= 0)
      sink += uint64_t(sst.AddPackageString(text));
    else
      sink += text[3];
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%zu texts, ahead %d: %.3f s, %.1f ns a text (%llu)\n", count, ahead, secs,
              secs * 1e9 / double(count), static_cast<unsigned long long>(sink % 10));
}
