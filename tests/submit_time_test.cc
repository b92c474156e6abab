/*
 * Checks the submission time helpers. TimeStampText writes a local date and time as 17 zero-padded
 * digits: four for the year, two each for month, day, hour, minute and second, and three for
 * milliseconds. HistoryMillis turns a seconds-and-nanoseconds pair into milliseconds counted from
 * a fixed day, rounding an exact half millisecond to the even neighbour.
 */
#include "submit/submit_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace zelkor {
namespace {

// Seconds since the epoch of a local date and time.
int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A tm_isdst of -1 lets mktime decide whether summer time applies, so the seconds match the
  // local clock on any date.
  t.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&t));
}

TEST(SubmitTime, TimeStampTextHas17ZeroPaddedDigits) {
  EXPECT_EQ(TimeStampText(TLocalDateTime{2019, 8, 17, 10, 30, 5, 123}), "20190817103005123");
  EXPECT_EQ(TimeStampText(TLocalDateTime{2024, 1, 2, 3, 4, 5, 6}), "20240102030405006");
  EXPECT_EQ(TimeStampText(TLocalDateTime{999, 12, 31, 23, 59, 59, 999}), "09991231235959999");
}

TEST(SubmitTime, LocalDateTimeOfAClockTime) {
  const int64_t s = LocalSeconds(2019, 8, 17, 10, 30, 5);
  // 123 ms plus 999 µs is 123.999 ms, yet the text shows 123, not 124.
  const auto t = std::chrono::system_clock::time_point(std::chrono::seconds(s) + std::chrono::milliseconds(123) +
                                                       std::chrono::microseconds(999));
  EXPECT_EQ(TimeStampText(t), "20190817103005123");  // milliseconds truncated
}

struct MillisCase {
  int32_t nanoseconds;
  int64_t millis_after_the_second;
};

TEST(SubmitTime, HistoryMillisCountsFromTheLastDayOfYearZeroRoundingHalvesToEven) {
  const int64_t s = LocalSeconds(2019, 8, 17, 10, 30, 0);
  EXPECT_EQ(HistoryMillis({s, 0}), 63701721000000);
  // Each case adds nanoseconds to the whole second. For example, 1,500,000 ns is 1.5 ms, an exact
  // half, so it goes to the even 2, while 2,500,000 ns is 2.5 ms and goes down to 2.
  const MillisCase cases[] = {
      {1, 0},        {499999, 0},   {500000, 0},  // half: 0 is even
      {500001, 1},   {1499999, 1},  {1500000, 2},  // half: up to 2
      {2500000, 2},  {2500001, 3},  {999999999, 1000},
  };
  for (const MillisCase& c : cases)
    EXPECT_EQ(HistoryMillis({s, c.nanoseconds}), 63701721000000 + c.millis_after_the_second) << c.nanoseconds;
  // The epoch itself, in local time.
  const int64_t epoch_local = LocalSeconds(1970, 1, 1, 0, 0, 0);
  // Local midnight of 1970-01-01 gives exactly 719163 whole days of 86,400,000 ms, with no zone
  // offset left over.
  EXPECT_EQ(HistoryMillis({epoch_local, 0}), 719163LL * 86400000);
}

}  // namespace
}  // namespace zelkor
