// Civil-date helpers: day numbers count days from 1-Jan-1970 (day 0) in the proleptic
// Gregorian calendar, in both directions.
#pragma once
#include <cstdint>

int64_t Days_From_Civil(int64_t year, int64_t month, int64_t day);
void Civil_From_Days(int64_t days, int64_t *year, int *month, int *day);
int Days_In_Month(int64_t year, int month);
bool Is_Leap_Year(int64_t year);

// Dates reach years within 10^12 of year 0 and the day numbers of those years: the calendar
// arithmetic is exact there, free of overflow with room to spare, and every such date molds
// to text the scanner reads back. Dates beyond are refused where they are made.
const int64_t CALENDAR_YEAR_LIMIT = 1000000000000;
const int64_t CALENDAR_DAY_LIMIT = 366 * CALENDAR_YEAR_LIMIT;
inline bool Calendar_Holds_Day(__int128 day) { return day >= -CALENDAR_DAY_LIMIT && day <= CALENDAR_DAY_LIMIT; }
// Days_From_Civil for fields of any size: false when they, or the date they name, lie
// beyond the calendar's reach.
bool Days_From_Civil_Checked(int64_t year, int64_t month, int64_t day, int64_t *out);
