#pragma once
// The system-call filter that carries the job's limits into a child, and the
// page that holds the path of the one program the child may execute.
#include <linux/filter.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace zelkor {

// A private page pair at a random address, chosen anew for every engine,
// that holds the path the child passes to its one execve. The filter allows
// execve only with exactly this pointer and kills the process on any other
// execve, so a program would have to guess one of about 2^47 addresses on
// its first and only try to start another program.
class TExecPathSlot {
 public:
  static constexpr size_t kMaxPath = 8191;

  TExecPathSlot();
  ~TExecPathSlot();
  TExecPathSlot(const TExecPathSlot&) = delete;
  TExecPathSlot& operator=(const TExecPathSlot&) = delete;

  // Copies the path into the slot (throws Error when it is too long) and
  // returns the pointer the child must pass to execve.
  const char* Store(const std::string& path);
  uint64_t Address() const { return reinterpret_cast<uintptr_t>(text_); }

 private:
  void* base_ = nullptr;
  size_t size_ = 0;
  char* text_ = nullptr;
};

// What a filter enforces.
struct TFilterRules {
  bool single_process = false;  // no new process and no second program
  bool memory = false;          // no memory that the data limit cannot count
  bool exit_notify = false;     // exit_group and exit wait for the listener's word
  bool stack_notify = false;    // reading the stack limit is answered by the listener
  bool fallocate_notify = false;  // fallocate waits for the listener's word
  auto operator<=>(const TFilterRules&) const = default;
};

// Builds the BPF program for the rules; the execve rule allows exactly the
// pointer exec_path. Throws Error when libseccomp fails.
[[nodiscard]] std::vector<sock_filter> BuildProcessFilter(const TFilterRules& rules, uint64_t exec_path);

// Filters of one engine, built once per set of rules (the slot address does
// not change during the engine's life).
class TFilterCache {
 public:
  explicit TFilterCache(uint64_t exec_path) : exec_path_(exec_path) {}
  // The program for the rules, or nullptr when the rules ask for nothing.
  const sock_fprog* Get(const TFilterRules& rules);

 private:
  uint64_t exec_path_;
  std::map<TFilterRules, std::pair<std::vector<sock_filter>, sock_fprog>> programs_;
};

}  // namespace zelkor
