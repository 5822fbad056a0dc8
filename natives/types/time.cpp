// now: the clock in whole seconds as a local date with its zone offset, or one field of it;
// with /precise the date and the time of day carry the fraction of the second too.
// The offset is the difference between the local and the universal calendar readings of
// the same instant, so it follows daylight saving as the C library reports it.
#include <ctime>

#include "core/calendar.h"
#include "eval/function.h"
#include "natives/series/series_args.h"

enum { NOW_YEAR, NOW_MONTH, NOW_DAY, NOW_TIME, NOW_ZONE, NOW_DATE, NOW_WEEKDAY, NOW_YEARDAY,
       NOW_PRECISE, NOW_UTC };

struct Clock_Fields {
    int64_t year;
    int month, day, weekday, yearday;  // weekday 0 = Sunday, yearday from 0
    int64_t seconds;                   // of the day
    int64_t day_number;
};

static Clock_Fields Break_Clock(time_t t, bool utc) {
    struct tm tm_buf;
    struct tm *tm = utc ? gmtime_r(&t, &tm_buf) : localtime_r(&t, &tm_buf);
    Clock_Fields f;
    if (tm) {
        f.year = (int64_t)tm->tm_year + 1900;
        f.month = tm->tm_mon + 1;
        f.day = tm->tm_mday;
        f.weekday = tm->tm_wday;
        f.yearday = tm->tm_yday;
        f.seconds = (int64_t)tm->tm_hour * 3600 + tm->tm_min * 60 + tm->tm_sec;
    } else {
        f = {1900, 1, 0, 0, 0, 0, 0};
    }
    f.day_number = Days_From_Civil(f.year, f.month, f.day);
    return f;
}

void N_now(Value *out, Value *args, int count) {
    struct timespec clock;
    clock_gettime(CLOCK_REALTIME, &clock);
    time_t t = clock.tv_sec;
    int32_t nanos = Ref_Set(args, count, NOW_PRECISE) ? (int32_t)clock.tv_nsec : 0;
    bool utc = Ref_Set(args, count, NOW_UTC);
    Clock_Fields local = Break_Clock(t, utc);
    int32_t zone = 0;
    if (!utc) {
        Clock_Fields universal = Break_Clock(t, true);
        int64_t diff = (local.day_number * 86400 + local.seconds) - (universal.day_number * 86400 + universal.seconds);
        zone = (int32_t)(diff / 60);
    }
    if (Ref_Set(args, count, NOW_YEAR)) return Set_Integer(out, local.year);
    if (Ref_Set(args, count, NOW_MONTH)) return Set_Integer(out, local.month);
    if (Ref_Set(args, count, NOW_DAY)) return Set_Integer(out, local.day);
    if (Ref_Set(args, count, NOW_WEEKDAY)) return Set_Integer(out, local.weekday == 0 ? 7 : local.weekday);
    if (Ref_Set(args, count, NOW_YEARDAY)) return Set_Integer(out, local.yearday + 1);
    if (Ref_Set(args, count, NOW_ZONE)) return Set_Time(out, (int64_t)zone * 60, 0);
    if (Ref_Set(args, count, NOW_TIME)) return Set_Time(out, local.seconds, nanos);
    if (Ref_Set(args, count, NOW_DATE)) return Set_Date(out, Date_Parts{local.day_number, 0, 0, 0}, false);
    Set_Date(out, Date_Parts{local.day_number, local.seconds, nanos, zone}, true);
}
