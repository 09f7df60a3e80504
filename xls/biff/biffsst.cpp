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

void ReadSharedStrings(std::span<const uint8_t> first, TSSTRecords& records, TXc12DataSST& sst,
                       const TSSTFontOf& fontOf) {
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
    // Room is made once, for a load's first table: a table repeated would otherwise move the whole
    // table to room for the rest of the stream at every record (the square of the count); the
    // strings of a later one are added as they come.
    if (sst.TotalCount() == 0)
      sst.Reserve(size_t(std::min<uint64_t>(unique, (r.TotalBytes() + records.BytesLeft()) / 3)));
    std::u16string wide;
    std::vector<uint8_t> narrow;
    std::vector<uint8_t> runBytes;
    // A table that announces more strings than its records hold, or whose string runs past them,
    // keeps the strings read before; what it lacks is told where a cell names a string it does not
    // hold (2002, with the cell), so a table whose count alone is too high, as writers leave it,
    // loses nothing and says nothing. One whose characters continue in UTF-16 under a flag byte
    // that is not 1 while the string so far is 8-bit is damaged inside, and warns.
    const auto damaged = [&](std::u16string_view text) {
      records.Warning(text, XLSWARN_BIFF_RECORD_SKIPPED);
    };
    for (uint32_t i = 0; i < unique; ++i) {
      uint16_t cch;
      uint8_t flags;
      if (!r.ReadU16(cch) || !r.ReadU8(flags)) return;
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
      if ((flags & 0x08) && !r.ReadU16(runs)) return;
      if ((flags & 0x04) && !r.ReadU32(extRst)) return;
      bool isWide, splitError;
      if (r.ReadChars(cch, (flags & 1) != 0, wide, narrow, isWide, &splitError) < cch) {
        if (splitError) damaged(u"SST split error: unicode part in compressed string.");
        return;
      }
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
      if (!whole) return;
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

}  // namespace xls::biff
