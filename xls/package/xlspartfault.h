// The one wording of how the reading of a part ended, for every reader that keeps what a part gave
// before a fault (a workbook's sheets, shared strings, comments and chart sheets, the
// word-processing main part): the entry's damage, the fault of its XML, the faults read past. The
// fault itself is found by the entry's one rule (TXLSEntryBytes::FaultOf, xlszip.h); this unit
// says it, and says what kind of telling it is, so that the workbook reader's warning numbers and
// the Word reader's notices follow from one place.
// Design: the kinds are the package's own, not warning numbers, because the package layer sits
// below the model that numbers warnings (the workbook reader maps them: WarningOf).
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "xls/package/xlszip.h"

namespace xls {

class TXpgReadXML;

// What a telling of a part's reading says: content lost (the reading ended before the part's
// end, or at a fault of its XML); the part read whole from bytes whose CRC-32 alone failed, its
// XML read to the end of its document element with no fault (nothing dropped, though what was
// read may differ from what was written); faults of the XML read past in sound bytes (nothing
// lost).
enum class TPartToldKind { Lost, ReadWhole, ReadPast };

struct TPartTold {
  TPartToldKind kind = TPartToldKind::Lost;
  std::string text;  // after the part's name
};

// " as they inflated, where they may differ from what was written" (`plural`; else "it"): what
// was read from damaged bytes, after "read" or "read whole".
std::string AsInflatedText(bool plural);

// What a reader kept of a part whose entry is damaged (`part`'s FaultOf gave Damage; `xmlFault`:
// the text of the fault its reading raised), after the part's name: `content` names what the part
// holds ("cells", "text"), `plural` picks its verb. A part whose CRC-32 alone failed, every byte
// read by the reader and its XML read to the end of its document element (ReadWhole: a fault of
// the XML or an early end in such bytes ends the reading at the fault instead), had nothing
// dropped, though its bytes may differ from those written: "did not match its checksum, its cells
// read whole as they inflated, where they may differ from what was written (...)", kind
// ReadWhole. Otherwise what came before the end of the reading (a fault, the damage) was read as
// it inflated and may differ, and what follows it is not read: Lost, the fault that ended the
// reading named after the damage when it was not the damage.
TPartTold DamageTold(const TXLSEntryBytes& part, std::string_view content, bool plural,
                     std::string_view xmlFault);

// A part whose XML cannot be read past a fault, its bytes sound, after the part's name: "cannot
// be read past a fault, the cells after it are not read (why)".
std::string NotReadPastFaultText(std::string_view content, bool plural, std::string_view why);

// The fault `e` that ended a reading of `part` that keeps what came before it (call it from the
// handler of `e`): asked of the entry's one rule (TXLSEntryBytes::KeepBeforeFault, which throws a
// fault of the frame and the reader's own again), then told: the damage (DamageTold) or the XML's
// fault (NotReadPastFaultText, Lost).
TPartTold PartEndTold(TXLSEntryBytes& part, const std::exception& e, std::string_view content, bool plural);
// The same where the rule was asked already (`fault`: Damage or Xml; `why`: the fault's text).
TPartTold PartEndTold(const TXLSEntryBytes& part, TEntryFault fault, std::string_view content, bool plural,
                      std::string_view why);

// The faults the last load of `reader` stepped over (TXpgReadXML::SteppedOverText), kind ReadPast:
// nothing lost. None when it stepped over none.
std::optional<TPartTold> SteppedOverTold(const TXpgReadXML& reader);

}  // namespace xls
