#include "app/filelist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <memory>
#include <system_error>
#include <unordered_set>

namespace kws::app {
namespace {

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Length of the UTF-8 sequence that starts at `i` (1 for a stray byte).
size_t SequenceLength(std::string_view s, size_t i) {
  size_t n = 1;
  while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// The last component of a path as written (no copy).
std::string_view NameOf(std::string_view s) {
  const size_t slash = s.rfind('/');
  return slash == std::string_view::npos ? s : s.substr(slash + 1);
}

}  // namespace

std::vector<std::string> SplitMasks(std::string_view masks) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < masks.size()) {
    const size_t end = masks.find_first_of(", ", i);
    const size_t stop = end == std::string_view::npos ? masks.size() : end;
    if (stop > i) out.emplace_back(masks.substr(i, stop - i));
    i = stop + 1;
  }
  return out;
}

namespace {

// A piece of a mask ('?' one character, anything else itself, a to z folded) matched forward from
// `at`, ending at or before `end`: where it ends, or npos.
size_t MatchForward(std::string_view name, size_t at, std::string_view piece, size_t end) {
  for (const char c : piece) {
    if (at >= end) return std::string_view::npos;
    if (c == '?') {
      at += SequenceLength(name, at);
      if (at > end) return std::string_view::npos;
    } else if (FoldAscii(c) == FoldAscii(name[at])) {
      ++at;
    } else {
      return std::string_view::npos;
    }
  }
  return at;
}

// The same, backward: the piece ends the name at `end` and starts at or after `begin`; where it
// starts, or npos. A '?' takes the character that ends there (its lead byte and what follows it).
size_t MatchBackward(std::string_view name, size_t begin, std::string_view piece, size_t end) {
  for (size_t k = piece.size(); k-- > 0;) {
    if (end <= begin) return std::string_view::npos;
    if (piece[k] == '?') {
      --end;
      while (end > begin && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    } else if (FoldAscii(piece[k]) == FoldAscii(name[end - 1])) {
      --end;
    } else {
      return std::string_view::npos;
    }
  }
  return end;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

}  // namespace

// A mask cut at its stars ("*" any run of characters): its head begins the name and its tail ends
// it, each matched in one pass; each piece between them is taken where it first occurs after the
// one before, which is where the name leaves the most room for the pieces after it. A piece is
// tried at each place once, so a mask costs at most the name's length times its own.
bool MatchesMask(std::string_view name, std::string_view mask) {
  const size_t firstStar = mask.find('*');
  if (firstStar == std::string_view::npos) return MatchForward(name, 0, mask, name.size()) == name.size();
  const size_t lastStar = mask.rfind('*');
  const size_t from = MatchForward(name, 0, mask.substr(0, firstStar), name.size());
  if (from == std::string_view::npos) return false;
  const size_t to = MatchBackward(name, from, mask.substr(lastStar + 1), name.size());
  if (to == std::string_view::npos) return false;
  size_t at = from;
  for (size_t i = firstStar + 1; i < lastStar;) {
    const size_t next = mask.find('*', i);
    const std::string_view piece = mask.substr(i, next - i);
    i = next + 1;
    if (piece.empty()) continue;
    size_t end = std::string_view::npos;
    for (; at < to; at += SequenceLength(name, at))
      if ((end = MatchForward(name, at, piece, to)) != std::string_view::npos) break;
    if (end == std::string_view::npos) return false;
    at = end;
  }
  return true;
}

size_t TMaskSet::THash::operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }

TMaskSet::TMaskSet(const std::vector<std::string>& masks) : masks_(masks) {
  for (size_t k = 0; k < masks.size(); ++k) {
    const std::string& mask = masks[k];
    const size_t wild = mask.find_first_of("*?");
    if (wild == std::string::npos) {
      names_.emplace(Folded(mask), k);  // the first mask of a name keeps it
    } else if (mask[0] == '*' && mask.find_first_of("*?", 1) == std::string::npos) {
      std::string tail = Folded(std::string_view(mask).substr(1));
      if (std::find(tailSizes_.begin(), tailSizes_.end(), tail.size()) == tailSizes_.end())
        tailSizes_.push_back(tail.size());
      tails_.emplace(std::move(tail), k);
    } else {
      // Indexed by the last byte a name must end with, when the mask ends with a plain character.
      const char last = mask.back();
      (last == '*' || last == '?' ? any_ : byLast_[static_cast<unsigned char>(FoldAscii(last))]).push_back(k);
      ++others_;
    }
  }
}

size_t TMaskSet::Match(std::string_view name) const {
  size_t best = kNone;
  if (!names_.empty() || !tails_.empty()) {
    const std::string folded = Folded(name);
    const std::string_view f = folded;
    if (const auto n = names_.find(f); n != names_.end()) best = n->second;
    for (const size_t size : tailSizes_) {
      if (size > f.size()) continue;
      const auto t = tails_.find(f.substr(f.size() - size));
      if (t != tails_.end() && t->second < best) best = t->second;
    }
  }
  if (others_ == 0) return best;
  // The other masks that could take it, in mask order, while they come before the one found.
  static const std::vector<size_t> kNoMasks;
  const std::vector<size_t>& ending =
      name.empty() ? kNoMasks : byLast_[static_cast<unsigned char>(FoldAscii(name.back()))];
  auto e = ending.begin();
  auto a = any_.begin();
  for (;;) {
    const size_t k = e != ending.end() && (a == any_.end() || *e < *a) ? *e++
                     : a != any_.end()                                 ? *a++
                                                                       : kNone;
    if (k >= best) return best;
    if (MatchesMask(name, masks_[k])) return k;
  }
}

TFolderState CheckFolder(const std::filesystem::path& folder, std::string* why) {
  namespace fs = std::filesystem;
  if (folder.empty()) return TFolderState::Missing;
  std::error_code ec;
  const fs::file_status st = fs::status(folder, ec);
  if (st.type() == fs::file_type::not_found) return TFolderState::Missing;
  if (!ec && !fs::is_directory(st)) return TFolderState::NotAFolder;
  // A folder on the way that cannot be entered fails the status; the folder itself its listing.
  if (!ec) fs::directory_iterator it(folder, ec);
  if (!ec) return TFolderState::Readable;
  if (why) *why = ec.message();
  return TFolderState::Unreadable;
}

namespace {

// The kind of a listed entry, as the listing treats it: a folder to enter, a link to a folder (not
// followed), or anything else, which is listed as a file (a link to a file, a FIFO, a link that
// leads nowhere, an entry whose kind cannot be looked up). The kind the listing gives is taken
// when it gives one; else the entry is looked up without following a link.
enum class TKind { Folder, LinkedFolder, File };

TKind KindOf(int dir, const dirent64& e) {
  struct stat st {};
  unsigned char type = e.d_type;
  if (type == DT_UNKNOWN) {
    if (::fstatat(dir, e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return TKind::File;
    type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  if (type == DT_DIR) return TKind::Folder;
  if (type != DT_LNK) return TKind::File;
  return ::fstatat(dir, e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? TKind::LinkedFolder : TKind::File;
}

struct TFolderId {
  dev_t dev;
  ino_t ino;
  bool operator==(const TFolderId&) const = default;
};
struct TFolderIdHash {
  size_t operator()(const TFolderId& id) const {
    return std::hash<uint64_t>()(uint64_t(id.ino) * 31 + id.dev);
  }
};

// A folder swapped for a link or a file, where a folder was met: not entered.
int Changed(int error) { return error == ELOOP || error == ENOTDIR ? ESTALE : error; }

}  // namespace

std::string WalkReason(int error) {
  return error == ESTALE ? std::string(kFolderChanged) : std::generic_category().message(error);
}

std::string TListing::FolderPath(uint32_t folder) const {
  // Its names from the searched folder down, joined as std::filesystem::path joins them.
  std::string out;
  out.reserve(folders_[folder].pathSize);
  std::vector<uint32_t> way;
  for (uint32_t k = folder; k != 0; k = folders_[k].parent) way.push_back(k);
  out = root_;
  for (auto k = way.rbegin(); k != way.rend(); ++k) {
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(names_.data() + folders_[*k].name);
  }
  return out;
}

std::filesystem::path TListing::path(size_t i) const {
  std::string out = FolderPath(entries_[i].folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name(i));
  return std::filesystem::path(std::move(out));
}

TListedFolders::TListedFolders(const TListing& listing, int flags)
    : listing_(listing), flags_(flags | O_DIRECTORY | O_CLOEXEC) {}

TListedFolders::~TListedFolders() { Release(0); }

void TListedFolders::Release(size_t keep) {
  while (held_.size() > keep) {
    ::close(held_.back().second);
    held_.pop_back();
  }
}

void TListedFolders::Hold(uint32_t folder, int fd) {
  if (held_.size() == kKept) {
    ::close(held_.front().second);
    held_.erase(held_.begin());
  }
  held_.emplace_back(folder, fd);
}

int TListedFolders::Checked(int fd, uint32_t folder) {
  const TListing::TFolder& f = listing_.folders_[folder];
  struct stat st {};
  if (f.ino == 0 || (::fstat(fd, &st) == 0 && st.st_dev == f.dev && st.st_ino == f.ino)) return fd;
  ::close(fd);
  errno = ESTALE;
  return -1;
}

int TListedFolders::OpenDown(TFolderOpens& opens) {
  // way_ holds the folders below the last held one, the deepest first.
  for (auto k = way_.rbegin(); k != way_.rend(); ++k) {
    ++opens.byName;
    const char* name = listing_.names_.data() + listing_.folders_[*k].name;
    int fd = ::openat(held_.back().second, name, flags_ | O_NOFOLLOW);
    if (fd < 0) {
      errno = Changed(errno);
      return -1;
    }
    if ((fd = Checked(fd, *k)) < 0) return -1;
    Hold(*k, fd);
  }
  return held_.back().second;
}

bool TListedFolders::Climb(uint32_t to, TFolderOpens& opens) {
  // From the first held folder up, one ".." a step, each the folder listed there.
  Release(1);
  while (held_.front().first != to) {
    const uint32_t up = listing_.folders_[held_.front().first].parent;
    ++opens.byParent;
    int fd = ::openat(held_.front().second, "..", flags_ | O_NOFOLLOW);
    if (fd >= 0) fd = Checked(fd, up);
    if (fd < 0) {
      // Not there, or not the folder listed above it (the held one was moved): told as changed.
      errno = ESTALE;
      Release(0);
      return false;
    }
    ::close(held_.front().second);
    held_.front() = {up, fd};
  }
  return true;
}

int TListedFolders::OpenFromRoot(uint32_t folder, TFolderOpens& opens) {
  Release(0);
  way_.clear();
  for (uint32_t k = folder; k != 0; k = listing_.folders_[k].parent) way_.push_back(k);
  ++opens.byPath;
  int fd = ::open(listing_.root_.c_str(), flags_);
  if (fd >= 0) fd = Checked(fd, 0);
  if (fd < 0) return -1;
  Hold(0, fd);
  return OpenDown(opens);
}

int TListedFolders::Open(uint32_t folder) {
  TFolderOpens opens;
  return Open(folder, opens);
}

int TListedFolders::Open(uint32_t folder, TFolderOpens& opens) {
  const auto& folders = listing_.folders_;
  if (held_.empty()) return OpenFromRoot(folder, opens);
  // The held folders are one way down: the one at depth d is held_[d - top].
  const uint32_t top = folders[held_.front().first].depth;
  const uint32_t bottom = top + uint32_t(held_.size()) - 1;
  way_.clear();
  uint32_t x = folder;
  while (folders[x].depth > bottom) {
    way_.push_back(x);
    x = folders[x].parent;
  }
  while (folders[x].depth >= top && held_[folders[x].depth - top].first != x) {
    way_.push_back(x);
    x = folders[x].parent;
  }
  if (folders[x].depth >= top) {
    Release(folders[x].depth - top + 1);
    return OpenDown(opens);
  }
  // Above every held folder: the first folder on both ways, reached up through ".." from the
  // first held one, or from the searched folder's path when that costs fewer look-ups.
  uint32_t y = held_.front().first;
  size_t climb = 0;
  for (; folders[y].depth > folders[x].depth; ++climb) y = folders[y].parent;
  while (y != x) {
    way_.push_back(x);
    x = folders[x].parent;
    y = folders[y].parent;
    ++climb;
  }
  if (climb > size_t(folders[x].depth) + 1) return OpenFromRoot(folder, opens);
  if (!Climb(x, opens)) return -1;
  return OpenDown(opens);
}

TListing ListFiles(const std::filesystem::path& folder, std::string_view masks,
                   std::vector<TUnlisted>* unlisted, TFolderOpens* opens) {
  TListing out;
  const std::vector<std::string> maskList = SplitMasks(masks);
  if (maskList.empty()) return out;
  const TMaskSet maskSet(maskList);
  std::vector<std::vector<TListing::TEntry>> groups(maskList.size());

  // One walk of the tree; each file goes to the group of the first mask it matches.
  // Folders wait on a stack (by number) so that a deep tree costs no recursion. A folder is kept
  // as its parent's number and its name: its whole path is made only when it is asked for, and
  // while walking, in one text that holds the path of the folder read last (the parent of the
  // next folder is on that path: the walk goes depth first). Each folder is opened by its name in
  // its parent, held (TListedFolders), and read through that descriptor.
  out.root_ = folder.native();
  out.folders_.push_back({0, uint32_t(std::min<size_t>(out.root_.size(), UINT32_MAX)), 0, 0});
  std::vector<uint32_t> pending{0};
  std::vector<size_t> subfolders;  // offsets in names_ of the subfolders' names
  std::string path;                // of the folder read last
  TListedFolders open(out, O_RDONLY);
  TFolderOpens walkOpens;
  // Each folder once, however often the tree holds it (a folder mounted inside itself).
  std::unordered_set<TFolderId, TFolderIdHash> seen;
  std::vector<uint64_t> entries(4096);  // 32 KB of directory entries, aligned for them
  while (!pending.empty()) {
    const uint32_t dirIndex = pending.back();
    pending.pop_back();
    const TListing::TFolder& here = out.folders_[dirIndex];
    if (dirIndex == 0) {
      path = out.root_;
    } else {
      path.resize(out.folders_[here.parent].pathSize);
      if (!path.empty() && path.back() != '/') path.push_back('/');
      path.append(out.names_.data() + here.name);
    }
    const auto report = [&](int error) {
      if (unlisted) unlisted->push_back({path, WalkReason(error)});
    };
    // A whole path longer than the system takes is refused as the system would refuse it, though
    // the folder could be opened in its parent.
    if (path.size() >= PATH_MAX) {
      report(ENAMETOOLONG);
      continue;
    }
    const int fd = open.Open(dirIndex, walkOpens);
    if (fd < 0) {
      report(errno);
      continue;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      report(errno);
      continue;
    }
    out.folders_[dirIndex].dev = st.st_dev;
    out.folders_[dirIndex].ino = st.st_ino;
    if (!seen.insert({st.st_dev, st.st_ino}).second) continue;
    // Read through the descriptor the walk holds (opened for this folder alone: no folder is
    // read twice), a buffer of entries at a time.
    subfolders.clear();
    for (;;) {
      const ssize_t got = ::getdents64(fd, entries.data(), entries.size() * sizeof(entries[0]));
      if (got <= 0) {
        if (got < 0) report(errno);  // the entries after a failure are not listed
        break;
      }
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const dirent64*>(reinterpret_cast<const char*>(entries.data()) + at);
        at += e->d_reclen;
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        const TKind kind = KindOf(fd, *e);
        if (kind == TKind::LinkedFolder) continue;  // not followed
        if (kind == TKind::Folder) {
          subfolders.push_back(out.names_.size());
          out.names_.append(name);
          out.names_.push_back('\0');
          continue;
        }
        // Listed once, under the first mask that takes it ("*.xls,*.XLS" names one file once).
        const size_t k = maskSet.Match(name);
        if (k == TMaskSet::kNone) continue;
        groups[k].push_back({out.names_.size(), dirIndex});
        out.names_.append(name);
        out.names_.push_back('\0');
      }
    }
    // Subfolders are visited in the order met: pushed reversed onto the stack.
    const auto size = uint32_t(std::min<size_t>(path.size(), UINT32_MAX));
    out.folders_[dirIndex].pathSize = size;
    const uint32_t depth = out.folders_[dirIndex].depth + 1;
    for (auto r = subfolders.rbegin(); r != subfolders.rend(); ++r) {
      pending.push_back(static_cast<uint32_t>(out.folders_.size()));
      out.folders_.push_back({dirIndex, 0, *r, depth});
    }
  }

  size_t total = 0;
  for (const auto& g : groups) total += g.size();
  if (std::count_if(groups.begin(), groups.end(), [](const auto& g) { return !g.empty(); }) <= 1) {
    for (auto& g : groups)
      if (!g.empty()) out.entries_ = std::move(g);
  } else {
    out.entries_.reserve(total);
    for (const auto& g : groups) out.entries_.insert(out.entries_.end(), g.begin(), g.end());
  }
  out.entries_.shrink_to_fit();
  out.names_.shrink_to_fit();
  out.folders_.shrink_to_fit();
  if (opens) {
    opens->byName += walkOpens.byName;
    opens->byPath += walkOpens.byPath;
    opens->byParent += walkOpens.byParent;
  }
  return out;
}

std::string UpperExtension(std::string_view file) {
  const std::string_view name = NameOf(file);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return ext;
}

}  // namespace kws::app
