// Civil-date helpers over the proleptic Gregorian calendar (era-based arithmetic, exact for
// every 64-bit year the interpreter can hold without overflow).
#include "core/calendar.h"

static int64_t Floor_Div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

int64_t Days_From_Civil(int64_t y, int64_t m, int64_t d) {
    // Months outside 1..12 roll into neighbouring years.
    int64_t mz = m - 1;
    y += Floor_Div(mz, 12);
    mz -= Floor_Div(mz, 12) * 12;
    m = mz + 1;
    y -= m <= 2;
    int64_t era = Floor_Div(y, 400);
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool Days_From_Civil_Checked(int64_t y, int64_t m, int64_t d, int64_t *out) {
    // with each field in these bounds no step of Days_From_Civil can overflow
    if (y < -CALENDAR_YEAR_LIMIT || y > CALENDAR_YEAR_LIMIT || m < -12 * CALENDAR_YEAR_LIMIT ||
        m > 12 * CALENDAR_YEAR_LIMIT || !Calendar_Holds_Day(d))
        return false;
    int64_t day = Days_From_Civil(y, m, d);
    if (!Calendar_Holds_Day(day)) return false;
    *out = day;
    return true;
}

void Civil_From_Days(int64_t z, int64_t *year, int *month, int *day) {
    z += 719468;
    int64_t era = Floor_Div(z, 146097);
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int d = (int)(doy - (153 * mp + 2) / 5 + 1);
    int m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *year = y + (m <= 2);
    *month = m;
    *day = d;
}

bool Is_Leap_Year(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Days_In_Month(int64_t y, int m) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 31;
    return m == 2 && Is_Leap_Year(y) ? 29 : days[m - 1];
}
