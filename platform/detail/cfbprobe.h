// What only tests need of a compound file's reading: why its directory's sector chain ends before
// its end, where a test checks the fault the reader stopped at beside what it then read; what the
// directory's parse kept; and how many FAT sectors an open reads, added to a count the test keeps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cfb.h"

namespace kws::detail {

struct TCfbProbe {
  // The fault of the directory's chain (a loop, an id out of range past its first sector): the
  // entries of the sectors before it are read. nullptr for a whole directory.
  static const CfbError* DirectoryFault(const CfbStorage& storage);
  // The entries parsed whole (the entries in use: storages, streams, the root), and the storages
  // among them (the root included), whose names and class ids are kept a second time.
  struct ParsedEntries {
    size_t whole = 0;
    size_t storages = 0;
  };
  static ParsedEntries Parsed(const CfbStorage& storage);
  // Each FAT sector an open on this thread reads from now on adds one to `count`, as long as it is
  // given (nullptr: no longer).
  static void CountFatSectorsReadIn(uint64_t* count);
};

}  // namespace kws::detail
