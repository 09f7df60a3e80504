#include "app/filelist.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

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

struct TDirCloser {
  void operator()(DIR* d) const { ::closedir(d); }
};

std::string Reason(int error) { return std::generic_category().message(error); }

}  // namespace

TListing ListFiles(const std::filesystem::path& folder, std::string_view masks,
                   std::vector<TUnlisted>* unlisted) {
  TListing out;
  const std::vector<std::string> maskList = SplitMasks(masks);
  if (maskList.empty()) return out;
  std::vector<std::vector<TListing::TEntry>> groups(maskList.size());

  // One walk of the tree; each file goes to the group of the first mask it matches.
  // Folders wait on a stack (by number) so that a deep tree costs no recursion.
  out.folders_.push_back(folder);
  std::vector<uint32_t> pending{0};
  std::vector<std::string> subfolders;
  while (!pending.empty()) {
    const uint32_t dirIndex = pending.back();
    pending.pop_back();
    const auto report = [&](int error) {
      if (unlisted) unlisted->push_back({out.folders_[dirIndex], Reason(error)});
    };
    const std::unique_ptr<DIR, TDirCloser> d(::opendir(out.folders_[dirIndex].c_str()));
    if (!d) {
      report(errno);
      continue;
    }
    subfolders.clear();
    for (;;) {
      errno = 0;
      const dirent* e = ::readdir(d.get());
      if (!e) {
        if (errno != 0) report(errno);  // the entries after a failure are not listed
        break;
      }
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      const TKind kind = KindOf(d.get(), *e);
      if (kind == TKind::LinkedFolder) continue;  // not followed
      if (kind == TKind::Folder) {
        subfolders.emplace_back(name);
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
    for (auto r = subfolders.rbegin(); r != subfolders.rend(); ++r) {
      pending.push_back(static_cast<uint32_t>(out.folders_.size()));
      out.folders_.push_back(out.folders_[dirIndex] / *r);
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
