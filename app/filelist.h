// Listing the files of a folder tree by name masks.
//
// The masks ("*.doc,*.pdf") are taken one after another; each takes every file of the folder and
// of all its subfolders whose whole name matches it ("*" any run of characters, "?" one
// character), without regard to the case of the letters a to z, so "REPORT.DOC" is listed under
// "*.doc" and "*.doc" never takes "x.docx". The result is grouped by mask in mask order; within a
// mask the files of a folder come before those of its subfolders; nothing is sorted. Each file is
// listed once, under the first mask that takes it: masks that overlap ("*.xls,*.XLS", "*.txt,a.*")
// never make a file searched, counted or shown twice.
// A subfolder that cannot be read (no permission, or a path longer than the system takes) is
// skipped and the listing goes on; each such folder is handed back with the system's reason, so
// that the files it holds are reported as not listed instead of vanishing. A folder that cannot be
// read at all gives no files. Symbolic links to folders are not followed (so a link cycle cannot
// loop), and a folder met again (by its device and inode: a folder mounted inside itself) is
// passed over, so that each folder is listed once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kws::app {

// Splits a mask text at "," and blanks; empty pieces are dropped.
std::vector<std::string> SplitMasks(std::string_view masks);

// True when the whole name (UTF-8) matches the mask, ignoring the case of a to z.
bool MatchesMask(std::string_view name, std::string_view mask);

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

// What a walk did, for those who count its work: the folders it opened.
struct TWalkCounts {
  size_t foldersOpened = 0;
};

// The files of a listing, in its order, kept compactly: each folder as its parent's number and its
// name, each file as its folder's number and its name, the names side by side in one text. A tree
// of many files and folders costs little more than their names, however deep, and a path is made
// only when it is asked for.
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
  // Its full path: its folder joined with its name.
  std::filesystem::path path(size_t i) const { return folder(i) / name(i); }

 private:
  friend class TListedFolders;
  friend TListing ListFiles(const std::filesystem::path&, std::string_view, std::vector<TUnlisted>*,
                            TWalkCounts*);
  struct TEntry {
    size_t name;  // offset in names_
    uint32_t folder;
  };
  struct TFolder {
    uint32_t parent;    // number of the folder it was listed in (the searched folder: 0, itself)
    uint32_t pathSize;  // of its whole path
    size_t name;        // offset in names_ (the searched folder: none)
  };
  std::string FolderPath(uint32_t folder) const;
  std::string root_;              // the searched folder's path
  std::vector<TFolder> folders_;  // [0] the searched folder
  std::string names_;             // each name followed by a NUL
  std::vector<TEntry> entries_;
};

// The folders of a listing held open, for looking up and opening the files they hold by their
// names: a folder is opened by its name in the nearest folder on its way that is held (its parent,
// when the folders are taken in the listing's order), so that each costs the look-up of one name,
// not of its whole path, which for a folder thousands deep is thousands of names. A folder none of
// whose nearest kKept folders on the way is held is opened by its whole path. The deepest kKept
// folders on the way to the folder opened last are held, so a tree thousands deep holds no more
// descriptors than that. The descriptors are for look-ups only (O_PATH): a folder is opened as a
// whole path would open it, with the right to pass through its parents, not to list it.
class TListedFolders {
 public:
  static constexpr size_t kKept = 16;
  // What it did, for those who count its work: folders opened by their name in a held folder,
  // and by their whole path.
  struct TCounts {
    size_t byName = 0;
    size_t byPath = 0;
  };

  explicit TListedFolders(const TListing& listing) : listing_(listing) {}
  ~TListedFolders();
  TListedFolders(const TListedFolders&) = delete;
  TListedFolders& operator=(const TListedFolders&) = delete;

  // The descriptor of the listing's folder `folder`, held until a folder off its way is opened;
  // -1 with errno set when it (or a folder on its way) cannot be opened.
  int Open(uint32_t folder);
  const TCounts& counts() const { return counts_; }

 private:
  void Hold(uint32_t folder, int fd);
  void Release(size_t keep);  // lets all but the first `keep` held folders go
  const TListing& listing_;
  std::vector<std::pair<uint32_t, int>> held_;  // the folders from the shallowest, with their descriptors
  std::vector<uint32_t> way_;                   // reused by Open
  TCounts counts_;
};

// The files under `folder` matching the masks (UTF-8, comma-joined). The folders that could not
// be listed go to `unlisted` when given, in the order met; `counts`, when given, takes what the
// walk did.
TListing ListFiles(const std::filesystem::path& folder, std::string_view masks,
                   std::vector<TUnlisted>* unlisted = nullptr, TWalkCounts* counts = nullptr);

// The file's extension with its dot, taken from the last "." of the name (".txt" of ".txt"),
// with a to z upper-cased; empty when the name has no dot. `file` is a path or a name alone.
std::string UpperExtension(std::string_view file);

}  // namespace kws::app
