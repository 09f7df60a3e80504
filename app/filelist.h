// Listing the files of a folder tree by name masks.
//
// The masks ("*.doc,*.pdf") are taken one after another; each takes every file of the folder and
// of all its subfolders whose whole name matches it ("*" any run of characters, "?" one
// character), without regard to the case of the letters a to z, so "REPORT.DOC" is listed under
// "*.doc" and "*.doc" never takes "x.docx". The result is grouped by mask in mask order; within a
// mask the files of a folder come before those of its subfolders; nothing is sorted. Each file is
// listed once, under the first mask that takes it: masks that overlap ("*.xls,*.XLS", "*.txt,a.*")
// never make a file searched, counted or shown twice. The masks are read once a listing
// (TMaskSet): a name costs a few look-ups for the masks that are a star and a plain tail
// ("*.doc") or a plain name, and at most its length times a mask's for each other mask.
// A subfolder that cannot be read (no permission, or a path longer than the system takes) is
// skipped and the listing goes on; each such folder is handed back with the system's reason, so
// that the files it holds are reported as not listed instead of vanishing. A folder that cannot be
// read at all gives no files. Symbolic links to folders are not followed (so a link cycle cannot
// loop, and no folder outside the tree is listed under it), and a folder met again (by its device
// and inode: a folder mounted inside itself) is passed over, so that each folder is listed once.
// A folder is opened by its name in its parent's open descriptor, refusing a link in its place: a
// folder swapped for a link while the walk runs is not entered but told as changed during the run
// (kFolderChanged).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kws::app {

// Splits a mask text at "," and blanks; empty pieces are dropped.
std::vector<std::string> SplitMasks(std::string_view masks);

// True when the whole name (UTF-8) matches the mask, ignoring the case of a to z.
bool MatchesMask(std::string_view name, std::string_view mask);

// A list of masks read once, for matching many names: Match gives the number of the first mask
// that takes a name. The masks that are "*" and a plain tail ("*.doc") and the plain names are
// looked up by the name's tail and by the name; each other mask is matched in the list's order,
// only while it comes before the first mask found.
class TMaskSet {
 public:
  explicit TMaskSet(const std::vector<std::string>& masks);
  static constexpr size_t kNone = SIZE_MAX;
  // The first mask that takes the name, or kNone.
  size_t Match(std::string_view name) const;

 private:
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const;
  };
  using TIndex = std::unordered_map<std::string, size_t, THash, std::equal_to<>>;
  TIndex names_;                    // plain names, folded: the first mask's number
  TIndex tails_;                    // "*" and a plain tail: the tail folded
  std::vector<size_t> tailSizes_;   // the lengths of those tails, each once
  std::vector<std::string> masks_;  // every mask, by its number
  // The other masks' numbers, in order: by the (folded) byte a name must end with, and those that
  // end with "*" or "?".
  std::array<std::vector<size_t>, 256> byLast_;
  std::vector<size_t> any_;
  size_t others_ = 0;
};

// Whether a search can start in `folder`: it is there, it is a folder (a link to one counts) and
// its entries can be listed. Checked before a run, so that a folder that cannot be searched is
// reported instead of giving an empty run. For a folder that cannot be read, `why` (when given)
// takes the system's reason ("Permission denied", "File name too long").
enum class TFolderState { Readable, Missing, NotAFolder, Unreadable };
TFolderState CheckFolder(const std::filesystem::path& folder, std::string* why = nullptr);

// A folder whose files could not be listed, and why (the system's message).
struct TUnlisted {
  std::filesystem::path folder;
  std::string why;
};

// The reason told for a folder that was changed while the run went on: swapped for a symbolic
// link, a file or another folder after it was met. It is neither entered nor searched.
inline constexpr const char* kFolderChanged = "changed during the run (replaced by a link or another folder)";
// The reason of an error of the walk as it is told: the system's message, or kFolderChanged for
// ESTALE, which the walk gives for a folder that is not what it listed.
std::string WalkReason(int error);

// The folders a walk opened: by their name in a held folder, by a whole path (the searched
// folder's), and through ".." (a held folder's parent, reached again after the walk went deeper
// than it holds). Counted for a caller that asks (a test bounding the walk's work by the tree's
// shape); the walk itself keeps no count.
struct TFolderOpens {
  uint64_t byName = 0, byPath = 0, byParent = 0;
};

// The files of a listing, in its order, kept compactly: each folder as its parent's number and its
// name, each file as its folder's number and its name, the names side by side in one text. A tree
// of many files and folders costs little more than their names, however deep, and a path is made
// only when it is asked for. Each folder listed keeps its device and inode, so that what is
// opened later by its name can be told apart from what was listed.
class TListing {
 public:
  size_t size() const { return entries_.size(); }
  // The number of the folder the i-th file was listed in (files of one folder, under one mask,
  // follow each other), and that folder's path as listed (the searched folder, joined with the
  // names of the subfolders on the way), made when asked for, and the length of that path.
  uint32_t folderIndex(size_t i) const { return entries_[i].folder; }
  std::filesystem::path folder(size_t i) const { return FolderPath(entries_[i].folder); }
  size_t folderPathSize(size_t i) const { return folders_[entries_[i].folder].pathSize; }
  // The i-th file's name in its folder, as a C string.
  const char* name(size_t i) const { return names_.data() + entries_[i].name; }
  // Its full path: its folder joined with its name, made as one text and split once (a path
  // thousands of folders deep is thousands of parts: joining two paths would split it again).
  std::filesystem::path path(size_t i) const;

 private:
  friend class TListedFolders;
  friend TListing ListFiles(const std::filesystem::path&, std::string_view, std::vector<TUnlisted>*,
                            TFolderOpens*);
  struct TEntry {
    size_t name;  // offset in names_
    uint32_t folder;
  };
  struct TFolder {
    uint32_t parent;    // number of the folder it was listed in (the searched folder: 0, itself)
    uint32_t pathSize;  // of its whole path
    size_t name;        // offset in names_ (the searched folder: none)
    uint32_t depth;     // folders on the way down from the searched folder (itself: 0)
    dev_t dev = 0;      // device and inode as it was listed (inode 0: not opened yet)
    ino_t ino = 0;
  };
  std::string FolderPath(uint32_t folder) const;
  std::string root_;              // the searched folder's path
  std::vector<TFolder> folders_;  // [0] the searched folder
  std::string names_;             // each name followed by a NUL
  std::vector<TEntry> entries_;
};

// The folders of a listing held open, for looking up and opening what they hold by their names. A
// folder is opened by its name in the nearest folder on its way that is held, refusing a link in
// its place, so that each costs the look-up of one name, not of its whole path, which for a folder
// thousands deep is thousands of names. The deepest kKept folders on the way to the folder opened
// last are held (so a tree thousands deep holds no more descriptors than that); a folder above
// them is reached again through "..", one step a level, each step checked by device and inode
// against the listing, and only a way down from the searched folder's path when that is shorter.
// Taken in the listing's order (a walk down its tree and back up), each folder is opened a bounded
// number of times however deep the tree and however many folders stand beside each step. Every
// folder opened that was listed before must be the one listed (its device and inode): one that is
// not, or a link or a file in its place, gives -1 with errno ESTALE (told as kFolderChanged).
class TListedFolders {
 public:
  static constexpr size_t kKept = 16;

  // `flags`: how a folder is opened (O_PATH: to look up what it holds; O_RDONLY: also to list it).
  explicit TListedFolders(const TListing& listing, int flags);
  ~TListedFolders();
  TListedFolders(const TListedFolders&) = delete;
  TListedFolders& operator=(const TListedFolders&) = delete;

  // The descriptor of the listing's folder `folder`, held until a folder off its way is opened;
  // -1 with errno set when it (or a folder on its way) cannot be opened.
  int Open(uint32_t folder);
  // The same, the folders opened added to `opens`.
  int Open(uint32_t folder, TFolderOpens& opens);

 private:
  friend TListing ListFiles(const std::filesystem::path&, std::string_view, std::vector<TUnlisted>*,
                            TFolderOpens*);
  // The folders of way_ from the last held one, each by its name.
  int OpenDown(TFolderOpens& opens);
  // From the first held folder up to `to`, through "..".
  bool Climb(uint32_t to, TFolderOpens& opens);
  int OpenFromRoot(uint32_t folder, TFolderOpens& opens);
  int Checked(int fd, uint32_t folder);  // fd, or -1 (ESTALE) when it is not the listed folder
  void Hold(uint32_t folder, int fd);
  void Release(size_t keep);  // lets all but the first `keep` held folders go
  const TListing& listing_;
  int flags_;
  std::vector<std::pair<uint32_t, int>> held_;  // a way down, from the shallowest held, with descriptors
  std::vector<uint32_t> way_;                   // reused by Open
};

// The files under `folder` matching the masks (UTF-8, comma-joined). The folders that could not
// be listed go to `unlisted` when given, in the order met; the folders the walk opened are added
// to `opens` when given.
TListing ListFiles(const std::filesystem::path& folder, std::string_view masks,
                   std::vector<TUnlisted>* unlisted = nullptr, TFolderOpens* opens = nullptr);

// The file's extension with its dot, taken from the last "." of the name (".txt" of ".txt"),
// with a to z upper-cased; empty when the name has no dot. `file` is a path or a name alone.
std::string UpperExtension(std::string_view file);

}  // namespace kws::app
