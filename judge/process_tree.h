#pragma once
// Every process a compilation starts, whatever it does to get away.
//
// While a TProcessTree lives, the grader is a child subreaper: a process
// whose parent ends (a double fork, a daemon that called setsid) is given to
// the grader instead of to init. So every process of the compilation stays a
// descendant of the grader, and the tree is simply every child the grader
// gained since the object was made, with all their descendants. That needs
// no privilege and holds for setsid, new process groups and double forks.
// Judging is sequential: no other part of the grader starts processes
// while a compilation runs.
#include <sys/types.h>

#include <cstdint>
#include <set>
#include <vector>

namespace zelkor {

class TProcessTree {
 public:
  // Makes the grader a child subreaper and notes the children it already
  // has, which are not part of the tree. Throws Error when prctl fails.
  TProcessTree();
  // Ends every process of the tree and gives the subreaper setting back.
  ~TProcessTree();
  TProcessTree(const TProcessTree&) = delete;
  TProcessTree& operator=(const TProcessTree&) = delete;

  // The processes of the tree now, parents before their children.
  [[nodiscard]] std::vector<pid_t> Members() const;
  // Resident memory of the whole tree, in bytes.
  [[nodiscard]] uint64_t ResidentBytes() const;
  // Kills every process of the tree and reaps those that came back to the
  // grader, until none is left.
  void KillAll();

 private:
  [[nodiscard]] std::vector<pid_t> NewChildren() const;

  std::set<pid_t> before_;
  int was_subreaper_ = 0;
};

}  // namespace zelkor
