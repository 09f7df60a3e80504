// How many tokens the XML tokenizer has read itself (tags, comments, processing instructions and
// the rest, each counted once it is read whole), and how many tags its scanner of skipped
// subtrees (TXpgReadXML::PassOver) has passed over, since the process started; each load adds
// its counts when it ends. Only tests read them: they bound the tokenizer's work over a subtree
// the reader skips (a row of millions of cells past the last column).
#pragma once

#include <atomic>
#include <cstdint>

namespace xls::detail {
inline std::atomic<uint64_t> gXmlTokensRead{0};
inline std::atomic<uint64_t> gXmlTagsPassedOver{0};
}  // namespace xls::detail
