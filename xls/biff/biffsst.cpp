#include "xls/biff/biffsst.h"

#include <algorithm>
#include <cstdio>

#include "platform/filebytes.h"
#include "xls/biff/biffcontinue.h"
#include "xls/biff/xlsreadii.h"
#include "xls/biff/xlsstream.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsstyles.h"

namespace xls::biff {

namespace {

// Measured on an 8-core virtual machine: a thread costs the loop about 25 us to start (and
// several times that when the machine is busy) and a string about 60 ns to read, so a table
// pays from a few hundred strings on; the threshold keeps small workbooks, which a search
// over a tree reads by the thousand, on the loop's thread.
std::atomic<uint32_t> gThreadThreshold{8192};
std::atomic<uint64_t> gThreadsStarted{0};

// Entries between two publications of the reading's progress, and the entries beyond the one it
// needs that the loop's thread waits for once it has caught up with the reading (it reads the
// cells of an entry faster than the thread reads the entry: woken for every entry, both threads
// would spend their time waking each other).
constexpr uint32_t kPublishEvery = 64;
constexpr uint32_t kWaitAhead = 2048;
// Looks at the progress before the loop's thread sleeps, each after 16 pauses (about 0.2 ms in
// all on the machine measured).
constexpr int kSpinLooks = 256;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The records of a table as the reading thread takes them: through a reader of its own over the
// stream's bytes, from the offset of the record after the SST record on, in windows of its own
// for a stream read from a file. Its warnings are kept for Settle.
class TAheadRecords final : public TSSTRecords {
 public:
  TAheadRecords(const TXLSStream& stream, size_t from,
                std::vector<std::pair<std::u16string, int32_t>>& warnings)
      : FStream(stream), FPos(from), FSize(stream.DataSize()), FWarnings(warnings) {}

  bool NextContinue(std::span<const uint8_t>& body, std::vector<uint8_t>& part) override {
    part.clear();
    if (FPos > FSize || FSize - FPos < 4) return false;
    const std::span<const uint8_t> h = Bytes(FPos, 4, part);
    const uint16_t id = uint16_t(h[0] | (h[1] << 8));
    const size_t length = size_t(h[2] | (h[3] << 8));
    if (id != BIFFID_CONTINUE) return false;
    FPos += 4;
    // A body cut off by the end of the stream is what is there.
    const size_t n = std::min(length, FSize - FPos);
    part.clear();
    body = Bytes(FPos, n, part);
    FPos += n;
    return true;
  }
  uint64_t BytesLeft() const override { return FSize - std::min(FPos, FSize); }
  void Warning(std::u16string_view text, int32_t number) override { FWarnings.emplace_back(text, number); }

 private:
  // The `n` bytes at `pos`, where they lie or in the window, else copied into `copy`.
  std::span<const uint8_t> Bytes(size_t pos, size_t n, std::vector<uint8_t>& copy) {
    if (!FStream.ReadFromFile()) {
      if (const std::span<const uint8_t> v = FStream.ViewAtShared(pos, n); v.size() == n) return v;
    } else if (n <= TXLSStream::kWindowSize) {
      if (pos < FWindowAt || pos - FWindowAt > FWindowBytes || n > FWindowBytes - (pos - FWindowAt)) {
        if (!FWindow.data()) FWindow = kws::PageBuffer(TXLSStream::kWindowSize, kws::PageBuffer::Unzeroed{});
        FWindowBytes =
            FStream.CopyAtShared(pos, FWindow.data(), std::min(TXLSStream::kWindowSize, FSize - pos));
        FWindowAt = pos;
      }
      if (n <= FWindowBytes) return {FWindow.data() + (pos - FWindowAt), n};
    }
    copy.resize(n);
    copy.resize(FStream.CopyAtShared(pos, copy.data(), n));
    return copy;
  }

  const TXLSStream& FStream;
  size_t FPos;
  const size_t FSize;
  std::vector<std::pair<std::u16string, int32_t>>& FWarnings;
  kws::PageBuffer FWindow;
  size_t FWindowAt = 0, FWindowBytes = 0;
};

}  // namespace

uint32_t SSTThreadThreshold() { return gThreadThreshold.load(std::memory_order_relaxed); }
void SetSSTThreadThreshold(uint32_t strings) { gThreadThreshold.store(strings, std::memory_order_relaxed); }
uint64_t SSTThreadsStarted() { return gThreadsStarted.load(std::memory_order_relaxed); }

// ---------------------------------------------------------------------------------------------
void TSSTProgress::Store(uint32_t value) {
  FReady.store(value);
  const uint32_t waitsFor = FWaitsFor.load();
  if (waitsFor != 0 && ((value & kDone) || value >= waitsFor)) FReady.notify_all();
}

bool TSSTProgress::WaitLonger(uint32_t index) {
  const uint32_t target = index < kDone - 1 - kWaitAhead ? index + 1 + kWaitAhead : kDone - 1;
  // A reading thread at work publishes every few microseconds: the loop looks a bounded number of
  // times before it sleeps, as a sleeping thread is woken late on a virtual machine (a
  // millisecond and more on the one measured).
  for (int look = 0; look < kSpinLooks; ++look) {
    const uint32_t seen = FReady.load(std::memory_order_acquire);
    if ((seen & kDone) || seen >= target) return index < (seen & ~kDone);
    for (int k = 0; k < 16; ++k) Pause();
  }
  // The target is told before the progress is looked at, and the thread publishes before it
  // looks at the target (all sequentially consistent): either the thread sees the target and
  // wakes the loop, or the loop sees what the thread published.
  FWaitsFor.store(target);
  uint32_t seen;
  while (!((seen = FReady.load()) & kDone) && seen < target) FReady.wait(seen);
  FWaitsFor.store(0);
  return index < (seen & ~kDone);
}

// ---------------------------------------------------------------------------------------------
void ReadSharedStrings(std::span<const uint8_t> first, TSSTRecords& records, TXc12DataSST& sst,
                       const TSSTFontOf& fontOf, TSSTProgress* progress) {
  TBIFFContinueReader r;
  r.Add(first);
  std::vector<uint8_t> part;
  std::span<const uint8_t> body;
  // The continuation bodies are read when the strings reach them, where they lie when they can
  // be: the strings are copied once, into the table, and the bodies read before are let go, so
  // that a long table is read in the memory of a few records.
  const auto next = [&] { return records.NextContinue(body, part); };
  r.SetMore([&] {
    if (!next()) return false;
    if (part.empty())
      r.AddView(body);
    else
      r.Add(std::move(part));
    return true;
  });

  const auto readStrings = [&] {
    uint32_t total, unique;
    if (!r.ReadU32(total) || !r.ReadU32(unique)) return;
    // Each string takes at least its 3-byte header.
    const size_t room = size_t(std::min<uint64_t>(unique, (r.TotalBytes() + records.BytesLeft()) / 3));
    sst.Reserve(room);
    if (progress) progress->Reserved(room);
    std::u16string wide;
    std::vector<uint8_t> narrow;
    std::vector<uint8_t> runBytes;
    // A table that announces more strings than its records hold, or whose string runs past them,
    // keeps the strings read before and warns; so does one whose characters continue in UTF-16
    // under a flag byte that is not 1 while the string so far is 8-bit.
    const auto damaged = [&](std::u16string_view text) {
      records.Warning(text, XLSWARN_BIFF_RECORD_SKIPPED);
    };
    constexpr std::u16string_view kMissing = u"CONTINUE record is missing in SST";
    for (uint32_t i = 0; i < unique; ++i) {
      if (progress && i % kPublishEvery == 0) progress->Publish(i);
      uint16_t cch;
      uint8_t flags;
      if (!r.ReadU16(cch) || !r.ReadU8(flags)) return damaged(kMissing);
      switch (flags) {
        case 0:
        case 1:
        case 4:
        case 5:
        case 8:
        case 9:
        case 12:
        case 13:
          break;
        default: {
          char msg[64];
          std::snprintf(msg, sizeof msg, "STT: Unhandled string type in Read (%.2X)", flags);
          throw XLSRWException(msg);
        }
      }
      uint16_t runs = 0;
      uint32_t extRst = 0;
      if ((flags & 0x08) && !r.ReadU16(runs)) return damaged(kMissing);
      if ((flags & 0x04) && !r.ReadU32(extRst)) return damaged(kMissing);
      bool isWide, splitError;
      if (r.ReadChars(cch, (flags & 1) != 0, wide, narrow, isWide, &splitError) < cch)
        return damaged(splitError ? u"SST split error: unicode part in compressed string." : kMissing);
      // Runs and phonetic data cut off by the end: the string is kept (without its runs), and the
      // table ends with it.
      runBytes.resize(size_t(runs) * 4);
      const bool haveRuns = runs > 0 && r.ReadRaw(runBytes.data(), runBytes.size());
      const bool whole = haveRuns == (runs > 0) && r.Skip(extRst);
      if (haveRuns) {
        std::u16string text = isWide ? wide : std::u16string(narrow.begin(), narrow.end());
        std::vector<TXc12FontRun> fr;
        fr.reserve(runs);
        for (size_t k = 0; k < runs; ++k) {
          const uint16_t first = uint16_t(runBytes[4 * k] | (runBytes[4 * k + 1] << 8));
          const uint16_t font = uint16_t(runBytes[4 * k + 2] | (runBytes[4 * k + 3] << 8));
          if (first > text.size()) continue;
          fr.push_back({first, fontOf(font)});
        }
        sst.AddFormattedString(text, fr);
      } else if (isWide) {
        sst.AddRawString(wide.size(), wide.data());
      } else {
        sst.AddRawString(narrow.size(), narrow.data());
      }
      if (!whole) return damaged(kMissing);
    }
  };
  // The table's continuation records are its own, also those after a damaged string.
  try {
    readStrings();
  } catch (const XLSRWException&) {
    while (next()) {
    }
    throw;
  }
  while (next()) {
  }
}

// ---------------------------------------------------------------------------------------------
std::unique_ptr<TSSTReadAhead> TSSTReadAhead::Start(TXLSReadII& reader, std::span<const uint8_t> body,
                                                    TXc12DataSST& sst, const TXc12Fonts& fonts) {
  const TXLSStream& stream = reader.Stream();
  if (reader.Version() != TExcelVersion::xvExcel97 || stream.IsEncrypted() || stream.ReadCONTINUEActive() ||
      body.size() < 8 || fonts.Count() == 0)
    return nullptr;
  const uint32_t unique =
      uint32_t(body[4]) | uint32_t(body[5]) << 8 | uint32_t(body[6]) << 16 | uint32_t(body[7]) << 24;
  if (unique < SSTThreadThreshold() || unique == 0) return nullptr;
  // Settles a table read before, if any: only an empty table is read ahead.
  if (sst.TotalCount() != 0 || sst.FreeCount() != 0) return nullptr;
  std::unique_ptr<TSSTReadAhead> ahead(new TSSTReadAhead(reader, body, sst, fonts));
  try {
    ahead->FThread = std::thread([p = ahead.get()] { p->Run(); });
  } catch (const std::system_error&) {
    return nullptr;  // no thread to be had: read in line
  }
  gThreadsStarted.fetch_add(1, std::memory_order_relaxed);
  sst.SetPending(ahead.get());
  reader.Manager().Errors()->SetBeforeReport([&sst] { sst.Settle(); });
  return ahead;
}

TSSTReadAhead::TSSTReadAhead(TXLSReadII& reader, std::span<const uint8_t> body, TXc12DataSST& sst,
                             const TXc12Fonts& fonts)
    : FReader(reader), FMain(sst), FTable(std::make_unique<TXc12DataSST>()), FBody(body.begin(), body.end()) {
  // The table's settings as the model's table has them (texts of rich entries are stored by
  // them).
  FTable->SetCompressStrings(sst.CompressStrings());
  FTable->SetIsExcel97(sst.IsExcel97());
  FFonts.reserve(fonts.Count());
  for (size_t i = 0; i < fonts.Count(); ++i) FFonts.push_back(fonts.Items(i));
  const TXLSStream& stream = reader.Stream();
  FFrom = size_t(stream.Pos());
  FRecordNumber = reader.RecordNumber();
  FRecordStart = stream.Pos() - 4 - int64_t(body.size());
}

TSSTReadAhead::~TSSTReadAhead() {
  // The load settles the table before it ends; this only keeps a thread from outliving it.
  if (FThread.joinable()) FThread.join();
}

void TSSTReadAhead::Run() noexcept {
  try {
    TAheadRecords records(FReader.Stream(), FFrom, FWarnings);
    // A font index as the loop reads it: the model font after the index, else the default font.
    const TSSTFontOf fontOf = [this](uint16_t font) {
      const size_t i = size_t(font) + 1;
      return i < FFonts.size() && FFonts[i] ? FFonts[i] : FFonts[0];
    };
    ReadSharedStrings(FBody, records, *FTable, fontOf, &FProgress);
  } catch (...) {
    FError = std::current_exception();
  }
  FProgress.Finish(uint32_t(FTable->TotalCount()));
}

void TSSTReadAhead::Settle() {
  if (FSettled) return;
  FSettled = true;
  FMain.SetPending(nullptr);
  FReader.Manager().Errors()->SetBeforeReport(nullptr);
  if (FThread.joinable()) FThread.join();
  FMain.TakeEntries(*FTable);
  for (const auto& [text, number] : FWarnings) FReader.Warning(text, number);
  FWarnings.clear();
  if (const std::exception_ptr error = std::exchange(FError, nullptr)) {
    try {
      std::rethrow_exception(error);
    } catch (const XLSRWException& e) {
      FReader.SkippedRecord(e, FRecordNumber, BIFFID_SST, FRecordStart);
    }
  }
}

}  // namespace xls::biff
