/*
 * Builds the engine's exception text. A place is rendered as its part, line, column and an offset
 * named by its unit, and RethrowAsXLSRWException turns the exception in flight, including a
 * compound file's error, into XLSRWException with that place appended to what().
 */
#include "xls/base/xlsexception.h"

#include <utility>

#include "platform/cfb.h"
#include "platform/textcodec.h"

namespace xls {

namespace {

// The place is appended only when it is known and the message does not already state it in its own
// words.
std::string WithPlace(std::string message, const TXLSErrorPlace& place) {
  if (place.Known() && !place.InMessage) message += " (" + kws::Utf16ToUtf8(place.Text()) + ")";
  return message;
}

// A compound file's error places its fault in the file as a whole: the part is only named when
// the error came from reading one of its streams.
TXLSErrorPlace PlaceOf(const kws::CfbError& e, std::u16string_view part) {
  using At = kws::CfbError::At;
  // What each kind of position but At::Nothing counts, in the order of At.
  static constexpr TXLSOffsetOf kOf[] = {TXLSOffsetOf::Sector, TXLSOffsetOf::MiniSector,
                                         TXLSOffsetOf::DirectoryEntry, TXLSOffsetOf::File,
                                         TXLSOffsetOf::Stream};
  TXLSErrorPlace place;
  if (e.Where() == At::Nothing) return place;
  // Where() - 1 indexes kOf because At::Nothing, returned above, has no entry.
  place.OffsetOf = kOf[static_cast<size_t>(e.Where()) - 1];
  place.Offset = int64_t(e.Position());
  if (e.Where() == At::StreamOffset) place.Part = part;
  return place;
}

}  // namespace

std::u16string TXLSErrorPlace::Text() const {
  // Pieces are joined with ", " only after something precedes them, and negative fields are
  // skipped: Part "xl/workbook.xml" with Offset 0 of EntryData gives "xl/workbook.xml, byte offset
  // 0 of the entry's inflated data".
  std::u16string t = Part;
  const auto add = [&](std::u16string_view what, int64_t v) {
    if (v < 0) return;
    if (!t.empty()) t += u", ";
    t += what;
    t += u' ';
    t += kws::Utf8ToUtf16(std::to_string(v));
  };
  add(u"line", Line);
  add(u"column", Column);
  // What the offset counts, in the order of TXLSOffsetOf: its name, and what it is of.
  static constexpr std::u16string_view kWords[][2] = {{u"byte offset", u" of the stream"},
                                                      {u"byte offset", u" of the entry's inflated data"},
                                                      {u"byte offset", u" of the archive"},
                                                      {u"byte offset", u" of the file"},
                                                      {u"sector", u""},
                                                      {u"mini sector", u""},
                                                      {u"directory entry", u""}};
  const auto& words = kWords[static_cast<size_t>(OffsetOf)];
  add(words[0], Offset);
  // The suffix follows only when the offset was written.
  if (Offset >= 0) t += words[1];
  return t;
}

// what() gets the message with the place appended, while Message() keeps the bare text.
XLSRWException::XLSRWException(std::u16string_view message, TXLSErrorPlace place)
    : std::runtime_error(WithPlace(kws::Utf16ToUtf8(message), place)),
      FMessage(message),
      FPlace(std::move(place)) {}

XLSRWException::XLSRWException(const std::string& utf8Message, TXLSErrorPlace place)
    : std::runtime_error(WithPlace(utf8Message, place)),
      FMessage(kws::Utf8ToUtf16(utf8Message)),
      FPlace(std::move(place)) {}

XLSPlacedError::XLSPlacedError(const std::string& utf8Message, TXLSErrorPlace place)
    : std::runtime_error(WithPlace(utf8Message, place)), FMessage(utf8Message), FPlace(std::move(place)) {}

// The bare throw rethrows the exception being handled, so the order of the catches matters: both
// engine types derive from std::runtime_error and must be tried before std::exception.
void RethrowAsXLSRWException(std::u16string_view part) {
  try {
    throw;
  } catch (const XLSRWException& e) {
    // A place that is already known is kept; the part is only added to an error that has no place.
    if (e.Place().Known() || part.empty()) throw;
    throw XLSRWException(e.Message(), TXLSErrorPlace{std::u16string(part)});
  } catch (const XLSPlacedError& e) {
    TXLSErrorPlace place = e.Place();
    // Line, column and offset are kept; the part fills in only where the error named none.
    if (place.Part.empty()) place.Part = part;
    throw XLSRWException(e.Message(), std::move(place));
  } catch (const kws::CfbError& e) {
    throw XLSRWException("compound file: " + e.Why(), PlaceOf(e, part));
  } catch (const std::exception& e) {
    throw XLSRWException(std::string(e.what()), TXLSErrorPlace{std::u16string(part)});
  }
}

}  // namespace xls
