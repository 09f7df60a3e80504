// What only tests need of the cell store: the work it does moving cells already stored, added to a
// count the test keeps, and the memory its pool holds. Every copy of stored cells (a row moved
// behind the others, rebuilt for a cell put before its end, a block's area moved or replaced when
// pending cells settle) adds its bytes, so that a test can bound the bytes moved per stored cell
// however the cells come.
#pragma once

#include <cstdint>

#include "xls/model/xlscellmmu.h"

namespace xls::detail {

struct TCellStoreProbe {
  // The bytes of stored cells copied once more are added to `work` from now on, as long as it
  // lives (nullptr: no longer).
  static void CountWorkIn(TXLSCellMMU& cells, TCellStoreWork* work) { cells.FBlockManager->FWork = work; }
  // The page buffers (mappings) the pool holds, and the bytes of all its batches.
  static size_t PoolMappings(const TXLSCellMMU& cells) { return cells.FBlockManager->FPool.size(); }
  static size_t PoolBytes(const TXLSCellMMU& cells) {
    size_t bytes = cells.FBlockManager->FPoolFirst ? size_t{1} << 11 : 0;
    for (const auto& batch : cells.FBlockManager->FPool) bytes += batch.size();
    return bytes;
  }
  // The blocks whose cells lie on the heap, not in the pool.
  static size_t HeapBlocks(const TXLSCellMMU& cells) {
    size_t n = 0;
    for (size_t i = 0; i < cells.BlockCount(); ++i) n += cells.Blocks(i).Memory && !cells.Blocks(i).InPool;
    return n;
  }
};

}  // namespace xls::detail
