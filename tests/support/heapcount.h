// The heap as operator new sees it, for tests that count what a piece of work takes from the heap
// instead of timing it. heapcount.cpp replaces every form of operator new and delete (also those
// the sanitizers' run-time library defines, so that no block is taken by one and given back by the
// other); the replacement is the whole program's, so a test executable of its own lists it among
// its sources.
#pragma once

#include <cstdint>

namespace kws::test {

// Bytes of the blocks live now.
int64_t HeapLive();
// The most bytes live at once since the last ResetHeapPeak.
int64_t HeapPeak();
// Starts the peak again from what is live now.
void ResetHeapPeak();
// Blocks taken since the program started.
int64_t HeapBlocksTaken();
// Blocks live now.
int64_t HeapBlocksLive();
// Bytes taken since the program started (every block counted whole, however soon it was given
// back).
int64_t HeapBytesTaken();

}  // namespace kws::test
