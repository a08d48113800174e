#pragma once
// A PC local time for tests that fix the clock the dialog reads.
#include <ctime>

namespace velox::test {

inline std::tm LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                         int weekday = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_wday = weekday;
    return t;
}

}  // namespace velox::test
