#include "judge/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/error.h"

namespace zelkor {
namespace {

// The first 4 KiB of a /proc file; empty when it cannot be read (the
// process has ended).
std::string ReadProcFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char buf[4096];
  const ssize_t n = ::read(fd, buf, sizeof buf);
  ::close(fd);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// The children of every thread of a process (a child belongs to the thread
// that forked it, or that adopted it).
std::vector<pid_t> ChildrenOf(const std::string& proc_dir) {
  std::vector<pid_t> children;
  DIR* tasks = ::opendir((proc_dir + "/task").c_str());
  if (!tasks) return children;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    const std::string list = ReadProcFile(proc_dir + "/task/" + entry->d_name + "/children");
    const char* p = list.c_str();
    char* end = nullptr;
    for (long pid = std::strtol(p, &end, 10); end != p; pid = std::strtol(p, &end, 10)) {
      children.push_back(static_cast<pid_t>(pid));
      p = end;
    }
  }
  ::closedir(tasks);
  return children;
}

}  // namespace

TProcessTree::TProcessTree() {
  if (::prctl(PR_GET_CHILD_SUBREAPER, &was_subreaper_, 0, 0, 0) != 0) ThrowErrno("prctl(PR_GET_CHILD_SUBREAPER)");
  for (pid_t pid : ChildrenOf("/proc/self")) before_.insert(pid);
  if (::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) ThrowErrno("prctl(PR_SET_CHILD_SUBREAPER)");
}

TProcessTree::~TProcessTree() {
  KillAll();
  (void)::prctl(PR_SET_CHILD_SUBREAPER, was_subreaper_, 0, 0, 0);
}

std::vector<pid_t> TProcessTree::NewChildren() const {
  std::vector<pid_t> fresh;
  for (pid_t pid : ChildrenOf("/proc/self"))
    if (!before_.contains(pid)) fresh.push_back(pid);
  return fresh;
}

std::vector<pid_t> TProcessTree::Members() const {
  std::vector<pid_t> members = NewChildren();
  for (size_t i = 0; i < members.size(); ++i)
    for (pid_t child : ChildrenOf("/proc/" + std::to_string(members[i]))) members.push_back(child);
  return members;
}

uint64_t TProcessTree::ResidentBytes() const {
  static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  uint64_t total = 0;
  for (pid_t pid : Members()) {
    // statm: size resident shared ... in pages.
    unsigned long long size = 0, resident = 0;
    const std::string statm = ReadProcFile("/proc/" + std::to_string(pid) + "/statm");
    if (std::sscanf(statm.c_str(), "%llu %llu", &size, &resident) == 2) total += resident * page;
  }
  return total;
}

void TProcessTree::KillAll() {
  // A process killed here hands its children to the grader, so each round
  // finds what the last one left; a tree that forks as fast as it is killed
  // still runs out of processes within a few rounds.
  for (int round = 0; round < 1000; ++round) {
    const std::vector<pid_t> members = Members();
    if (members.empty()) return;
    for (pid_t pid : members) (void)::kill(pid, SIGKILL);
    for (pid_t pid : NewChildren()) {
      (void)::kill(pid, SIGKILL);  // one that came since the list was made
      pid_t r;
      do {
        r = ::waitpid(pid, nullptr, 0);
      } while (r < 0 && errno == EINTR);
    }
  }
}

}  // namespace zelkor
