/*
 * Tests that IsReportedChange decides which inotify event masks count under a set of notify
 * filters, and that InotifyMask builds the watch mask from those filters. The fixture builds a
 * TQDXShellChangeNotifier on a TOwnerQueue's poster, so the handler runs only when the test thread
 * pumps that queue. Each handler call records a timestamp. The tests count timestamps after
 * pumping until a deadline or for a fixed span. They cover interval ticks, file and folder names,
 * sub-tree watching, empty and missing roots, stopping with wake-ups already queued, a handler
 * that stops the watch, and a change of root.
 */
#include "submit/shell_change_notifier.h"

#include <sys/inotify.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_support.h"

namespace zelkor {
namespace {

using namespace std::chrono_literals;
using zelkor::testing::TempDir;
using zelkor::testing::WriteFile;
namespace fs = std::filesystem;

// One row: an inotify mask, the filter set it is checked against, and whether IsReportedChange
// must count it.
struct ReportCase {
  const char* what;
  uint32_t mask;
  TNotifyFilters filters;
  bool reported;
};

// IN_ISDIR decides whether a creation is a folder name or a file name. IN_ATTRIB counts under the
// attribute, security and last-write filters but not under size. IN_Q_OVERFLOW is reported even
// with no filters at all.
TEST(NotifyFilters, InotifyEventsMapToTheChangeKinds) {
  const ReportCase cases[] = {
      {"file created", IN_CREATE, {nfFileNameChange}, true},
      {"file deleted", IN_DELETE, {nfFileNameChange}, true},
      {"file moved in", IN_MOVED_TO, {nfFileNameChange}, true},
      {"file moved out", IN_MOVED_FROM, {nfFileNameChange}, true},
      {"folder created, files only", IN_CREATE | IN_ISDIR, {nfFileNameChange}, false},
      {"folder created", IN_CREATE | IN_ISDIR, {nfDirNameChange}, true},
      {"file created, folders only", IN_CREATE, {nfDirNameChange}, false},
      {"write, names only", IN_MODIFY, {nfFileNameChange, nfDirNameChange}, false},
      {"write, size", IN_MODIFY, {nfSizeChange}, true},
      {"write, last-write time", IN_MODIFY, {nfWriteChange}, true},
      {"chmod, names only", IN_ATTRIB, {nfFileNameChange}, false},
      {"chmod, attributes", IN_ATTRIB, {nfAttributeChange}, true},
      {"chmod, security", IN_ATTRIB, {nfSecurityChange}, true},
      {"times set, last-write time", IN_ATTRIB, {nfWriteChange}, true},
      {"chmod, size", IN_ATTRIB, {nfSizeChange}, false},
      {"read-only close", IN_CLOSE_NOWRITE, {nfFileNameChange, nfSizeChange, nfWriteChange}, false},
      {"events lost", IN_Q_OVERFLOW, {}, true},
  };
  for (const ReportCase& c : cases) EXPECT_EQ(IsReportedChange(c.mask, c.filters), c.reported) << c.what;

  // File-name filters must ask for all four name events and, by the next check, for neither
  // IN_MODIFY nor IN_ATTRIB. An empty filter set asks for nothing.
  EXPECT_EQ(InotifyMask({nfFileNameChange}) & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO),
            uint32_t{IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO});
  EXPECT_EQ(InotifyMask({nfFileNameChange}) & (IN_MODIFY | IN_ATTRIB), 0u);
  EXPECT_EQ(InotifyMask({}), 0u);
}

// A watcher on a fresh folder, driven by a queue on the test's thread.
class WatcherTest : public ::testing::Test {
 protected:
  // Each test starts from file names only, without sub-folders. The handler checks that it gets
  // this watcher and runs on the thread that built the fixture, not on a notifier worker.
  WatcherTest() : watcher_(queue_.Poster()) {
    watcher_.SetNotifyFilters({nfFileNameChange});
    watcher_.SetWatchSubTree(false);
    watcher_.SetOnChange([this](TQDXShellChangeNotifier& sender) {
      EXPECT_EQ(&sender, &watcher_);
      EXPECT_EQ(std::this_thread::get_id(), owner_);
      events_.push_back(std::chrono::steady_clock::now());
    });
  }

  // Runs the queue until `count` events have arrived; false after ten seconds.
  bool PumpUntilEvents(size_t count) {
    // Each WaitAndProcess blocks at most 20 ms, so the ten-second deadline is checked often and a
    // missing event fails the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (events_.size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      queue_.WaitAndProcess(20ms);
    }
    return true;
  }
  // Keeps processing for the whole span even after events arrive, so the tests can show that
  // nothing came.
  void PumpFor(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end) queue_.WaitAndProcess(10ms);
  }

  TempDir dir_;
  std::thread::id owner_ = std::this_thread::get_id();
  // Members are built in declaration order, so queue_ exists before watcher_ takes its poster, and
  // watcher_ is destroyed before queue_.
  TOwnerQueue queue_;
  TQDXShellChangeNotifier watcher_;
  std::vector<std::chrono::steady_clock::time_point> events_;
};

// Ticks are timed from before StartMonitor: tick k, counting from 0, may come no earlier than
// (k+1) × 100 ms, so the third tick must come at 300 ms or later.
TEST_F(WatcherTest, PollingIntervalTicksWhileNothingChanges) {
  watcher_.SetInterval(100);
  const auto start = std::chrono::steady_clock::now();
  watcher_.StartMonitor(dir_.path().string());
  EXPECT_TRUE(watcher_.Monitoring());
  ASSERT_TRUE(PumpUntilEvents(3));
  for (size_t k = 0; k < events_.size(); ++k)
    EXPECT_GE(events_[k] - start, static_cast<int>(k + 1) * 100ms) << "tick " << k << " came early";
}

TEST_F(WatcherTest, FileCreatedInTheFolderFiresWithoutPolling) {
  // No interval is set here, so the event must come from the file notification.
  watcher_.StartMonitor(dir_.path().string());
  WriteFile(dir_ / "[an][BAI1].cpp", "int main(){}");
  EXPECT_TRUE(PumpUntilEvents(1));
}

// The create, rename and delete in the sub-folder would each be a file-name change if sub-folders
// were watched. The top-level write afterwards shows the watch was alive during the 500 ms of
// silence.
TEST_F(WatcherTest, ChangesInASubFolderAreNotReportedWithoutSubTree) {
  fs::create_directory(dir_.path() / "sub");
  watcher_.StartMonitor(dir_.path().string());
  WriteFile(dir_ / "sub/[an][BAI1].cpp", "x");
  fs::rename(dir_.path() / "sub/[an][BAI1].cpp", dir_.path() / "sub/renamed.cpp");
  fs::remove(dir_.path() / "sub/renamed.cpp");
  PumpFor(500ms);
  EXPECT_EQ(events_.size(), 0u);
  WriteFile(dir_ / "top.cpp", "x");
  EXPECT_TRUE(PumpUntilEvents(1));
}

TEST_F(WatcherTest, FolderNamesAreNotFileNameChanges) {
  watcher_.StartMonitor(dir_.path().string());
  // Raises IN_CREATE with IN_ISDIR, which the file-names-only filter does not report.
  fs::create_directory(dir_.path() / "newfolder");
  PumpFor(300ms);
  EXPECT_EQ(events_.size(), 0u);
}

TEST_F(WatcherTest, WithSubTreeNewAndExistingSubFoldersAreWatched) {
  fs::create_directories(dir_.path() / "old/deep");
  watcher_.SetWatchSubTree(true);
  watcher_.StartMonitor(dir_.path().string());
  WriteFile(dir_ / "old/deep/a.cpp", "x");
  ASSERT_TRUE(PumpUntilEvents(1));
  // Counting from `before` lets any event already in flight pass. The file written after the pause
  // is reported only if the new folder got a watch of its own.
  fs::create_directory(dir_.path() / "fresh");  // a folder name: not reported itself
  PumpFor(200ms);
  const size_t before = events_.size();
  WriteFile(dir_ / "fresh/b.cpp", "x");
  EXPECT_TRUE(PumpUntilEvents(before + 1));
}

// The first handler call writes another file. Two calls are needed, so a change made while the
// handler runs must bring one more call after it.
TEST_F(WatcherTest, ChangeDuringTheHandlerIsReportedOnceMoreAfterIt) {
  int calls = 0;
  watcher_.SetOnChange([&](TQDXShellChangeNotifier&) {
    if (++calls == 1) WriteFile(dir_ / "during.cpp", "x");
    events_.push_back(std::chrono::steady_clock::now());
  });
  watcher_.StartMonitor(dir_.path().string());
  WriteFile(dir_ / "first.cpp", "x");
  EXPECT_TRUE(PumpUntilEvents(2));
}

TEST_F(WatcherTest, EmptyRootStaysStopped) {
  watcher_.SetInterval(20);
  // An empty root does not start the watch, even though the 20 ms interval is set.
  watcher_.StartMonitor("");
  EXPECT_FALSE(watcher_.Monitoring());
  PumpFor(200ms);
  EXPECT_EQ(events_.size(), 0u);
  watcher_.StopMonitor();  // stopping a stopped watcher does nothing
  EXPECT_FALSE(watcher_.Monitoring());
}

TEST_F(WatcherTest, MissingRootLeavesThePollingTimerAndRecoversWhenCreated) {
  const fs::path root = dir_.path() / "later";
  // Interval 0 means no ticks, so the one event expected must come from the file written after the
  // folder exists.
  watcher_.SetInterval(0);
  watcher_.StartMonitor(root.string());
  PumpFor(200ms);
  EXPECT_EQ(events_.size(), 0u);
  fs::create_directory(root);
  WriteFile(root / "[an][BAI1].cpp", "x");
  EXPECT_TRUE(PumpUntilEvents(1));
}

TEST_F(WatcherTest, IntervalZeroStopsTicksAndANewIntervalWaitsForStartMonitor) {
  watcher_.SetInterval(30);
  watcher_.StartMonitor(dir_.path().string());
  ASSERT_TRUE(PumpUntilEvents(1));
  // Setting 0 stops ticks at once. Setting 30 afterwards stays silent until the argument-less
  // StartMonitor runs.
  watcher_.SetInterval(0);
  events_.clear();
  PumpFor(200ms);
  EXPECT_EQ(events_.size(), 0u);
  watcher_.SetInterval(30);
  PumpFor(200ms);
  EXPECT_EQ(events_.size(), 0u);
  watcher_.StartMonitor();
  EXPECT_TRUE(PumpUntilEvents(1));
}

TEST_F(WatcherTest, RunningTimerTakesANewIntervalAtOnce) {
  // A 60-second timer is replaced by 30 ms while it runs. Two events within ten seconds show the
  // new interval was taken at once.
  watcher_.SetInterval(60000);
  watcher_.StartMonitor(dir_.path().string());
  watcher_.SetInterval(30);
  EXPECT_TRUE(PumpUntilEvents(2));
}

// Wake-ups already handed to the owner's queue when StopMonitor runs must be
// dropped: from the timer, from the platform notifier, or both.
struct StopCase {
  const char* what;
  // Interval 5 queues a timer wake-up and change_file queues a notification. With interval 0, only
  // the notification can be queued.
  int interval;
  bool change_file;
};

// All cases reuse the fixture's watcher, restarting it each time with the case's interval.
TEST_F(WatcherTest, NoEventAfterStopMonitorReturned) {
  const StopCase cases[] = {
      {"timer tick queued", 5, false},
      {"notification queued", 0, true},
      {"both queued", 5, true},
  };
  for (const StopCase& c : cases) {
    events_.clear();
    watcher_.SetInterval(c.interval);
    watcher_.StartMonitor(dir_.path().string());
    if (c.change_file) WriteFile(dir_ / (std::string(c.what) + ".cpp"), "x");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Sleeps instead of pumping, so the wake-up stays in the queue unprocessed until after
    // StopMonitor.
    while (queue_.PendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    ASSERT_GT(queue_.PendingCount(), 0u) << c.what;
    watcher_.StopMonitor();  // the notifier's worker is blocked on its hand-over
    EXPECT_FALSE(watcher_.Monitoring());
    // Runs the wake-ups queued before the stop. The later write and pump then check that neither
    // the old wake-ups nor new changes reach the handler.
    queue_.ProcessPending();
    WriteFile(dir_ / (std::string(c.what) + ".after"), "x");
    PumpFor(150ms);
    EXPECT_EQ(events_.size(), 0u) << c.what;
  }
}

TEST_F(WatcherTest, HandlerMayStopTheWatch) {
  // The handler stops the watch from inside its own call. With a 10 ms interval, many ticks would
  // otherwise come during the 100 ms pump, yet exactly one event must be counted.
  watcher_.SetOnChange([&](TQDXShellChangeNotifier& sender) {
    events_.push_back(std::chrono::steady_clock::now());
    sender.StopMonitor();
  });
  watcher_.SetInterval(10);
  watcher_.StartMonitor(dir_.path().string());
  WriteFile(dir_ / "a.cpp", "x");
  ASSERT_TRUE(PumpUntilEvents(1));
  EXPECT_FALSE(watcher_.Monitoring());
  PumpFor(100ms);
  EXPECT_EQ(events_.size(), 1u);
  EXPECT_TRUE(watcher_.OnChange() != nullptr) << "the handler stays attached";
}

TEST_F(WatcherTest, SettingRootRestartsTheWatchOnTheNewFolder) {
  TempDir other;
  watcher_.StartMonitor(dir_.path().string());
  // Changing the root of a running watch moves it: writes in the old folder stay silent for 300
  // ms, and a write in the new one is reported.
  watcher_.SetRoot(other.path().string());
  EXPECT_EQ(watcher_.Root(), other.path().string());
  WriteFile(dir_ / "old.cpp", "x");
  PumpFor(300ms);
  EXPECT_EQ(events_.size(), 0u);
  WriteFile(other / "new.cpp", "x");
  EXPECT_TRUE(PumpUntilEvents(1));
}

}  // namespace
}  // namespace zelkor
