// What only tests read of the folder walk: the folders a listing's walk opened, and those a
// TListedFolders opened, by their name in a held folder, by a whole path (the searched folder's),
// and through ".." (a held folder's parent, reached again after the walk went deeper than it
// holds), so that a test can bound the walk's work by the tree's shape.
#pragma once

#include <cstdint>

#include "app/filelist.h"

namespace kws::app::detail {

struct TWalkProbe {
  using TOpens = TListing::TOpens;
  // The opens of the walk that made the listing.
  static TOpens Opens(const TListing& listing) { return listing.opens_; }
  // The opens of `folders` since it was made.
  static TOpens Opens(const TListedFolders& folders) { return folders.opens_; }
};

}  // namespace kws::app::detail
