// The confinement's system-call filter, installed in a child: every refused
// call fails with its errno, and its neighbours by number still work (the
// filter is a decision tree over call numbers, so the edges of each range
// are where a mistake would show).
#include "judge/confinement_filter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace zelkor {
namespace {

// The last two fields give the errno expected without and with the signal guard; 0 means the call
// must succeed.
struct CallCase {
  std::string name;
  std::function<long()> call;  // runs in the filtered child
  int refused_with;            // errno expected, 0 when the call must work
  int refused_with_signal_guard;
};

// Runs every case in one child under the filter; returns the errno each
// call ended with (0 for success), or -1000 - n when the child died first.
std::vector<int> RunFiltered(TConfinementFilter& filter, const std::vector<CallCase>& cases) {
  int results[2];
  if (pipe(results) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid == 0) {
    close(results[0]);
    // No-new-privileges lets an unprivileged process install the filter; exit status 2 marks a
    // setup failure.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || filter.InstallInChild() != 0) _exit(2);
    for (const CallCase& c : cases) {
      errno = 0;
      // Only a negative return counts as refused; its errno is sent, and a success is sent as 0.
      int err = c.call() < 0 ? errno : 0;
      // Each result is sent as soon as it is known, so results before a crash still reach the
      // parent.
      if (write(results[1], &err, sizeof err) != sizeof err) _exit(3);
    }
    _exit(0);
  }
  close(results[1]);
  std::vector<int> errors;
  int err = 0;
  while (read(results[0], &err, sizeof err) == sizeof err) errors.push_back(err);
  close(results[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  while (errors.size() < cases.size()) errors.push_back(-1000 - static_cast<int>(errors.size()));
  return errors;
}

class ConfinementFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_ / "file";
    testing::WriteFile(file_, "x");
  }
  std::vector<CallCase> Cases() {
    // A local copy lets the lambdas capture the path by value.
    const std::string f = file_;
    // Taken in the parent before the fork, so in the child this is the grader's pid, which the
    // guard must protect.
    const pid_t grader = getpid();
    return {
        {"write (the most common call)", [] { return write(STDERR_FILENO, "", 0); }, 0, 0},
        {"socket AF_INET", [] { return socket(AF_INET, SOCK_STREAM, 0); }, EACCES, EACCES},
        {"socket AF_UNIX", [] { return socket(AF_UNIX, SOCK_STREAM, 0); }, EACCES, EACCES},
        {"socketpair AF_UNIX",
         [] {
           int sv[2];
           return static_cast<long>(socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
         },
         0, 0},
        {"chmod", [f] { return static_cast<long>(chmod(f.c_str(), 0600)); }, EPERM, EPERM},
        {"fchmod (between chmod and chown)",
         [f] {
           // fchmod sits between chmod and chown by call number, so it checks a range edge and
           // must pass.
           int fd = open(f.c_str(), O_RDONLY);
           return static_cast<long>(fchmod(fd, 0644));
         },
         0, 0},
        {"chown", [f] { return static_cast<long>(chown(f.c_str(), 0, 0)); }, EPERM, EPERM},
        {"fchmodat", [f] { return static_cast<long>(fchmodat(AT_FDCWD, f.c_str(), 0600, 0)); },
         EPERM, EPERM},
        {"utimensat", [f] { return static_cast<long>(utimensat(AT_FDCWD, f.c_str(), nullptr, 0)); },
         EPERM, EPERM},
        {"setxattr",
         [f] { return static_cast<long>(setxattr(f.c_str(), "user.x", "1", 1, 0)); }, EPERM, EPERM},
        {"lsetxattr (end of a range)",
         [f] { return static_cast<long>(lsetxattr(f.c_str(), "user.x", "1", 1, 0)); }, EPERM,
         EPERM},
        {"getxattr (after the range)",
         [f] {
           char v[4];
           long r = getxattr(f.c_str(), "user.none", v, sizeof v);
           // ENODATA means the call ran and found no such attribute, so it counts as allowed.
           return r < 0 && errno == ENODATA ? 0L : r;
         },
         0, 0},
        {"io_uring_setup", [] { return syscall(425, 1, nullptr); }, EPERM, EPERM},
        {"keyctl", [] { return syscall(SYS_keyctl, 0, 0, 0, 0, 0); }, EPERM, EPERM},
        {"unshare", [] { return static_cast<long>(unshare(0)); }, EPERM, EPERM},
        {"getpid", [] { return static_cast<long>(getpid()); }, 0, 0},
        {"kill(own pid, 0)", [] { return static_cast<long>(kill(getpid(), 0)); }, 0, 0},
        {"kill(0, 0): own group", [] { return static_cast<long>(kill(0, 0)); }, 0, 0},
        {"kill(the grader, 0)", [grader] { return static_cast<long>(kill(grader, 0)); }, 0, EPERM},
        {"kill(-1, 0): everyone", [] { return static_cast<long>(kill(-1, 0)); }, 0, EPERM},
        {"tgkill(own pid)",
         [] { return syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), 0); }, 0, 0},
        {"tgkill(the grader)",
         [grader] { return syscall(SYS_tgkill, grader, grader, 0); }, 0, EPERM},
        {"tkill", [grader] { return syscall(SYS_tkill, grader, 0); }, 0, EPERM},
    };
  }

  testing::TempDir dir_;
  std::string file_;
};

TEST_F(ConfinementFilterTest, RefusesExactlyItsCallsWithAndWithoutTheSignalGuard) {
  for (bool guard : {false, true}) {
    SCOPED_TRACE(guard ? "with the signal guard" : "without the signal guard");
    // Own process group for kill(0): the run leads its own, as under the engine.
    std::vector<CallCase> cases = Cases();
    // setpgid(0, 0) runs first in the child, so kill(0, 0) reaches only the child's own group.
    cases.insert(cases.begin(), {"setpgid", [] { return static_cast<long>(setpgid(0, 0)); }, 0, 0});
    TConfinementFilter filter(guard);
    // guards_signals must report the flag given to the constructor.
    EXPECT_EQ(filter.guards_signals(), guard);
    std::vector<int> errors = RunFiltered(filter, cases);
    // With the guard, signals to the grader or to every process fail with EPERM while the child's
    // own pid, thread and group stay reachable.
    for (size_t i = 0; i < cases.size(); ++i)
      EXPECT_EQ(errors[i], guard ? cases[i].refused_with_signal_guard : cases[i].refused_with)
          << cases[i].name;
  }
}

}  // namespace
}  // namespace zelkor
