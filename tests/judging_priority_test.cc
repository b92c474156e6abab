// The judging thread's lower priority: only that thread changes, and only
// where the process may put its priority back; a thread already running
// lower is left as it is.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "judge/judging_priority.h"

namespace zelkor {
namespace {

int OwnNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid())); }

TEST(JudgingPriority, LowersOnlyTheJudgingThreadWhereItCanBePutBack) {
  const int before = OwnNice();
  if (before >= kJudgingNice) GTEST_SKIP() << "the tests already run at nice " << before;
  const bool mayRestore = TJudgingPriority::MayRaiseTo(before);
  int inside = 0;
  bool lowered = false;
  std::thread judging([&] {
    TJudgingPriority priority;
    lowered = priority.Lowered();
    inside = OwnNice();
  });
  judging.join();
  EXPECT_EQ(lowered, mayRestore);
  EXPECT_EQ(inside, mayRestore ? kJudgingNice : before);
  EXPECT_EQ(OwnNice(), before);
}

TEST(JudgingPriority, ThreadAlreadyLowerIsLeftAsItIs) {
  std::thread judging([] {
    ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 15), 0);
    {
      TJudgingPriority priority;
      EXPECT_FALSE(priority.Lowered());
      EXPECT_EQ(OwnNice(), 15);
    }
    EXPECT_EQ(OwnNice(), 15);
  });
  judging.join();
}

// An account without the privilege could never raise its priority again:
// nothing is lowered there.
TEST(JudgingPriority, UnprivilegedAccountKeepsItsPriority) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to become the account nobody";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const struct rlimit none {0, 0};
    if (::setrlimit(RLIMIT_NICE, &none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    const int before = OwnNice();
    if (TJudgingPriority::MayRaiseTo(before)) ::_exit(4);
    TJudgingPriority priority;
    ::_exit(priority.Lowered() ? 1 : OwnNice() != before ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace zelkor
