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

}  // namespace kws::detail
