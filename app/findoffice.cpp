// Word and WPS documents, searched through the office automation layer
// (office): the application object is had from the layer, the document
// opened hidden and read-only, each keyword looked for with the document's
// find, and the document closed.
//
// A document of no bytes that the search may read is handed to the application as such
// (OpenEmpty), so that our readers refuse it from its status, unopened, in the words they refuse
// any file of no known start with; an application that refuses every empty document alike says
// so once for all (EmptyReason), without an error raised and caught a document. Any other document
// is opened by its name in its open folder (OpenIn), never by its whole path.
//
// Two choices differ from a plain reading of the routines, both so that no
// document is silently skipped and no message nags: when Word cannot be had,
// the same document is searched through WPS at once (instead of being reported
// as not containing the keywords); and each "could not create" message is shown
// at most once per run (the WPS message only when `haswps` turns false, which
// happens once a run because the worker sets it true at the start of every
// run).
#include "app/findoffice.h"

#include "app/keywords.h"
#include "platform/filebytes.h"

namespace kws::app {

namespace {

OfficeAutomation& AutomationOf(const TOfficeSearchState& state) {
  static OwnOfficeAutomation own;
  return state.automation ? *state.automation : own;
}

void ShowMessage(const TOfficeSearchState& state, const char16_t* text) {
  if (state.showmessage) state.showmessage(text);
}

void TellNotRead(const TOfficeSearchState& state, const std::filesystem::path& file,
                 const std::exception& x) {
  if (state.notread) state.notread(file, x.what());
}

// Steps 2 to 6 of both routines, once the application object is had.
bool SearchDocument(const TOfficeSearchState& state, OfficeApplication& application,
                    const std::filesystem::path& file, std::u16string_view findtxt) {
  application.SetVisible(false);  // a failure here is not handled: it ends the run
  if (state.empty) {
    // A document of no bytes refused alike every time is told so without an error raised a file
    // (a folder of thousands of empty documents).
    if (const std::optional<std::string> why = application.EmptyReason()) {
      if (state.notread) state.notread(file, *why);
      return false;
    }
  }
  std::unique_ptr<OfficeDocument> document;
  try {
    document = state.empty  ? application.OpenEmpty(file)
               : state.name ? application.OpenIn(state.dir, state.name, file)
                            : application.Open(file);
  } catch (const std::exception& x) {
    // Missing, protected, encrypted or unreadable: not found, no message box; the view hears why.
    TellNotRead(state, file, x);
    return false;
  }
  if (!document) return false;
  bool result = false;
  try {
    result = document->FindAny(SplitKeywords(findtxt));
    if (state.readinpart) {
      const WordTextLost lost = document->lost();
      if (!lost.empty()) state.readinpart(file, lost);
    }
    document->Close();
  } catch (const std::exception& x) {
    // The document is released without being closed; a find that failed found
    // nothing, a close that failed keeps what the find said.
    if (!result) TellNotRead(state, file, x);
  }
  return result;
}

}  // namespace

bool findinword(const std::filesystem::path& file, std::u16string_view findtxt, TOfficeSearchState& state) {
  std::unique_ptr<OfficeApplication> word = AutomationOf(state).Connect(OfficeProgram::Word);
  if (!word) {
    if (state.hasword) ShowMessage(state, kWordMissingMessage);
    state.hasword = false;
    return findinwps(file, findtxt, state);
  }
  return SearchDocument(state, *word, file, findtxt);
}

bool findinwps(const std::filesystem::path& file, std::u16string_view findtxt, TOfficeSearchState& state) {
  std::unique_ptr<OfficeApplication> wps = AutomationOf(state).Connect(OfficeProgram::Wps);
  if (!wps) {
    if (state.haswps) ShowMessage(state, kWpsMissingMessage);
    state.haswps = false;
    return false;
  }
  return SearchDocument(state, *wps, file, findtxt);
}

TFileAnswer TOfficeRoutine::Search(const TFileToSearch& file, std::u16string_view findtxt) {
  TFileAnswer answer;
  // A file of no bytes the search may read needs no other look-up (it is there, and no folder).
  const bool empty = kws::IsEmptyReadableFile(file.dir(), file.name());
  if (!empty) answer.notread = LookUpFile(file, &answer.file);
  if (answer.notread) return answer;
  const std::filesystem::path& path = file.path();  // the document's name to the application
  // The reader's reasons come back through the state's hooks for this one document.
  struct Hooks {
    TOfficeSearchState& state;
    ~Hooks() {
      state.notread = nullptr;
      state.readinpart = nullptr;
      state.empty = false;
      state.name = nullptr;
    }
  } hooks{state_};
  state_.empty = empty;
  state_.dir = file.dir();
  state_.name = file.name();
  state_.notread = [&answer](const std::filesystem::path&, const std::string& why) {
    if (!answer.notread) answer.notread = why;
  };
  state_.readinpart = [&answer](const std::filesystem::path&, const WordTextLost& lost) {
    // Each kept by the kind its reader handed with it (NoticeOf): a loss, the text read whole from
    // damaged bytes, faults read past.
    answer.Tell(lost);
  };
  if (kind_ == TKind::Word)
    answer.found = state_.hasword ? findinword(path, findtxt, state_) : findinwps(path, findtxt, state_);
  else if (state_.haswps)
    answer.found = findinwps(path, findtxt, state_);
  return answer;
}

}  // namespace kws::app
