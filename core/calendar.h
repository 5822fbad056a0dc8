// Civil-date helpers: day numbers count days from 1-Jan-1970 (day 0) in the proleptic
// Gregorian calendar, in both directions.
#pragma once
#include <cstdint>

int64_t Days_From_Civil(int64_t year, int64_t month, int64_t day);
void Civil_From_Days(int64_t days, int64_t *year, int *month, int *day);
int Days_In_Month(int64_t year, int month);
bool Is_Leap_Year(int64_t year);
