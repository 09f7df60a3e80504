// How many prefixes the XML tokenizer has compared while finding namespace bindings (a binding
// made, ended or looked up), since the process started. Only tests read it: they bound the work
// per element of a document that binds a new prefix at every element (each finding compares the
// few prefixes of one bucket of the bindings in scope, never every prefix bound).
#pragma once

#include <atomic>
#include <cstdint>

namespace xls::detail {
inline std::atomic<uint64_t> gXmlPrefixesCompared{0};
}  // namespace xls::detail
