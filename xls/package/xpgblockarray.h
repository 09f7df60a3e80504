// An append-only array for the long runs of small values one part can hold (a pivot cache's
// record values: up to the load's budget of ten million).
//
// A std::vector grown to such a size copies every value about twice on the way and touches
// twice its final memory; where a page fault is dear (a virtual machine: some microseconds
// each) the faults alone cost more than reading the values. Here the values past the first
// block sit in blocks of 2 MiB that never move, page buffers of the platform (laid on huge pages
// where the system has them, and kept for the next load), so ten million values take tens of
// faults instead of tens of thousands. The first block grows like a vector up to that size, so a short run
// costs no more than a vector would. Where the system gives no huge pages the blocks are ordinary memory and
// only the copying is saved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/filebytes.h"

namespace xls {

// The size of a large block: one huge page.
inline constexpr size_t kXpgBigBlockBytes = kws::PageBuffer::kHugePage;

template <class T>
class TXpgBlockArray {
  static_assert(sizeof(T) <= kXpgBigBlockBytes / 64, "a block holds many values");
  static_assert(std::is_nothrow_move_constructible_v<T>, "a value moved in never throws");

 public:
  // Values in each block.
  static constexpr size_t kPerBlock = kXpgBigBlockBytes / sizeof(T);

  TXpgBlockArray() = default;
  TXpgBlockArray(const TXpgBlockArray&) = delete;
  TXpgBlockArray& operator=(const TXpgBlockArray&) = delete;
  ~TXpgBlockArray() { clear(); }

  size_t size() const { return FSize; }
  bool empty() const { return FSize == 0; }

  T& operator[](size_t i) { return i < kPerBlock ? FFirst[i] : At(i - kPerBlock); }
  const T& operator[](size_t i) const {
    return i < kPerBlock ? FFirst[i] : const_cast<TXpgBlockArray*>(this)->At(i - kPerBlock);
  }
  T& back() { return (*this)[FSize - 1]; }
  const T& back() const { return (*this)[FSize - 1]; }

  void push_back(T v) {
    if (FSize < kPerBlock) {
      if (FFirst.size() == FFirst.capacity())
        FFirst.reserve(FFirst.empty() ? 64 : std::min(2 * FFirst.size(), kPerBlock));
      FFirst.push_back(std::move(v));
    } else {
      const size_t at = FSize - kPerBlock;
      if (at % kPerBlock == 0) {
        FBlocks.emplace_back(kXpgBigBlockBytes, kws::PageBuffer::Unzeroed{});
      }
      new (Block(FBlocks.size() - 1) + at % kPerBlock) T(std::move(v));
    }
    ++FSize;
  }

  void pop_back() { Truncate(FSize - 1); }

  // Keeps the first n values (n not above the size).
  void Truncate(size_t n) {
    while (FSize > n && FSize > kPerBlock) {
      const size_t at = --FSize - kPerBlock;
      std::destroy_at(Block(FBlocks.size() - 1) + at % kPerBlock);
      if (at % kPerBlock == 0) FBlocks.pop_back();
    }
    if (FSize > n) {
      FFirst.resize(n);
      FSize = n;
    }
  }

  // Empties the array and gives its memory back.
  void clear() {
    Truncate(0);
    FFirst = std::vector<T>();
    FBlocks = std::vector<kws::PageBuffer>();
  }

 private:
  T* Block(size_t b) { return reinterpret_cast<T*>(FBlocks[b].data()); }
  T& At(size_t past) { return Block(past / kPerBlock)[past % kPerBlock]; }

  std::vector<T> FFirst;                 // the first kPerBlock values
  std::vector<kws::PageBuffer> FBlocks;  // then full blocks, the last one filled in part
  size_t FSize = 0;
};

}  // namespace xls
