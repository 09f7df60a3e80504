// Seeds for hashes whose keys a file chooses.
#pragma once

#include <cstdint>

namespace xls {

// A seed for keys that a file must not be able to crowd into a few places of a hash: a random
// value drawn once a process, mixed with a count of the seeds handed out, so that every table and
// every load gets its own.
uint64_t NewHashSeed();

}  // namespace xls
