// Cost of the recovery journal per run: the permission changes of one run
// with a security account (the workspace, the room, the files in it, the
// waiting folder: six paths held, changed and put back) with the journal
// and without it, interleaved, and the recovery at start-up with nothing to
// recover. Prints figures, asserts nothing.
//
//   journal_bench [RUNS]      (default 2000 runs of each kind)
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/run_timing.h"
#include "judge/journal_recovery.h"
#include "judge/permission_guard.h"
#include "judge/recovery_journal.h"

namespace {

using zelkor::bench::Clock;
using zelkor::bench::Median;
using zelkor::bench::Percentile;

double OneRun(const std::vector<std::string>& paths, zelkor::TRecoveryJournal* journal) {
  const auto start = Clock::now();
  zelkor::TPermissionStack stack(journal);
  for (const std::string& path : paths) {
    stack.Hold(path);
    chmod(path.c_str(), 0700);
  }
  if (!stack.RestoreAll().empty()) std::abort();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void Print(const char* what, const std::vector<double>& us) {
  std::printf("%-34s median %8.1f us   p90 %8.1f us\n", what, Median(us), Percentile(us, 0.9));
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 2000;
  char pattern[] = "/tmp/zelkor-journal-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  std::vector<std::string> paths;
  for (const char* name : {"work", "work/room", "work/room/prog", "work/room/in", "work/room/IN", "work/wait"}) {
    const std::filesystem::path p = dir / name;
    if (std::string(name).find("room/") != std::string::npos) {
      FILE* f = std::fopen(p.c_str(), "w");
      if (f) std::fclose(f);
    } else {
      std::filesystem::create_directories(p);
    }
    chmod(p.c_str(), 0755);
    paths.push_back(p.string());
  }
  zelkor::TRecoveryJournal journal(dir.string());
  std::vector<double> with, without;
  for (int i = 0; i < runs; ++i) {
    without.push_back(OneRun(paths, nullptr));
    with.push_back(OneRun(paths, &journal));
  }
  Print("run's permissions, no journal", without);
  Print("run's permissions, with journal", with);
  std::vector<double> recovery;
  for (int i = 0; i < 200; ++i) {
    const auto start = Clock::now();
    (void)zelkor::RecoverJournals(dir.string());
    recovery.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  Print("start-up recovery, nothing to do", recovery);
  std::filesystem::remove_all(dir);
  return 0;
}
