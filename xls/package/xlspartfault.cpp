/*
 * Builds the one wording of how a part's reading ended, for the readers that keep what a part gave
 * before a fault. The exception overload of PartEndTold asks the entry's KeepBeforeFault, which
 * may throw again, and passes its answer to the second overload. That overload sends Damage to
 * DamageTold and every other fault to NotReadPastFaultText, which is told as Lost.
 */
#include "xls/package/xlspartfault.h"

#include "xls/package/xpgreadxml.h"

namespace xls {

std::string AsInflatedText(bool plural) {
  const std::string they = plural ? "they" : "it";
  // With `plural` true this gives " as they inflated, where they may differ from what was
  // written"; with false, "it" takes the place of "they".
  return " as " + they + " inflated, where " + they + " may differ from what was written";
}

TPartTold DamageTold(const TXLSEntryBytes& part, std::string_view content, bool plural,
                     std::string_view xmlFault) {
  const std::string what(content);
  // A part read whole is told as ReadWhole before its end is looked at, so Ended does not matter
  // for it.
  if (part.ReadWhole())
    return {TPartToldKind::ReadWhole, "did not match its checksum, its " + what + " read whole" +
                                          AsInflatedText(plural) + " (" + part.Damage() + ")"};
  const std::string mayDiffer = " read" + AsInflatedText(plural);
  // AtFault names the XML fault after the damage, and BeforeDamage gives the count of bytes handed
  // on. Any other end, AtDamage among them, falls to the default wording.
  switch (part.Ended()) {
    case TXLSEntryBytes::TEnded::AtFault:
      return {TPartToldKind::Lost, "is damaged, its reading ended at a fault before the damage: the " + what +
                                       " before it" + mayDiffer + ", the " + what + " after it not read (" +
                                       part.Damage() + "; the fault: " + std::string(xmlFault) + ")"};
    case TXLSEntryBytes::TEnded::BeforeDamage:
      return {TPartToldKind::Lost, "is damaged, its reading ended before its end: the " + what + mayDiffer +
                                       ", the " + what + " after the first " +
                                       std::to_string(part.BytesHanded()) + " bytes not read (" +
                                       part.Damage() + ")"};
    default:
      return {TPartToldKind::Lost, "is damaged: the " + what + " before the damage" + mayDiffer + ", the " +
                                       what + " after it not read (" + part.Damage() + ")"};
  }
}

std::string NotReadPastFaultText(std::string_view content, bool plural, std::string_view why) {
  // `plural` only picks the verb: with content "cells" and plural true, the text reads "the cells
  // after it are not read (why)".
  return "cannot be read past a fault, the " + std::string(content) + " after it" +
         (plural ? " are" : " is") + " not read (" + std::string(why) + ")";
}

TPartTold PartEndTold(TXLSEntryBytes& part, const std::exception& e, std::string_view content, bool plural) {
  return PartEndTold(part, part.KeepBeforeFault(e), content, plural, e.what());
}

TPartTold PartEndTold(const TXLSEntryBytes& part, TEntryFault fault, std::string_view content, bool plural,
                      std::string_view why) {
  // Any fault other than Damage, such as Xml, is told as Lost with the not-read-past wording.
  if (fault == TEntryFault::Damage) return DamageTold(part, content, plural, why);
  return {TPartToldKind::Lost, NotReadPastFaultText(content, plural, why)};
}

std::optional<TPartTold> SteppedOverTold(const TXpgReadXML& reader) {
  // A load that stepped over no fault gives no telling at all, rather than an empty ReadPast.
  if (reader.SteppedOver() == 0) return std::nullopt;
  return TPartTold{TPartToldKind::ReadPast, reader.SteppedOverText()};
}

}  // namespace xls
