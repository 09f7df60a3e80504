// Finds any of many keywords in one pass over a text: an automaton over the keywords' units
// (Aho and Corasick's), built once for a set of keywords and then stepped one unit of the text at
// a time, so that the cost of a search follows the text and not the text times the keywords.
//
// The automaton's states are the prefixes of the keywords (a trie); each state has its edges to
// longer prefixes, sorted by unit, and a fall-back link to the longest proper suffix that is also
// a prefix. A unit follows an edge or, where there is none, the fall-back links until one has it:
// every link taken shortens the prefix in hand and every edge lengthens it by one, so a text of n
// units costs at most 2n steps whatever the keywords. Memory is a few words per keyword unit, and
// a table of 256 states for the units below 256 at the root (the most stepped state).
//
// Units are compared as they are given: a caller that folds case folds the keywords before they
// are given and the text as it steps (Find takes the text's fold).
//
// Design choice: for one or a few keywords a direct search (memchr/memmem, or a window of the
// shortest keyword) is faster than the automaton, which needs a table look-up per unit; callers
// use this only above kFewKeywords keywords.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kws {

// Up to this many keywords, callers keep their direct search of each keyword.
inline constexpr size_t kFewKeywords = 4;
// A direct search compares a keyword unit by unit at each place its first unit (or window) lets
// through, so a keyword that repeats itself ("aaaa...ab") in a text of its repeated part costs
// its length at every place: a 1,001-unit keyword over 300 cells of 32,767 units took 6 s.
// Keywords longer than this go through the automaton, whose cost follows the text alone.
inline constexpr size_t kLongKeyword = 32;

// Whether keywords are searched through a TMultiFind rather than one by one: many of them, or
// one long enough that a direct search could cost its length at every unit of the text.
inline bool SearchedByAutomaton(size_t keywords, size_t longest) {
  return keywords > kFewKeywords || longest > kLongKeyword;
}

template <class Unit>
class TMultiFind {
 public:
  static constexpr uint32_t kRoot = 0;

  // Any range of keywords whose elements convert to Unit; empty keywords are passed over.
  template <class Keys>
  explicit TMultiFind(const Keys& keys) {
    std::vector<std::basic_string_view<typename Keys::value_type::value_type>> sorted;
    for (const auto& k : keys)
      if (!k.empty()) sorted.emplace_back(k);
    const auto less = [](const auto& a, const auto& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                          [](auto x, auto y) { return Unit(x) < Unit(y); });
    };
    std::sort(sorted.begin(), sorted.end(), less);
    // The trie, built from the sorted keywords: a state's child for a unit is then either its
    // last child so far or a new one, and every state's children come in order.
    std::vector<std::vector<std::pair<Unit, uint32_t>>> kids(1);
    std::vector<uint32_t> depth(1, 0);
    ends_.assign(1, 0);
    for (const auto& k : sorted) {
      uint32_t s = kRoot;
      for (auto c : k) {
        const Unit u = Unit(c);
        if (kids[s].empty() || kids[s].back().first != u) {
          const auto t = uint32_t(kids.size());
          kids[s].push_back({u, t});
          kids.emplace_back();
          depth.push_back(depth[s] + 1);
          ends_.push_back(0);
          s = t;
        } else {
          s = kids[s].back().second;
        }
      }
      ends_[s] = depth[s];
      longest_ = std::max<size_t>(longest_, k.size());
    }
    const size_t states = kids.size();
    first_.resize(states + 1);
    for (size_t s = 0; s < states; ++s) {
      first_[s] = uint32_t(units_.size());
      for (const auto& [u, t] : kids[s]) {
        units_.push_back(u);
        to_.push_back(t);
      }
    }
    first_[states] = uint32_t(units_.size());
    root_.fill(kRoot);
    for (const auto& [u, t] : kids[kRoot])
      if (size_t(u) < root_.size()) root_[size_t(u)] = t;
    // Fall-back links in order of depth (breadth first): a state's link is shorter than it, so
    // its own is known when it is reached. What ends at a state takes what ends at its link.
    fail_.assign(states, kRoot);
    more_.assign(states, 0);
    std::vector<uint32_t> queue;
    queue.reserve(states);
    for (const auto& [u, t] : kids[kRoot]) queue.push_back(t);
    for (size_t q = 0; q < queue.size(); ++q) {
      const uint32_t s = queue[q];
      const uint32_t f = fail_[s];
      if (ends_[s] != 0)
        more_[s] = ends_[f] != 0;
      else
        ends_[s] = ends_[f], more_[s] = more_[f];
      for (const auto& [u, t] : kids[s]) {
        uint32_t g = f;
        uint32_t next = Child(g, u);
        while (next == kNone && g != kRoot) {
          g = fail_[g];
          next = Child(g, u);
        }
        fail_[t] = next == kNone ? kRoot : next;
        queue.push_back(t);
      }
    }
  }

  // False when no keyword was given (or all were empty): nothing can be found.
  bool searching() const { return longest_ > 0; }
  // Units of the longest keyword.
  size_t longest() const { return longest_; }

  // The state after the unit `u` in state `s`; `steps` counts the edges and links looked at.
  uint32_t Step(uint32_t s, Unit u, uint64_t& steps) const {
    for (;;) {
      ++steps;
      if (s == kRoot) {
        if (size_t(u) < root_.size()) return root_[size_t(u)];
        const uint32_t t = Child(kRoot, u);
        return t == kNone ? kRoot : t;
      }
      const uint32_t t = Child(s, u);
      if (t != kNone) return t;
      s = fail_[s];
    }
  }
  // Units of the longest keyword that ends with the text stepped so far (0: none).
  uint32_t EndLength(uint32_t s) const { return ends_[s]; }
  // True when a second, shorter keyword ends there too.
  bool EndsMore(uint32_t s) const { return more_[s] != 0; }

  // The start of the keyword that ends first in text[from, n) (the longest of those that end
  // there), or npos. `text[i]` gives a unit, `map` turns it into the unit compared (a fold). The
  // steps taken are added to `steps`, a count the caller keeps (this object may be shared by
  // threads and keeps none).
  template <class Text, class Map>
  size_t Find(const Text& text, size_t n, size_t from, Map map, uint64_t& steps) const {
    uint64_t taken = 0;  // kept here in the loop, added to the caller's count once
    size_t found = std::string_view::npos;
    if (searching() && from < n) {
      uint32_t s = kRoot;
      for (size_t i = from; i < n; ++i) {
        s = Step(s, Unit(map(text[i])), taken);
        if (ends_[s] != 0) {
          found = i + 1 - ends_[s];
          break;
        }
      }
    }
    steps += taken;
    return found;
  }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  uint32_t Child(uint32_t s, Unit u) const {
    const auto b = units_.begin() + first_[s], e = units_.begin() + first_[s + 1];
    const auto it = std::lower_bound(b, e, u);
    return it != e && *it == u ? to_[size_t(it - units_.begin())] : kNone;
  }

  std::vector<uint32_t> first_;  // by state: its first edge; one more entry ends the last state's
  std::vector<Unit> units_;      // by edge, sorted within a state
  std::vector<uint32_t> to_;     // by edge: the state it leads to
  std::vector<uint32_t> fail_;   // by state: its fall-back link
  std::vector<uint32_t> ends_;   // by state: see EndLength
  std::vector<uint8_t> more_;    // by state: see EndsMore
  std::array<uint32_t, 256> root_{};
  size_t longest_ = 0;
};

}  // namespace kws
