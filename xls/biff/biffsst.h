// The shared-string table of a legacy workbook: the SST record and its CONTINUE records (layout
// in biffcells.cpp) read into the model's table, on the record loop's thread or, for a large
// table, on a thread of its own while the loop goes on with the rest of the file.
//
// Design choice: the table is read ahead on a thread only where that is safe and pays: a BIFF8
// stream read in clear (decryption keeps a position state of its own), the normal storing mode
// (the direct-read events fire in file order), a table announcing at least
// SSTThreadThreshold() strings, and a model table still empty. The thread reads the table's
// records through a reader of its own over the stream's bytes (TXLSStream::CopyAtShared) into a
// table of its own, while the loop steps over the records at once. Nothing on the loop's thread
// sees the model's table before the reading is settled: every member of the table settles it
// first (TXc12PendingSST), and so does every warning or error of the load, so that the table's
// own warnings come first, in their place under the load's cap, exactly as when it is read in
// line. A LABELSST meanwhile stores its cell at once when its entry is there already (the
// thread publishes its progress every few entries), counting the use in the entry itself, and
// waits for the thread otherwise; an index the table turns out not to hold settles it and takes
// the usual road (warning 2002, an empty text). The load settles the table at its end, also
// when it ends in an error; the thread never outlives the load and never lets an exception out.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "xls/model/xlssst.h"

namespace xls {
class TXc12Font;
class TXc12Fonts;
}  // namespace xls

namespace xls::biff {

class TXLSReadII;

// Where the records of a table come from and where its warnings go.
class TSSTRecords {
 public:
  // The body of the next record when it is a CONTINUE: where it lies, or copied into `part`
  // (then `body` views it); false when the next record is another or none. The bodies given
  // before are not looked at again.
  virtual bool NextContinue(std::span<const uint8_t>& body, std::vector<uint8_t>& part) = 0;
  // The bytes of the stream behind the records taken so far.
  virtual uint64_t BytesLeft() const = 0;
  virtual void Warning(std::u16string_view text, int32_t number) = 0;

 protected:
  ~TSSTRecords() = default;
};

// The model font of a rich-text run's font index.
using TSSTFontOf = std::function<TXc12Font*(uint16_t)>;

// How far a table read on another thread has come: the entries there so far, published every
// few entries, and whether the reading has ended.
class TSSTProgress {
 public:
  static constexpr uint32_t kDone = 0x80000000u;
  // The reading thread: the table has room for `count` entries, so its slots do not move while
  // that many are added; only those are published before the end.
  void Reserved(size_t count) { FReserved = count; }
  void Publish(uint32_t entries) {
    if (entries <= FReserved) Store(entries);
  }
  void Finish(uint32_t entries) { Store(entries | kDone); }
  // The loop's thread: true once entry `index` is there; waits while it may still come, false
  // when the reading ended without it.
  bool WaitFor(uint32_t index) {
    if (index < (FReady.load(std::memory_order_acquire) & ~kDone)) return true;
    return WaitLonger(index);
  }

 private:
  void Store(uint32_t value);
  bool WaitLonger(uint32_t index);
  std::atomic<uint32_t> FReady{0};
  std::atomic<uint32_t> FWaitsFor{0};  // entries the loop's thread waits for (0: it does not wait)
  size_t FReserved = 0;                // of the reading thread
};

// Reads the strings of the table whose SST body is `body` into `sst`: texts, rich-text runs
// (fonts by `fontOf`), phonetic data passed over. A table that ends early or splits a string
// wrongly keeps the strings before and warns; a string of an unknown kind raises. The table's
// CONTINUE records are all taken, also then. `progress` (may be nullptr) is told the entries.
void ReadSharedStrings(std::span<const uint8_t> body, TSSTRecords& records, TXc12DataSST& sst,
                       const TSSTFontOf& fontOf, TSSTProgress* progress = nullptr);

// The strings a table must announce to be read on a thread of its own; tests set it (0: every
// table that may be).
uint32_t SSTThreadThreshold();
void SetSSTThreadThreshold(uint32_t strings);
// The tables read on a thread of their own so far in this process (tests tell the roads apart).
uint64_t SSTThreadsStarted();

// A table read on a thread of its own.
class TSSTReadAhead final : public TXc12PendingSST {
 public:
  // Starts reading the table whose SST record (body `body`) the loop of `reader` holds now into
  // `sst`, when it is safe and pays (see above); nullptr when not, and the caller reads it.
  static std::unique_ptr<TSSTReadAhead> Start(TXLSReadII& reader, std::span<const uint8_t> body,
                                              TXc12DataSST& sst, const TXc12Fonts& fonts);
  ~TSSTReadAhead();
  TSSTReadAhead(const TSSTReadAhead&) = delete;
  TSSTReadAhead& operator=(const TSSTReadAhead&) = delete;

  bool Pending() const { return !FSettled; }
  // While pending: true once entry `index` is there (see TSSTProgress::WaitFor).
  bool WaitFor(uint32_t index) { return FProgress.WaitFor(index); }
  // Counts a use of entry `index`, which WaitFor found.
  void CountUse(int32_t index) {
    if (FSettled)
      FMain.UsesString(index);
    else
      FTable->CountUse(index);
  }
  // Waits for the thread, moves the entries into the model's table and reports the table's
  // warnings and its error (warning 2003 of the SST record, as the loop gives it); an error of
  // another kind (memory, the file) is raised. Once; the model's table settles it.
  void Settle() override;

 private:
  TSSTReadAhead(TXLSReadII& reader, std::span<const uint8_t> body, TXc12DataSST& sst,
                const TXc12Fonts& fonts);
  void Run() noexcept;

  TXLSReadII& FReader;
  TXc12DataSST& FMain;
  std::unique_ptr<TXc12DataSST> FTable;  // read by the thread
  std::vector<uint8_t> FBody;            // the SST record's body
  std::vector<TXc12Font*> FFonts;        // the model's fonts when the SST record came
  size_t FFrom = 0;                      // stream offset of the record after the SST record
  int32_t FRecordNumber = 0;             // of the SST record
  int64_t FRecordStart = 0;              // stream offset of its header
  // Left by the thread for Settle.
  std::vector<std::pair<std::u16string, int32_t>> FWarnings;
  std::exception_ptr FError;
  TSSTProgress FProgress;
  bool FSettled = false;
  std::thread FThread;
};

}  // namespace xls::biff
