// Judging throughput on a generated contest: every contestant holds a tiny
// correct C program per task, compiled once beforehand and submitted as the
// runnable file, so the batch measures staging, running and scoring rather
// than the compiler. Prints the tests judged per second and the engine's
// own cost per test (wall time less the programs' running time and the
// compile time) next to the floor of a bare fork + execve + waitpid of the
// same program, measured in the same run. Prints figures, asserts nothing.
//
//   judge_bench [CONTESTANTS [TASKS [TESTS]]]      (default 50 4 20)
#include <fcntl.h>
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

#include "common/contest_info.h"
#include "judge/checker.h"
#include "judge/compiler_config.h"
#include "judge/judge_engine.h"
#include "platform/system_info.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kProgram[] = R"(#include <stdio.h>
int main(void) { long a, b; if (scanf("%ld %ld", &a, &b) != 2) return 1; printf("%ld\n", a + b); return 0; }
)";

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Microseconds of one bare fork + execve + waitpid, input from a file.
double BareRun(const std::string& program, const std::string& input) {
  char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
  char* const envp[] = {nullptr};
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0) _exit(126);
    execve(program.c_str(), argv, envp);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int contestants = argc > 1 ? std::atoi(argv[1]) : 50;
  const int tasks = argc > 2 ? std::atoi(argv[2]) : 4;
  const int tests = argc > 3 ? std::atoi(argv[3]) : 20;
  const fs::path root = fs::temp_directory_path() / ("zelkor-judge-bench-" + std::to_string(getpid()));
  fs::create_directories(root);

  // The program, compiled once.
  Write(root / "src/sum.c", kProgram);
  const std::string exe = (root / "src/sum.exe").string();
  const std::string cmd = "gcc -O2 -o '" + exe + "' '" + (root / "src/sum.c").string() + "'";
  const auto compile_start = Clock::now();
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "cannot compile the program\n");
    return 1;
  }
  const double compile_once = std::chrono::duration<double>(Clock::now() - compile_start).count();

  for (int t = 0; t < tasks; ++t) {
    const std::string task = "TASK" + std::to_string(t + 1);
    for (int k = 0; k < tests; ++k) {
      const fs::path dir = root / "tasks" / task / ("Test" + std::to_string(100 + k));
      Write(dir / (task + ".INP"), std::to_string(k) + " " + std::to_string(t) + "\n");
      Write(dir / (task + ".OUT"), std::to_string(k + t) + "\n");
    }
    for (int c = 0; c < contestants; ++c) {
      const fs::path folder = root / "contestants" / ("C" + std::to_string(1000 + c));
      fs::create_directories(folder);
      fs::copy_file(exe, folder / (task + ".exe"), fs::copy_options::overwrite_existing);
    }
  }

  zelkor::TContestInfo contest;
  contest.ExamSet().SetDir((root / "tasks").string());
  contest.ResultSet().SetDir((root / "contestants").string());
  zelkor::TCheckerSet checkers;
  zelkor::LoadCheckers(checkers, std::string(ZELKOR_BIN_DIR) + "/~Judgers");
  if (checkers.Obj("compare.so") == nullptr) {
    std::fprintf(stderr, "the evaluator compare.so is not built in %s/~Judgers\n", ZELKOR_BIN_DIR);
    return 1;
  }
  for (zelkor::TExamInfo& exam : contest.ExamSet()) {
    exam.UseStdIn = exam.UseStdOut = true;
    exam.EvaluatorName = "compare.so";
  }
  zelkor::TCompilerConfig compilers;
  std::vector<zelkor::TJudgePair> pairs;
  for (const zelkor::TResultC& c : contest.ResultSet())
    for (const zelkor::TExamInfo& e : contest.ExamSet()) pairs.push_back({c.Name(), e.Name()});

  // The floor, before and after the batch, on the same program and input.
  const std::string input = (root / "tasks/TASK1/Test100/TASK1.INP").string();
  std::vector<double> floor_runs;
  for (int i = 0; i < 200; ++i) floor_runs.push_back(BareRun(exe, input));

  zelkor::TJudgeEngine engine(contest, compilers, checkers, (root / "house/").string());
  const auto start = Clock::now();
  const bool ok = engine.Run(pairs);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  for (int i = 0; i < 200; ++i) floor_runs.push_back(BareRun(exe, input));

  double total = 0;
  for (const zelkor::TResultC& c : contest.ResultSet()) total += c.Evaluation;
  const double judged = static_cast<double>(engine.TestsRun());
  const double own = wall - engine.ProgramSeconds() - engine.CompileSeconds();
  const double own_us = judged > 0 ? own / judged * 1e6 : 0;
  const double floor_us = Median(floor_runs);

  std::printf("judge_bench: %d contestants x %d tasks x %d tests, program compiled once in %.2f s\n", contestants,
              tasks, tests, compile_once);
  std::printf("  batch %s, %.0f tests judged, total score %.0f (expected %d)\n", ok ? "ok" : "FAILED", judged, total,
              contestants * tasks * tests);
  std::printf("  wall time                 %10.3f s\n", wall);
  std::printf("  programs' running time    %10.3f s\n", engine.ProgramSeconds());
  std::printf("  compile time (rules only) %10.3f s\n", engine.CompileSeconds());
  std::printf("  tests per second          %10.1f\n", judged / wall);
  std::printf("  engine's own cost / test  %10.1f us\n", own_us);
  const double sandbox_us = judged > 0 ? (engine.ExecuteSeconds() - engine.ProgramSeconds()) / judged * 1e6 : 0;
  std::printf("    of which the sandbox    %10.1f us (execution engine: start, limits, clean-up)\n", sandbox_us);
  std::printf("    of which staging, scoring and folders %.1f us\n", own_us - sandbox_us);
  std::printf("  bare fork+exec+wait       %10.1f us (median of %zu)\n", floor_us, floor_runs.size());
  std::printf("  own cost / floor          %10.2f x (target: at most 3 x)\n", floor_us > 0 ? own_us / floor_us : 0);

  std::error_code ec;
  fs::remove_all(root, ec);
  return ok ? 0 : 1;
}
