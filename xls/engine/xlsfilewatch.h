// The watch of a component's file: what became of the file a component was loaded from.
//
// The watch follows the file through kws::FileWatch (the folder's change notifications, filtered
// to that file). There is no message loop in the engine to carry a timer, so the owner polls:
// `Poll` answers what became of the file since the last poll and fires `OnChange` inside that
// call, on the caller's thread. The component is used by one thread at a time, so a handler may
// act on it at once (reload, clear); a watcher thread would have fired the event while another
// thread loads, and a thread that only queued the news would still need the owner to look.
// Polling never waits, and neither do starting and stopping, so the watch never holds up a load
// or the search.
//
// Design choice: the watch lives beside the component (which never sees files) and ends when the
// component no longer holds the file: after a Clear or a version switch (the component's
// ClearCount moved on), after a load of any other file, of bytes or of a stream (its file name
// no longer names the watched file), and with the watch object. A reload of the watched file,
// under any spelling of its name and even one that fails, keeps it.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/filewatch.h"
#include "xls/model/xlsbook.h"

namespace xls {

// What became of the watched file: Changed, Replaced (another file under its name) or Deleted.
using TXLSFileChange = kws::FileChange;
using TXLSFileChangeEvent = std::function<void(TXLSBook& sender, TXLSFileChange change)>;

// Watches the file of one component, which must outlive it.
class TXLSFileWatch {
 public:
  explicit TXLSFileWatch(TXLSBook& book) : FBook(book) {}
  TXLSFileWatch(const TXLSFileWatch&) = delete;
  TXLSFileWatch& operator=(const TXLSFileWatch&) = delete;

  // Setting true watches the component's file and answers whether the watch runs (false without
  // a file name or when its folder cannot be watched); setting false stops it.
  bool SetActive(bool on);
  // True while the watch runs and the component still holds the watched file.
  bool Active();
  const TXLSFileChangeEvent& OnChange() const { return FOnChange; }
  void SetOnChange(TXLSFileChangeEvent e) { FOnChange = std::move(e); }
  // What became of the watched file since the last poll; fires OnChange (on this thread) when
  // something did. Never waits.
  TXLSFileChange Poll();

 private:
  TXLSBook& FBook;
  kws::FileWatch FWatch;
  uint64_t FClears = 0;  // the component's ClearCount when the watch started
  TXLSFileChangeEvent FOnChange;
};

}  // namespace xls
