// Sets and maps of keys a file chooses (names, types, numbers), on the seeded table
// (xlshashindex.h): the keys and their values kept in order of entry, found by their hash under
// the table's seed.
//
// Design choice: these stand where a std::unordered_set or std::unordered_map would, whose hash
// (the standard library's, unseeded: a string hash with collisions that hold for any seed, an
// integer its own hash) lets a file choose keys that share one bucket, each look-up then walking
// all of them. A key and its value keep their place for the table's life (a std::deque holds
// them, made at the first key), as the standard containers' do, so that a reference handed out stays good;
// nothing is erased but by Clear (a map that forgets a key gives it a value that says so).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "xls/base/xlshashindex.h"
#include "xls/base/xlshashseed.h"

namespace xls {

namespace detail {
struct TKeyTableProbe;
}  // namespace detail

// How a key is looked up (its view) and hashed under a seed: text by its code units, an integer
// by its 64 bits as four 16-bit units, a fixed row of 16-bit units by them.
template <class Key>
struct TXLSKeyOf;
template <class Unit>
struct TXLSKeyOf<std::basic_string<Unit>> {
  using View = std::basic_string_view<Unit>;
  static uint64_t Hash(uint64_t seed, View key) { return SeededHashOfUnits(seed, key.data(), key.size()); }
};
template <std::integral Int>
struct TXLSKeyOf<Int> {
  using View = Int;
  static uint64_t Hash(uint64_t seed, Int key) {
    const uint64_t bits = uint64_t(key);
    const uint16_t units[4] = {uint16_t(bits), uint16_t(bits >> 16), uint16_t(bits >> 32),
                               uint16_t(bits >> 48)};
    return SeededHashOfUnits(seed, units, 4);
  }
};

// A row of small numbers (a record's fields, each in one or more 16-bit units) by its units.
template <std::integral Unit, size_t N>
requires(sizeof(Unit) <= 2) struct TXLSKeyOf<std::array<Unit, N>> {
  using View = std::array<Unit, N>;
  static uint64_t Hash(uint64_t seed, const View& key) { return SeededHashOfUnits(seed, key.data(), N); }
};

// Items that keep their place as the list grows (a std::deque's), made at the first item: an
// empty table takes nothing from the heap, as an empty standard container takes nothing (a reader
// holds several, and a workbook may hold tens of thousands of parts that fill none of them).
template <class T>
class TXLSStableList {
 public:
  size_t size() const { return FItems ? FItems->size() : 0; }
  bool empty() const { return size() == 0; }
  T& operator[](size_t position) { return (*FItems)[position]; }
  const T& operator[](size_t position) const { return (*FItems)[position]; }
  T& back() { return FItems->back(); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    if (!FItems) FItems = std::make_unique<std::deque<T>>();
    return FItems->emplace_back(std::forward<Args>(args)...);
  }
  void pop_back() { FItems->pop_back(); }
  void clear() {
    if (FItems) FItems->clear();
  }

 private:
  std::unique_ptr<std::deque<T>> FItems;
};

// A set of keys, each once, in order of entry. `Equal` compares a view with a key kept (a caller
// may count the compares through it).
template <class Key, class Equal = std::equal_to<>>
class TXLSKeySet {
 public:
  using View = typename TXLSKeyOf<Key>::View;
  explicit TXLSKeySet(Equal equal = {}) : FEqual(std::move(equal)) {}

  size_t Size() const { return FKeys.size(); }
  bool Empty() const { return FKeys.empty(); }
  const Key& At(size_t position) const { return FKeys[position]; }
  // The position of `key`, or -1.
  int32_t Find(View key) const {
    return FIndex.Find(
        TXLSKeyOf<Key>::Hash(FIndex.Seed(), key), [&](int32_t at) { return FEqual(key, FKeys[size_t(at)]); },
        HashOf());
  }
  bool Contains(View key) const { return Find(key) >= 0; }
  // The position of `key`, entered where it is new; and whether it was.
  std::pair<int32_t, bool> Insert(View key) {
    const auto position = int32_t(FKeys.size());
    FKeys.emplace_back(key);
    int32_t found;
    try {
      found = FIndex.FindOrAdd(
          TXLSKeyOf<Key>::Hash(FIndex.Seed(), key), position,
          [&](int32_t at) { return at != position && FEqual(key, FKeys[size_t(at)]); }, HashOf());
    } catch (...) {  // out of memory: the key kept only where it was placed
      if (FIndex.Count() == size_t(position)) FKeys.pop_back();
      throw;
    }
    if (found < 0) return {position, true};
    FKeys.pop_back();
    return {found, false};
  }
  // Empties the set and draws a new seed.
  void Clear() {
    FKeys.clear();
    FIndex.Clear();
  }

 private:
  friend struct detail::TKeyTableProbe;
  auto HashOf() const {
    return [this](int32_t at) { return TXLSKeyOf<Key>::Hash(FIndex.Seed(), View(FKeys[size_t(at)])); };
  }
  TXLSStableList<Key> FKeys;
  mutable TXLSHashIndex FIndex;  // a look-up may draw a new seed
  Equal FEqual;
};

// A map of keys to values, each key once, in order of entry.
template <class Key, class Value, class Equal = std::equal_to<>>
class TXLSKeyMap {
 public:
  using View = typename TXLSKeyOf<Key>::View;
  explicit TXLSKeyMap(Equal equal = {}) : FKeys(std::move(equal)) {}

  size_t Size() const { return FKeys.Size(); }
  bool Empty() const { return FKeys.Empty(); }
  // The value of `key`, or nullptr.
  Value* Find(View key) {
    const int32_t at = FKeys.Find(key);
    return at < 0 ? nullptr : &FValues[size_t(at)];
  }
  const Value* Find(View key) const { return const_cast<TXLSKeyMap*>(this)->Find(key); }
  // The value of `key`, made of `args` where the key is new; and whether it was.
  template <class... Args>
  std::pair<Value&, bool> TryEmplace(View key, Args&&... args) {
    if (const int32_t at = FKeys.Find(key); at >= 0) return {FValues[size_t(at)], false};
    FValues.emplace_back(std::forward<Args>(args)...);
    try {
      FKeys.Insert(key);
    } catch (...) {
      FValues.pop_back();
      throw;
    }
    return {FValues.back(), true};
  }
  Value& operator[](View key) { return TryEmplace(key).first; }
  // Empties the map and draws a new seed.
  void Clear() {
    FKeys.Clear();
    FValues.clear();
  }

 private:
  friend struct detail::TKeyTableProbe;
  TXLSKeySet<Key, Equal> FKeys;
  TXLSStableList<Value> FValues;
};

}  // namespace xls
