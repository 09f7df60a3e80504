// Listing the files of a folder tree by name masks.
//
// The masks ("*.doc,*.pdf") are taken one after another; each takes every file of the folder and
// of all its subfolders whose whole name matches it ("*" any run of characters, "?" one
// character), without regard to the case of the letters a to z, so "REPORT.DOC" is listed under
// "*.doc" and "*.doc" never takes "x.docx". The result is grouped by mask in mask order; within a
// mask the files of a folder come before those of its subfolders; nothing is sorted or made unique.
// A subfolder that cannot be read (no permission, or a path longer than the system takes) is
// skipped and the listing goes on; each such folder is handed back with the system's reason, so
// that the files it holds are reported as not listed instead of vanishing. A folder that cannot be
// read at all gives no files. Symbolic links to folders are not followed (so a link cycle cannot
// loop).
#pragma once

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

// The full paths of the files under `folder` matching the masks (UTF-8, comma-joined). The
// folders that could not be listed go to `unlisted` when given, in the order met.
std::vector<std::filesystem::path> getfilelist(const std::filesystem::path& folder, std::string_view masks,
                                               std::vector<TUnlisted>* unlisted = nullptr);

// The file's extension with its dot, taken from the last "." of the name (".txt" of ".txt"),
// with a to z upper-cased; empty when the name has no dot.
std::string UpperExtension(const std::filesystem::path& file);

}  // namespace kws::app
