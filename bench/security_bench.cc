// Cost of security mode per run: the execution engine's run of a trivial
// static program without confinement, with the confinement (the program's
// own file-system view, Landlock rule set, system-call filter, capability
// drop), with the confinement but no view (what the view itself costs), and
// with the confinement plus the switch to the security account `nobody`,
// each against the bare floor
// of fork + execve + waitpid of the same program, measured in the same
// process and interleaved so that all see the same machine. Also the cost
// of the logon check, first of all: the first one in a process finds the
// runtimes, later ones reuse what it found (target: under 5 ms each).
// Prints figures, asserts nothing.
//
//   security_bench [RUNS]      (default 1000 runs of each kind)
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/run_timing.h"
#include "common/env_config.h"
#include "judge/exec_routines.h"
#include "judge/judge_engine.h"
#include "judge/security_mode.h"
#include "judge/security_confinement.h"

namespace {

using zelkor::bench::BareRun;
using zelkor::bench::Clock;
using zelkor::bench::Median;
using zelkor::bench::Percentile;

double EngineRun(zelkor::TExecEngine& engine, int& failures) {
  const auto start = Clock::now();
  engine.Execute();
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (engine.ExitCode() != 0) ++failures;
  return us;
}

// An engine set up as the judge sets it up for a contestant's run.
std::unique_ptr<zelkor::TExecEngine> MakeEngine(const std::string& dir, const std::string& program,
                                                zelkor::IChildRestriction* restriction) {
  auto engine = std::make_unique<zelkor::TExecEngine>();
  engine->SetCmd("\"" + program + "\"");
  engine->SetWorkingDir(dir);
  engine->SetRunInJob(true);
  engine->JobObj().SetLimitInfo({zelkor::JOB_OBJECT_LIMIT_ACTIVE_PROCESS, 0, 1});
  engine->SetMemLimit(256ULL << 20);
  engine->SetTimeLimit(10000);
  engine->SetFileInp("/dev/null");
  engine->SetFileOut(dir + "/out.txt");
  engine->SetFileErr(dir + "/err.txt");
  engine->SetChildRestriction(restriction);
  return engine;
}

// One logon check of a fresh security mode, as `zelkor-cli exec --secure`
// (no runtimes given: java and python3 from PATH) or a judge engine (its
// JavaExe and PythonExe) makes it; in microseconds, negative when it failed.
double LogonCheck(const zelkor::TConfinementOptions& options) {
  zelkor::TEnvConfig env;
  env.ActiveSecurity = true;
  zelkor::TSecurityMode mode(env, options, [](const std::string& message) {
    std::printf("  logon failed: %s\n", message.c_str());
  });
  const auto start = Clock::now();
  mode.AdminLogon(true);
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  return mode.LoggedOn() ? us : -us;
}

void ReportLogonChecks() {
  const zelkor::TConfinementOptions exec_options;
  zelkor::TConfinementOptions judge_options;
  for (const std::string& exe : {zelkor::FindJavaExe(), zelkor::FindPythonExe()})
    if (!exe.empty()) judge_options.RuntimePrograms.push_back(exe);
  const double first_exec = LogonCheck(exec_options);
  const double first_judge = LogonCheck(judge_options);
  std::vector<double> later;
  for (int i = 0; i < 50; ++i) later.push_back(LogonCheck(i % 2 ? judge_options : exec_options));
  std::printf("logon check of a fresh security mode: first in the process %.1f us (exec), %.1f us (judge); "
              "later ones median %.1f us, max %.1f us; target: under 5000 us\n",
              first_exec, first_judge, Median(later), Percentile(later, 1));
}

struct Series {
  const char* name;
  zelkor::TExecEngine* engine;  // null: the bare floor
  std::vector<double> us;
  int failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
  char pattern[] = "/tmp/zelkor-security-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  const std::string dir = pattern;
  // The security account must reach the folder and write its output there.
  chmod(dir.c_str(), 0777);
  {
    std::ofstream(dir + "/trivial.c") << "int main(void) { return 0; }\n";
  }
  const std::string trivial = dir + "/trivial";
  if (std::system(("gcc -O2 -static -o '" + trivial + "' '" + trivial + ".c'").c_str()) != 0) {
    std::fprintf(stderr, "cannot build the trivial program\n");
    return 1;
  }

  if (std::string reason = zelkor::TSecurityConfinement::Unavailable(); !reason.empty()) {
    std::printf("confinement unavailable here: %s\n", reason.c_str());
    return 0;
  }
  // Before anything else has looked the runtimes up.
  ReportLogonChecks();
  zelkor::TSecurityConfinement confinement(
      {.RuntimePrograms = zelkor::TSecurityConfinement::DefaultRuntimePrograms(),
       .MaxLandlockAbi = INT_MAX});
  confinement.SetContestRoom(dir);
  zelkor::TSecurityConfinement without_view(
      {.RuntimePrograms = zelkor::TSecurityConfinement::DefaultRuntimePrograms(),
       .MaxLandlockAbi = INT_MAX,
       .View = zelkor::TViewChoice::kOff});
  without_view.SetContestRoom(dir);
  zelkor::TSecurityConfinement with_account(
      {.RuntimePrograms = zelkor::TSecurityConfinement::DefaultRuntimePrograms(),
       .MaxLandlockAbi = INT_MAX});
  with_account.SetContestRoom(dir);
  bool account_ok = false;
  if (passwd* nobody = getpwnam("nobody"); nobody && zelkor::CanSwitchAccounts()) {
    with_account.SetAccount(zelkor::TSecurityAccount{nobody->pw_name, nobody->pw_uid,
                                                     nobody->pw_gid});
    account_ok = true;
  }

  auto plain = MakeEngine(dir, trivial, nullptr);
  auto confined = MakeEngine(dir, trivial, &confinement);
  auto switched = MakeEngine(dir, trivial, &with_account);
  auto unviewed = MakeEngine(dir, trivial, &without_view);
  std::vector<Series> series = {{"bare fork+execve+waitpid", nullptr, {}},
                                {"engine, security off", plain.get(), {}},
                                {"engine, confinement + view", confined.get(), {}},
                                {"engine, confinement, no view", unviewed.get(), {}}};
  if (account_ok) series.push_back({"engine, confinement + account", switched.get(), {}});

  for (int i = 0; i < 20; ++i)
    for (Series& s : series) s.engine ? (void)EngineRun(*s.engine, s.failures) : (void)BareRun(trivial);
  for (Series& s : series) {
    s.failures = 0;
    s.us.reserve(static_cast<size_t>(runs));
  }
  for (int i = 0; i < runs; ++i)
    for (Series& s : series)
      s.us.push_back(s.engine ? EngineRun(*s.engine, s.failures) : BareRun(trivial));

  // On a shared machine the median carries other people's load; the
  // fastest runs show what each kind costs by itself.
  const double floor = Median(series[0].us), floor_min = Percentile(series[0].us, 0);
  std::printf("per-run cost, %d runs each (trivial static program), Landlock ABI %d, view: %s\n", runs,
              confinement.LandlockAbiInUse(), confinement.View().Describe().c_str());
  for (const Series& s : series) {
    std::printf(
        "  %-32s median %8.1f us (%.2fx)   p10 %8.1f us   min %8.1f us (%.2fx)   p90 %8.1f us\n",
        s.name, Median(s.us), Median(s.us) / floor, Percentile(s.us, 0.1), Percentile(s.us, 0),
        Percentile(s.us, 0) / floor_min, Percentile(s.us, 0.9));
    if (s.failures) std::printf("    runs that did not end with 0: %d\n", s.failures);
  }
  std::printf("  ratios are to the bare floor; target: confinement with its view <= 2.00x\n");
  std::printf("  confinement with its view adds %.1f us per run (median), %.1f us (min); "
              "the view itself %.1f us (median)\n",
              Median(series[2].us) - Median(series[1].us),
              Percentile(series[2].us, 0) - Percentile(series[1].us, 0),
              Median(series[2].us) - Median(series[3].us));

  // Where the confinement's time goes: building the rule set in the parent,
  // applying everything in a child that exits at once.
  std::vector<double> prepare, child, bare_child;
  for (int i = 0; i < 200; ++i) {
    auto start = Clock::now();
    confinement.Prepare();
    prepare.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    bare_child.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    start = Clock::now();
    pid = fork();
    if (pid == 0) _exit(confinement.ApplyInChild());
    waitpid(pid, &status, 0);
    child.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::printf("confinement parts, 200 runs: Prepare (rule set, %zu grants) median %.1f us; "
              "applying in the child median %.1f us beyond a bare fork and exit\n",
              confinement.BaseGrants().size(), Median(prepare), Median(child) - Median(bare_child));

  // The logon check applies the whole confinement in a throw-away child.
  std::vector<double> checks;
  for (int i = 0; i < 50; ++i) {
    const auto start = Clock::now();
    std::string reason = with_account.TryApply();
    checks.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (!reason.empty()) std::printf("  logon check failed: %s\n", reason.c_str());
  }
  std::printf("logon check (TryApply), 50 runs: median %.1f us\n", Median(checks));

  std::filesystem::remove_all(dir);
  return 0;
}
