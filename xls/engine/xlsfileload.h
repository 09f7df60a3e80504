// Files into components: telling a file's kind by its first bytes and handing its bytes to the
// reader of that kind, which fills the component inside its `Read`.
//
// File kinds are told by their first bytes: D0 CF 11 E0 A1 B1 a compound file (MS-CFB), 50 4B 03
// 04 a zip package (ECMA-376 Part 2), "{\rtf" a rich-text file. A compound file with a stream
// "Workbook" (BIFF8) or "Book" (BIFF5/7) is a legacy workbook; one with "EncryptionInfo" is an
// encrypted package ([MS-OFFCRYPTO]), decrypted with the component's password (or the one its
// password event gives) into the package's bytes; a bare early BIFF2-4 file has no signature and
// is known by its .xls/.xlm name and its first record, a BOF (a file so named of another start
// raises "The file is not an Excel workbook"). Anything else raises "XLSX File read error.".
//
// Design choice: the model never sees a file's bytes, so the routing sits here, beside the one
// engine, whose value holds the readers of the three kinds (`TXLSEngine::Readers`). Every load
// function below reaches one routine: the input as one byte source (bytes in memory or the open
// file), its kind told and its reader planned inside the component's one `Read`, whose one catch
// leaves the component empty on any failure, so a failed file never leaves the previous workbook
// (or half of its own) behind to be searched. A component made without an engine reads no file:
// its loads raise "No file readers: the component was made without an engine".
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/filebytes.h"
#include "xls/model/xlsbook.h"

namespace xls {

// 1 compound file, 2 zip package, 6 rich-text file, 0 anything else.
int DetectFileType(std::span<const uint8_t> data);
// The data begins with the signature (at most 16 bytes; a longer one never matches).
bool StreamHasSignature(std::span<const uint8_t> data, std::span<const uint8_t> signature);

// Loads a file (only a regular file is read). Its kind is told from its first bytes before it is
// read, so a file of no known kind fails at once whatever its size; a package above 1 MB, and a
// legacy workbook in a compound file (`ReadLegacyFile`), are read from the open file on demand,
// never copied whole into memory first (a smaller package is read whole in one call). The
// component's file name is the file's.
void LoadFromFile(TXLSBook& book, const std::filesystem::path& file);
// The same for a file its caller opened (and looked at: a search tells a missing file from an
// unreadable one by the open's state); `file` names it.
void LoadFromFile(TXLSBook& book, const kws::RegularFile& opened, const std::filesystem::path& file);
// The same for a caller that names the files it does not read itself (the search): a file refused
// before it is read (not a regular file, empty or too short for a signature, of no known kind, a
// file named .xls or .xlm that starts with no BOF) leaves the component empty and returns the
// reason instead of raising it; nothing when the file was read. A failure while reading raises as
// above.
std::optional<std::string> LoadFromFileUnlessRefused(TXLSBook& book, const kws::RegularFile& opened,
                                                     const std::filesystem::path& file);
// The same for a file that its caller knows to hold no bytes (a look-up of its status told it),
// without opening it: refused as an empty file that was opened is, in the same words.
std::optional<std::string> LoadEmptyFileUnlessRefused(TXLSBook& book, const std::filesystem::path& file);
// Bytes of any kind the component reads (`legacyName`: they came from a file named .xls or
// .xlm, so bytes without a signature are a bare early file); the file name becomes empty.
void LoadFromBytes(TXLSBook& book, std::span<const uint8_t> data, bool legacyName = false);
// The rest of a stream, as LoadFromBytes.
void LoadFromStream(TXLSBook& book, std::istream& stream);
// A legacy workbook's bytes, whatever their first bytes say.
void LoadFromStream97(TXLSBook& book, std::span<const uint8_t> data);

// An empty legacy workbook kept in the program: a compound file whose "Workbook" stream holds a
// BIFF8 workbook with one empty sheet "Sheet1" (what a component switched to the legacy version
// reads).
std::span<const uint8_t> EmptyLegacyWorkbook();

}  // namespace xls
