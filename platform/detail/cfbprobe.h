// What only tests need of a compound file's reading: why its directory's sector chain ends before
// its end, where a test checks the fault the reader stopped at beside what it then read.
#pragma once

#include "platform/cfb.h"

namespace kws::detail {

struct TCfbProbe {
  // The fault of the directory's chain (a loop, an id out of range past its first sector): the
  // entries of the sectors before it are read. nullptr for a whole directory.
  static const CfbError* DirectoryFault(const CfbStorage& storage);
};

}  // namespace kws::detail
