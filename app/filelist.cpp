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

bool MatchesMask(std::string_view name, std::string_view mask) {
  // "*" and a literal tail (every mask the window offers, "*.xlsx"): the name's end alone, since
  // each listed file is matched against every mask.
  if (!mask.empty() && mask[0] == '*' && mask.find_first_of("*?", 1) == std::string_view::npos) {
    const std::string_view tail = mask.substr(1);
    if (name.size() < tail.size()) return false;
    const std::string_view end = name.substr(name.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
      if (FoldAscii(tail[i]) != FoldAscii(end[i])) return false;
    return true;
  }
  // Greedy matching with one back-track point for the last "*": linear for the usual masks.
  size_t n = 0, m = 0;
  size_t starM = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && mask[m] == '?') {
      ++m;
      n += SequenceLength(name, n);
    } else if (m < mask.size() && FoldAscii(mask[m]) == FoldAscii(name[n])) {
      ++m;
      ++n;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      starN += SequenceLength(name, starN);
      n = starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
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

TKind KindOf(DIR* d, const dirent& e) {
  struct stat st {};
  unsigned char type = e.d_type;
  if (type == DT_UNKNOWN) {
    if (::fstatat(::dirfd(d), e.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return TKind::File;
    type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
  }
  if (type == DT_DIR) return TKind::Folder;
  if (type != DT_LNK) return TKind::File;
  return ::fstatat(::dirfd(d), e.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode) ? TKind::LinkedFolder
                                                                             : TKind::File;
}

std::string Reason(int error) { return std::generic_category().message(error); }

// The folders on the way from the searched folder down to the folder read last, each open (its
// listing's handle), the deepest few of them: a subfolder is opened by its name in its open parent
// (one look-up, not one a folder on its whole path), and only a folder whose parent has been let
// go is opened by its whole path. A walk comes back up its tree and goes down a sibling next, so
// the parent of the next folder is nearly always kept.
class TOpenChain {
 public:
  TOpenChain() = default;
  TOpenChain(const TOpenChain&) = delete;
  TOpenChain& operator=(const TOpenChain&) = delete;
  ~TOpenChain() {
    for (const auto& [folder, d] : chain_) ::closedir(d);
  }

  // Opens `folder` (whose whole path is `path`) as a child of `parent` (kNone for the searched
  // folder): null with errno set when it cannot be.
  DIR* Open(uint32_t folder, uint32_t parent, const char* name, const std::string& path) {
    while (!chain_.empty() && chain_.back().first != parent) Pop();
    int fd = -1;
    if (!chain_.empty())
      fd = ::openat(::dirfd(chain_.back().second), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else
      fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = ::fdopendir(fd);
    if (!d) {
      const int error = errno;
      ::close(fd);
      errno = error;
      return nullptr;
    }
    if (chain_.size() == kKept) {
      ::closedir(chain_.front().second);
      chain_.erase(chain_.begin());
    }
    chain_.emplace_back(folder, d);
    return d;
  }
  // Lets the folder opened last go (one that is passed over).
  void Drop() { Pop(); }

  static constexpr uint32_t kNone = UINT32_MAX;

 private:
  void Pop() {
    ::closedir(chain_.back().second);
    chain_.pop_back();
  }
  // Each open listing holds a buffer of some 32 KB: the deepest 16 folders are kept.
  static constexpr size_t kKept = 16;
  std::vector<std::pair<uint32_t, DIR*>> chain_;
};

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

}  // namespace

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

int TListedFolders::Open(uint32_t folder) {
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  // The way up from the folder to the nearest held one, at most kKept folders long.
  way_.clear();
  size_t at = held_.size();  // where the nearest held folder on the way lies in held_
  for (uint32_t k = folder;;) {
    const auto h = std::find_if(held_.rbegin(), held_.rend(), [k](const auto& e) { return e.first == k; });
    if (h != held_.rend()) {
      at = size_t(held_.rend() - h) - 1;
      break;
    }
    way_.push_back(k);
    if (k == 0 || way_.size() > kKept) break;
    k = listing_.folders_[k].parent;
  }
  if (at == held_.size()) {
    Release(0);
    ++counts_.byPath;
    const int fd = ::open(listing_.FolderPath(folder).c_str(), kFlags);
    if (fd < 0) return -1;
    Hold(folder, fd);
    return fd;
  }
  // Down from the held folder, each folder by its name in the one above it.
  Release(at + 1);
  for (auto k = way_.rbegin(); k != way_.rend(); ++k) {
    ++counts_.byName;
    const int fd = ::openat(held_.back().second, listing_.names_.data() + listing_.folders_[*k].name, kFlags);
    if (fd < 0) return -1;
    Hold(*k, fd);
  }
  return held_.back().second;
}

TListing ListFiles(const std::filesystem::path& folder, std::string_view masks,
                   std::vector<TUnlisted>* unlisted, TWalkCounts* counts) {
  TListing out;
  const std::vector<std::string> maskList = SplitMasks(masks);
  if (maskList.empty()) return out;
  std::vector<std::vector<TListing::TEntry>> groups(maskList.size());

  // One walk of the tree; each file goes to the group of the first mask it matches.
  // Folders wait on a stack (by number) so that a deep tree costs no recursion. A folder is kept
  // as its parent's number and its name: its whole path is made only when it is asked for, and
  // while walking, in one text that holds the path of the folder read last (the parent of the
  // next folder is on that path: the walk goes depth first).
  out.root_ = folder.native();
  out.folders_.push_back({0, uint32_t(std::min<size_t>(out.root_.size(), UINT32_MAX)), 0});
  std::vector<uint32_t> pending{0};
  std::vector<size_t> subfolders;  // offsets in names_ of the subfolders' names
  std::string path;                // of the folder read last
  TOpenChain open;
  // Each folder once, however often the tree holds it (a folder mounted inside itself).
  std::unordered_set<TFolderId, TFolderIdHash> seen;
  while (!pending.empty()) {
    const uint32_t dirIndex = pending.back();
    pending.pop_back();
    const TListing::TFolder& here = out.folders_[dirIndex];
    const uint32_t parent = dirIndex == 0 ? TOpenChain::kNone : here.parent;
    if (dirIndex == 0) {
      path = out.root_;
    } else {
      path.resize(out.folders_[parent].pathSize);
      if (!path.empty() && path.back() != '/') path.push_back('/');
      path.append(out.names_.data() + here.name);
    }
    const auto report = [&](int error) {
      if (unlisted) unlisted->push_back({path, Reason(error)});
    };
    // A whole path longer than the system takes is refused as the system would refuse it, though
    // the folder could be opened in its parent.
    if (path.size() >= PATH_MAX) {
      report(ENAMETOOLONG);
      continue;
    }
    if (counts) ++counts->foldersOpened;
    DIR* const d = open.Open(dirIndex, parent, out.names_.data() + here.name, path);
    if (!d) {
      report(errno);
      continue;
    }
    struct stat st {};
    if (::fstat(::dirfd(d), &st) == 0 && !seen.insert({st.st_dev, st.st_ino}).second) {
      open.Drop();
      continue;
    }
    subfolders.clear();
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d);
      if (!e) {
        if (errno != 0) report(errno);  // the entries after a failure are not listed
        break;
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      const TKind kind = KindOf(d, *e);
      if (kind == TKind::LinkedFolder) continue;  // not followed
      if (kind == TKind::Folder) {
        subfolders.push_back(out.names_.size());
        out.names_.append(name);
        out.names_.push_back('\0');
        continue;
      }
      // Listed once, under the first mask that takes it ("*.xls,*.XLS" names one file once).
      for (size_t k = 0; k < maskList.size(); ++k) {
        if (!MatchesMask(name, maskList[k])) continue;
        groups[k].push_back({out.names_.size(), dirIndex});
        out.names_.append(name);
        out.names_.push_back('\0');
        break;
      }
    }
    // Subfolders are visited in the order met: pushed reversed onto the stack.
    const auto size = uint32_t(std::min<size_t>(path.size(), UINT32_MAX));
    out.folders_[dirIndex].pathSize = size;
    for (auto r = subfolders.rbegin(); r != subfolders.rend(); ++r) {
      pending.push_back(static_cast<uint32_t>(out.folders_.size()));
      out.folders_.push_back({dirIndex, 0, *r});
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
