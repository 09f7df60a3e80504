// What only tests need of the package reader: the same reading with another element bound, so
// that what happens at the bound is tested on a small part.
#pragma once

#include <cstdint>
#include <string_view>

#include "office/wordtext.h"

namespace kws::detail {

// ReadDocxText with `elementLimit` in place of kWordElementLimit.
void ReadDocxText(std::string_view bytes, const WordTextSink& sink, int64_t elementLimit,
                  WordTextLost* lost = nullptr);

// The places the walks over the names of the last package without its directory that this thread
// told the parts of (the parts it names, each once) passed: a few a name.
uint64_t NotFoundNamesWalks();

}  // namespace kws::detail
