// Word and WPS documents, searched for the worker.
//
// Both routines take a file's full path and the search text as typed, split it with
// SplitKeywords (blanks kept), and return true when at least one keyword is found in the
// document; a miss and every handled failure return false. They run on the search worker and
// share the run's flags with it: `hasword` and `haswps` are true at the start of every run and a
// routine turns its flag false when its means of reading documents cannot be had. The worker
// sends .doc/.docx to findinword while `hasword` holds, else to findinwps; .wps to findinwps only
// while `haswps` holds. A document that cannot be read is a miss, and why goes to `notread`; one
// read only in part is searched in what was read, and what was lost goes to `readinpart`.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/searchroutine.h"
#include "office/officeautomation.h"

namespace kws::app {

// Per-run state the office routines share with the worker.
struct TOfficeSearchState {
  bool hasword = true;
  bool haswps = true;
  // Shows a modal information box in the window; returns once the user has closed it. Called on
  // the worker, which waits meanwhile. May be empty (no window): then nothing is shown.
  std::function<void(const std::u16string&)> showmessage;
  // Where the Word and WPS applications come from; none means our own document readers
  // (OwnOfficeAutomation). Tests put a fake here.
  OfficeAutomation* automation = nullptr;
  // Told, on the worker, why a document was not read (it could not be opened or its find
  // failed: the reader's error message); the routine still answers "not found". May be empty.
  std::function<void(const std::filesystem::path& file, const std::string& why)> notread;
  // Told, on the worker, what the reading of a document told of it (OfficeDocument::lost, one text
  // each with its kind: a loss, the text read whole from damaged bytes, faults read past): the
  // document was searched in what was read. May be empty.
  std::function<void(const std::filesystem::path& file, const WordTextLost& lost)> readinpart;
  // The document in hand holds no bytes (a look-up of its status told it): the application is
  // asked to open it as such (OfficeApplication::OpenEmpty).
  bool empty = false;
  // The document in hand is opened as `name` in the open folder `dir`
  // (OfficeApplication::OpenIn), when a name is given; else by its path.
  int dir = -1;
  const char* name = nullptr;
};

// Message shown when Word documents cannot be searched.
inline constexpr char16_t kWordMissingMessage[] =
    u"创建Word对象失败，可能是你的系统中没有正确的安装Word程序。";
// Message shown when WPS documents cannot be searched.
inline constexpr char16_t kWpsMissingMessage[] = u"创建WPS对象失败，可能是你的系统中没有正确的安装WPS程序。";

bool findinword(const std::filesystem::path& file, std::u16string_view findtxt, TOfficeSearchState& state);
bool findinwps(const std::filesystem::path& file, std::u16string_view findtxt, TOfficeSearchState& state);

// The routine of one kind of office file: Word documents (.doc, .docx: findinword while
// `hasword` holds, else findinwps) or WPS documents (.wps: findinwps while `haswps` holds, else
// not read and not found, as before). A document not read answers `notread` with the reader's
// reason; one read only in part answers what was lost, each reason once with its count.
class TOfficeRoutine final : public TSearchRoutine {
 public:
  enum class TKind { Word, Wps };
  TOfficeRoutine(TOfficeSearchState& state, TKind kind) : state_(state), kind_(kind) {}
  TFileAnswer Search(const TFileToSearch& file, std::u16string_view findtxt) override;

 private:
  TOfficeSearchState& state_;
  TKind kind_;
};

}  // namespace kws::app
