#pragma once
// Confinement of a contestant's program in security mode.
//
// Theory of operation
// -------------------
// The goal: while it runs, a contestant's program can read, write and list
// nothing but its contest room and the read-only system files that programs
// and their runtimes need; it cannot read the tests, other contestants'
// folders, the workspace or the grader's configuration, cannot signal the
// grader or any other process, and cannot open network connections. The
// grader itself keeps full access to everything: only the child is
// confined, after fork and before exec, and the confinement is inherited by
// the program it executes and cannot be undone by it.
//
// Who does what, in order:
//
//   parent, once (constructor)  finds the Landlock ABI of the kernel, opens
//                               (O_PATH) the system folders and files and the
//                               installations of the runtimes (JDK, Python),
//                               builds the system-call filter;
//   parent, each run (Prepare)  creates a fresh Landlock rule set with a rule
//                               for each of those, the contest room
//                               (read/write) and any read-only extras of this
//                               run (an external checker's test folder);
//   child (ApplyInChild), after the execution engine's limits, redirections
//   and working folder, before its own filter and exec:
//     1. secure bits NOROOT and KEEP_CAPS, locked (when the grader may set
//        them)                             uid 0 brings no capabilities at
//                                          execve, and none can be kept over
//                                          a change of user;
//     2. switch account (when one is set)  setgroups, setresgid, setresuid:
//                                          file permissions become a second
//                                          wall, and signals to the grader's
//                                          processes fail by user id; the
//                                          parent-death signal, which the
//                                          switch clears, is armed again;
//     3. no_new_privs                      set-user-id programs and file
//                                          capabilities give nothing; needed
//                                          by 5 and 6 without privileges;
//     4. clear every capability            a grader running as root without
//                                          an account leaves no root powers
//                                          to its child (reboot, modules,
//                                          raw devices, ...);
//     5. Landlock restrict_self            files: only the grants below, plus
//                                          the child's own /proc entry, which
//                                          it opens itself; TCP: no bind, no
//                                          connect (ABI 4); signals and
//                                          abstract UNIX sockets: only inside
//                                          the run (ABI 6);
//     6. system-call filter                see confinement_filter.h: no
//                                          sockets at all, no io_uring, no
//                                          chmod/chown/xattr/utime by path,
//                                          and own-process-only signals where
//                                          Landlock cannot scope them.
//   Every step is a plain system call on data built in the parent, so the
//   child stays async-signal-safe; any failure returns its errno and the
//   execution engine reports the run as an engine error.
//
// Why these grants (all read-only unless said otherwise):
//   /usr, /lib*, /bin, /sbin      programs, the dynamic linker and shared
//                                 libraries of C, C++ and Pascal programs,
//                                 the system's JDK and Python;
//   /etc: ld.so.cache, ld.so.preload, localtime, timezone, nsswitch.conf,
//         passwd, group, locale.alias, alternatives (the links of the
//         system's chosen programs, such as javac)
//                                 what the C library reads when a program
//                                 starts, asks its time zone or its user's
//                                 name (a JVM does); not /etc as a whole;
//   /dev/null (read/write), /dev/zero, /dev/random, /dev/urandom;
//   /proc/meminfo, cpuinfo, stat, /sys/devices/system/cpu, /sys/fs/cgroup,
//   /sys/kernel/mm/{transparent_hugepage,hugepages}, the child's own /proc
//   entry                         facts a JVM sizes its heap and threads by;
//                                 never /proc as a whole, which would show
//                                 other processes;
//   runtime installations         the installation folder of each runtime
//                                 program the runs use (found from `java` and
//                                 `python3` on PATH, links resolved; the
//                                 judge hands its own JavaExe and PythonExe),
//                                 and the targets of its links that lead out
//                                 of it (a JDK's configuration in /etc);
//   the contest room              read, write, create, remove, rename and
//                                 execute (the program file lives there); no
//                                 devices, sockets or pipes by name;
//   extras of one run             read and execute, for an external checker:
//                                 its test folder, the room, its program;
//                                 for a compiler: the configuration files
//                                 of the system's compilers (whose "room"
//                                 is the waiting room, where the source
//                                 lies and its temporary files go).
// Not granted: /tmp, /home and the grader's home, the workspace outside the
// room, the task and contestant folders, the grader's configuration, /run,
// /var, every other device.
//
// What Landlock does not cover, and what covers it:
//   stat, access, chdir, readlink  not checked by Landlock; the file-system
//                                  view (file_system_view.h) holds only the
//                                  grants above, bound at their own paths,
//                                  so no other path resolves at all. Set up
//                                  first in the child, before step 1. Where
//                                  no namespace may be made, an account's
//                                  folder permissions hide the rest;
//   older kernels                  ABI < 4: TCP is still closed by the
//                                  filter's socket refusal; ABI < 6: the
//                                  filter allows signals only to the run's
//                                  own process and its group; ABI 0: no
//                                  confinement at all, and security mode
//                                  reports that it cannot be switched on.
#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "judge/child_restriction.h"
#include "judge/confinement_filter.h"
#include "judge/confinement_paths.h"
#include "judge/file_system_view.h"
#include "judge/landlock.h"
#include "judge/security_account.h"
#include "platform/unique_fd.h"

namespace zelkor {

struct TConfinementOptions {
  // Runtime programs (a Java launcher, a Python interpreter) whose
  // installations the runs may read and execute.
  std::vector<std::string> RuntimePrograms;
  // Use at most this Landlock ABI version, as on an older kernel.
  int MaxLandlockAbi = INT_MAX;
  // The runs' own view of the file system (see file_system_view.h).
  TViewChoice View = TViewChoice::kBest;
};

class TSecurityConfinement final : public IChildRestriction {
 public:
  // Opens every system and runtime grant that exists. Throws Error when the
  // kernel has no Landlock (see Unavailable()).
  explicit TSecurityConfinement(TConfinementOptions options);
  TSecurityConfinement(const TSecurityConfinement&) = delete;
  TSecurityConfinement& operator=(const TSecurityConfinement&) = delete;

  // `java` and `python3` from PATH, resolved to the real programs.
  [[nodiscard]] static std::vector<std::string> DefaultRuntimePrograms();
  // Why the confinement cannot be applied on this machine, or empty.
  [[nodiscard]] static std::string Unavailable(int max_abi = INT_MAX);

  // The contest room of the next runs (read/write); empty for none.
  void SetContestRoom(std::string dir);
  const std::string& ContestRoom() const { return room_; }
  // Extra paths the next runs may read (and execute): an external checker's
  // test folder, the room it reads, its program. Missing paths are skipped.
  void SetReadOnlyPaths(std::vector<std::string> paths);
  const std::vector<std::string>& ReadOnlyPaths() const { return read_only_; }
  // The account the next runs switch to; none keeps the grader's own.
  void SetAccount(std::optional<TSecurityAccount> account);
  const std::optional<TSecurityAccount>& Account() const { return account_; }

  int LandlockAbiInUse() const { return abi_; }
  // The file-system view of the runs: a private mount namespace, or none.
  const TFileSystemView& View() const { return view_; }
  // What the kernel lacks, in words (see landlock::MissingFacilities).
  [[nodiscard]] std::vector<std::string> MissingFacilities() const;
  // The grants every run gets, as opened (system and runtimes).
  const std::vector<TPathGrant>& BaseGrants() const { return base_grants_; }

  // Applies the whole confinement, account switch included, in a child
  // process that exits at once. Returns empty, or the reason in words.
  [[nodiscard]] std::string TryApply();

  void Prepare() override;
  int ApplyInChild() noexcept override;

 private:
  void OpenBaseGrant(const TPathGrant& grant);
  [[nodiscard]] int DropPrivilegesInChild() const noexcept;

  int abi_;
  bool lock_root_out_;
  std::vector<TPathGrant> base_grants_;
  struct TOpenGrant {
    UniqueFd fd;
    uint64_t access;
    bool is_dir;
  };
  std::vector<TOpenGrant> base_fds_;
  TConfinementFilter filter_;
  std::string room_;
  std::vector<std::string> read_only_;
  std::optional<TSecurityAccount> account_;
  TFileSystemView view_;
  // Built by Prepare() for the next fork.
  std::optional<landlock::TRuleset> ruleset_;
  pid_t parent_ = 0;
};

}  // namespace zelkor
