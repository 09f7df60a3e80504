// Days of the proleptic Gregorian calendar counted from 1970-01-01, and back: what the zip
// layer's entry dates, the XML date values and the model's date serials all count with.
// Design choice: computed over 400-year eras of 146097 days counted from 0000-03-01 (the leap
// day ends each year), so that no table and no loop over years is needed, for any year.
#pragma once

#include <cstdint>

namespace xls {

// Days since 1970-01-01 of a proleptic Gregorian date, and the date of such a day count.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d);
void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d);

}  // namespace xls
