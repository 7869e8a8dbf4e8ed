#pragma once
// The platform's date-time: a double counting days from 30 December 1899; the fraction is the
// time of day.

namespace kv {

using TDateTime = double;

// Throws EConvertError ("Invalid argument to date encode") for a date that does not exist.
TDateTime EncodeDate(int year, int month, int day);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
// Today's local date, without time of day.
TDateTime Today();

}  // namespace kv
