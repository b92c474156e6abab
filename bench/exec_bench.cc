// Cost of the execution engine per run against the bare floor of
// fork + execve + waitpid of the same trivial static program, measured in
// the same process; how late a time-out is noticed; and how RunningTime of
// a busy loop compares with its CPU time. Prints figures, asserts nothing.
//
//   exec_bench [RUNS]      (default 1000 runs of each kind)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/run_timing.h"
#include "judge/exec_routines.h"

namespace {

using zelkor::bench::BareRun;
using zelkor::bench::Clock;
using zelkor::bench::Median;
using zelkor::bench::Percentile;

// Microseconds of CPU time used so far by this process and its reaped
// children together.
double CpuMicros() {
  rusage self{}, children{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &children);
  auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(self.ru_utime) + us(self.ru_stime) + us(children.ru_utime) + us(children.ru_stime);
}

void Build(const std::string& dir, const std::string& name, const std::string& source) {
  const std::string src = dir + "/" + name + ".c";
  std::ofstream(src) << source;
  const std::string cmd = "gcc -O2 -static -o '" + dir + "/" + name + "' '" + src + "'";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "cannot build %s\n", name.c_str());
    std::exit(1);
  }
}

// Microseconds of one Execute with the full sandbox of a contestant's run.
double EngineRun(zelkor::TExecEngine& engine) {
  const auto start = Clock::now();
  engine.Execute();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  char pattern[] = "/tmp/zelkor-exec-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  Build(dir, "trivial", "int main(void) { return 0; }\n");
  Build(dir, "sleeper", "#include <unistd.h>\nint main(void) { sleep(30); return 0; }\n");
  Build(dir, "busy",
        "#include <sys/resource.h>\n"
        "static double Cpu(void) { struct rusage r; getrusage(RUSAGE_SELF, &r);\n"
        "  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6; }\n"
        "int main(void) { volatile unsigned long x = 0; while (Cpu() < 0.3) ++x; return 0; }\n");
  const std::string trivial = dir + "/trivial";

  zelkor::TExecEngine engine;
  engine.SetCmd("\"" + trivial + "\"");
  engine.SetRunInJob(true);
  engine.JobObj().SetLimitInfo({zelkor::JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 0, 1});
  engine.SetMemLimit(256ULL << 20);
  engine.SetTimeLimit(10000);
  engine.SetFileInp("/dev/null");
  engine.SetFileOut(dir + "/out.txt");
  engine.SetFileErr(dir + "/err.txt");

  // Warm up both paths, then alternate so that both see the same machine.
  for (int i = 0; i < 20; ++i) {
    BareRun(trivial);
    EngineRun(engine);
  }
  std::vector<double> bare, full;
  double bare_cpu = 0, full_cpu = 0;
  bare.reserve(static_cast<size_t>(runs));
  full.reserve(static_cast<size_t>(runs));
  int failures = 0;
  for (int i = 0; i < runs; ++i) {
    double cpu = CpuMicros();
    bare.push_back(BareRun(trivial));
    const double mid = CpuMicros();
    full.push_back(EngineRun(engine));
    bare_cpu += mid - cpu;
    full_cpu += CpuMicros() - mid;
    if (engine.ExitCode() != 0) ++failures;
  }
  const double bare_median = Median(bare), full_median = Median(full);
  std::printf("per-run cost, %d runs each (trivial static program)\n", runs);
  std::printf("  bare fork+execve+waitpid   median %8.1f us   p90 %8.1f us\n", bare_median, Percentile(bare, 0.9));
  std::printf("  engine, full sandbox       median %8.1f us   p90 %8.1f us\n", full_median, Percentile(full, 0.9));
  std::printf("  ratio engine / bare        %.2fx   (target <= 1.30x)\n", full_median / bare_median);
  std::printf("  CPU per run (grader + child)  bare %.1f us, engine %.1f us, ratio %.2fx\n", bare_cpu / runs,
              full_cpu / runs, full_cpu / bare_cpu);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) > 0)
    std::printf("  machine load average %.2f (the wall-clock figures grow with it: the engine has more\n"
                "  hand-overs between grader and child, each of which waits for a free processor)\n",
                load[0]);
  if (failures) std::printf("  engine runs that did not end with 0: %d (last: %s)\n", failures, engine.ExitCodeMsg().c_str());

  // How long after the limit a time-out is noticed.
  std::vector<double> late;
  engine.SetCmd("\"" + dir + "/sleeper\"");
  engine.SetTimeLimit(100);
  for (int i = 0; i < 20; ++i) {
    engine.Execute();
    late.push_back(static_cast<double>(engine.RunningTime() - 0.1L) * 1000.0);
  }
  std::printf("time-out detection, 20 runs at 100 ms\n");
  std::printf("  past the limit             median %8.3f ms   max %8.3f ms   (target < 20 ms)\n", Median(late),
              *std::max_element(late.begin(), late.end()));

  // RunningTime against CPU time for a 300 ms busy loop.
  engine.SetCmd("\"" + dir + "/busy\"");
  engine.SetTimeLimit(10000);
  std::vector<double> gap;
  double running = 0, cpu = 0;
  for (int i = 0; i < 5; ++i) {
    engine.Execute();
    running = static_cast<double>(engine.RunningTime());
    cpu = engine.CpuTime();
    gap.push_back((running - cpu) * 1000.0);
  }
  std::printf("busy loop of 300 ms CPU, 5 runs\n");
  std::printf("  last run: RunningTime %.4f s, CpuTime %.4f s; RunningTime - CpuTime median %.3f ms\n", running, cpu,
              Median(gap));

  std::filesystem::remove_all(dir);
  return 0;
}
