/*
 * Converts clock and file times into the local-time forms used for submission file names and
 * history records. ToLocalDateTime breaks a system-clock point into local calendar fields, and
 * TimeStampText prints those fields as digits. ExamineEntry reads an entry's type and its arrival
 * time with statx, and HistoryMillis turns such a file time into local milliseconds counted from
 * the header's fixed origin.
 */
#include "submit/submit_time.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

namespace zelkor {
namespace {

// Seconds from 0000-12-31 00:00 to 1970-01-01 00:00 (719163 days).
constexpr int64_t kSecondsBeforeEpoch = 719163LL * 86400;

// Offset of local time from UTC at the given moment, in seconds.
int64_t LocalOffset(time_t seconds) {
  tm local{};
  // If the conversion fails, the offset is 0 and the time is treated as UTC.
  if (localtime_r(&seconds, &local) == nullptr) return 0;
  return local.tm_gmtoff;
}

// statx gives tv_nsec below one billion, so the cast to int32_t keeps its value.
TFileTime FromStatx(const statx_timestamp& ts) { return {ts.tv_sec, static_cast<int32_t>(ts.tv_nsec)}; }

}  // namespace

TLocalDateTime ToLocalDateTime(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
  time_t seconds = static_cast<time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Division truncates toward zero, so -1 ms gives seconds 0 and millis -1. Moving one second down
  // makes that seconds -1 and millis 999.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  tm local{};
  localtime_r(&seconds, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
          local.tm_min,         local.tm_sec,     millis};
}

std::string TimeStampText(const TLocalDateTime& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%.4d%.2d%.2d%.2d%.2d%.2d%.3d", t.Year, t.Month, t.Day, t.Hour, t.Minute,
                t.Second, t.Millisecond);
  return text;
}

std::string TimeStampText(std::chrono::system_clock::time_point t) { return TimeStampText(ToLocalDateTime(t)); }

std::optional<TEntryFacts> ExamineEntry(const std::string& path) {
  struct statx st {};
  const unsigned wanted = STATX_TYPE | STATX_MTIME | STATX_CTIME | STATX_BTIME;
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, wanted, &st) != 0) return std::nullopt;
  TEntryFacts facts;
  facts.Regular = S_ISREG(st.stx_mode);
  facts.Folder = S_ISDIR(st.stx_mode);
  // Birth time is used only when the mask says the file system filled it. Otherwise the
  // status-change time is used.
  const TFileTime created = (st.stx_mask & STATX_BTIME) ? FromStatx(st.stx_btime) : FromStatx(st.stx_ctime);
  const TFileTime written = FromStatx(st.stx_mtime);
  // The defaulted <=> compares Seconds first and then Nanoseconds.
  facts.Arrival = created < written ? written : created;
  return facts;
}

int64_t HistoryMillis(TFileTime t) {
  // The local offset is looked up at the UTC moment itself, so a daylight-saving change gives each
  // moment its own offset.
  const int64_t local_seconds = t.Seconds + LocalOffset(static_cast<time_t>(t.Seconds)) + kSecondsBeforeEpoch;
  int64_t millis = local_seconds * 1000 + t.Nanoseconds / 1000000;
  const int32_t rest = t.Nanoseconds % 1000000;  // nanoseconds past the whole millisecond
  // With Nanoseconds 1500000, the value is base+1 with rest 500000. That is odd, so it rounds up
  // to base+2. With 2500000, base+2 is even and stays.
  if (rest > 500000 || (rest == 500000 && millis % 2 != 0)) ++millis;
  return millis;
}

}  // namespace zelkor
