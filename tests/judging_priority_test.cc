// The judging thread's lower priority: only that thread changes, never the
// others, and a thread already running lower is left as it is.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

#include "judge/judging_priority.h"

namespace zelkor {
namespace {

int OwnNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST(JudgingPriority, LowersOnlyTheJudgingThread) {
  const int before = OwnNice();
  if (before >= kJudgingNice) GTEST_SKIP() << "the tests already run at nice " << before;
  int inside = 0;
  std::thread judging([&] {
    TJudgingPriority lowered;
    EXPECT_TRUE(lowered.Lowered());
    inside = OwnNice();
  });
  judging.join();
  EXPECT_EQ(inside, kJudgingNice);
  EXPECT_EQ(OwnNice(), before);
}

TEST(JudgingPriority, ThreadAlreadyLowerIsLeftAsItIs) {
  std::thread judging([] {
    ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 15), 0);
    {
      TJudgingPriority lowered;
      EXPECT_FALSE(lowered.Lowered());
      EXPECT_EQ(OwnNice(), 15);
    }
    EXPECT_EQ(OwnNice(), 15);
  });
  judging.join();
}

}  // namespace
}  // namespace zelkor
