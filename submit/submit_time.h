#pragma once
// Times used in the names of submission logs and history files.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace zelkor {

// A local date and time, as the time stamps of the submission files use it.
struct TLocalDateTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};

// The local date and time of a point of the system clock (milliseconds
// truncated).
[[nodiscard]] TLocalDateTime ToLocalDateTime(std::chrono::system_clock::time_point t);

// Year with 4 digits, then month, day, hour, minute and second with 2 and
// milliseconds with 3, zero-padded, without separators: 20190817103005123.
[[nodiscard]] std::string TimeStampText(const TLocalDateTime& t);
[[nodiscard]] std::string TimeStampText(std::chrono::system_clock::time_point t);

// A file time: seconds and nanoseconds since the epoch (UTC).
struct TFileTime {
  int64_t Seconds = 0;
  int32_t Nanoseconds = 0;
  auto operator<=>(const TFileTime&) const = default;
};

// What a scan needs to know of one folder entry.
struct TEntryFacts {
  bool Regular = false;  // a regular file (not a folder, link, pipe or device)
  bool Folder = false;
  // When the file arrived: the later of its creation time and its
  // last-write time. The creation time is the birth time where the file
  // system keeps one; elsewhere it is the status-change time, which a file
  // gets when it is created, written or moved into a folder (so it says
  // when the file came), while the last-write time alone may be an old time
  // kept by the tool that copied the file.
  TFileTime Arrival;
};

// Examines an entry without following a symbolic link; none when it cannot
// be examined (gone, no access).
[[nodiscard]] std::optional<TEntryFacts> ExamineEntry(const std::string& path);

// The file time as a count of milliseconds since 0000-12-31 00:00 local
// time, rounded to the nearest millisecond, an exact half to the even
// neighbour: 2019-08-17 10:30:00.000 gives 63701721000000.
[[nodiscard]] int64_t HistoryMillis(TFileTime t);

}  // namespace zelkor
