// Spreadsheet export of a large contest against saving the same contest
// file: 2,000 contestants x 10 tasks x 20 tests, every task judged, each
// test with a one-line note, one task in ten a two-line compile log.
//
// Usage: export_bench [runs]   (default 3; each figure is the best run)
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "common/contest_info.h"
#include "ui/excel_export.h"

namespace fs = std::filesystem;
using namespace zelkor;

namespace {

// Each contestant has exactly one task judged as a compile error, because for a given c only one t
// in 1..10 makes (c + t) divisible by 10; the other nine tasks each get 20 judged tests.
constexpr int kContestants = 2000;
constexpr int kTasks = 10;
constexpr int kTests = 20;

// Wall time and the process's CPU time of one run. The machine is often
// shared, so the CPU time is the steadier figure.
struct TTimes {
  // Starting at 1e30 lets the first run's figure win the std::min in Best; since main never passes
  // fewer than one run, 1e30 is never printed.
  double wall = 1e30;
  double cpu = 1e30;
};

// Seconds of CPU used by the whole process, from the process CPU-time clock, as a double so two
// readings can be subtracted.
double CpuNow() {
  timespec ts = {};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The wall and CPU minima are kept apart, so the two best figures may come from different runs.
TTimes Best(int runs, const std::function<void()>& work) {
  TTimes best;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = CpuNow();
    work();
    best.cpu = std::min(best.cpu, CpuNow() - cpu);
    best.wall = std::min(best.wall, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

// Builds BAI1..BAI10, each holding Test01..Test20 with a one-line x.inp and x.out: 200 test
// folders in all.
void MakeTasks(const fs::path& root) {
  for (int t = 1; t <= kTasks; ++t)
    for (int k = 1; k <= kTests; ++k) {
      char test[16];
      std::snprintf(test, sizeof test, "Test%02d", k);
      const fs::path dir = root / ("BAI" + std::to_string(t)) / test;
      fs::create_directories(dir);
      std::ofstream(dir / "x.inp") << "1\n";
      std::ofstream(dir / "x.out") << "1\n";
    }
}

void FillResults(TContestInfo& contest) {
  for (int c = 0; c < kContestants; ++c) {
    char name[16];
    // Zero-padded names: contestant 7 becomes "00007", 1999 becomes "01999".
    std::snprintf(name, sizeof name, "%05d", c);
    TResultC& contestant = contest.ResultSet().ObjF(name);
    double total = 0;
    for (int t = 1; t <= kTasks; ++t) {
      TResultE& result = contestant.ObjF("BAI" + std::to_string(t));
      if ((c + t) % 10 == 0) {
        result.state = jsCompileError;
        result.EvaluationText = "\r\nBAI.cpp:3:1: error: expected ';' before '}' token\r\ncompilation terminated.\r\n";
        // Skipping here leaves the task with no tests and no UpdateScore, so it adds nothing to
        // the contestant's total.
        continue;
      }
      result.state = jsJudged;
      result.EvaluationText = "Đã chấm xong";
      for (int k = 1; k <= kTests; ++k) {
        char test[16];
        std::snprintf(test, sizeof test, "Test%02d", k);
        TResultT& r = result.ObjF(test);
        // c*7 leaves the same remainder mod 3 as c, and t*3 adds nothing, so only c + k decides;
        // for c = 0, tests 3, 6, ..., 18 score 0 and the other 14 score 0.5.
        r.Evaluation = (c * 7 + t * 3 + k) % 3 == 0 ? 0 : 0.5;
        r.EvaluationText = r.Evaluation > 0 ? "Kết quả đúng" : "Kết quả sai: dòng 1 khác đáp án";
      }
      result.UpdateScore();
      // Reads the task score after UpdateScore has run for it.
      total += result.Evaluation;
    }
    contestant.Evaluation = total;
  }
}

// Mebibytes, 1,048,576 bytes each.
double MegaBytes(const fs::path& file) { return static_cast<double>(fs::file_size(file)) / 1048576.0; }

}  // namespace

int main(int argc, char** argv) {
  // A missing, non-numeric or negative argument still yields at least one run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // The process id in the folder name keeps simultaneous runs from sharing files.
  const fs::path work = fs::temp_directory_path() / ("zelkor-export-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  MakeTasks(work / "Tasks");

  TContestInfo contest;
  contest.ExamSet().SetDir((work / "Tasks").string());
  FillResults(contest);
  const std::string xlsx = (work / "out.xlsx").string(), csv = (work / "out.csv").string(),
                    file = (work / "out.contest").string();

  try {
    const TTimes tables = Best(runs, [&] {
      const TExportTable details = DetailsTable(contest);
      // A table of one row or none ends the benchmark with status 1 instead of timing an empty
      // export.
      if (details.RowCount() <= 1) std::exit(1);
    });
    const TTimes excel = Best(runs, [&] { ExportToExcel(contest, xlsx); });
    const TTimes csvTime = Best(runs, [&] { ExportToCsv(contest, csv); });
    const TTimes save = Best(runs, [&] {
      // A failed save stops the run with the contest's own error text.
      if (!contest.FileSave(file)) {
        std::fprintf(stderr, "save failed: %s\n", contest.LastError().c_str());
        std::exit(1);
      }
    });
    // Taken after every timed step, so the peak covers all of them; ru_maxrss is in kilobytes,
    // hence the division by 1024 below.
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);

    std::printf("Export: %d contestants x %d tasks x %d tests (%d detail rows), best of %d\n", kContestants, kTasks,
                kTests, DetailsTable(contest).RowCount(), runs);
    std::printf("                          wall       CPU     size\n");
    std::printf("  both tables in memory   %7.3f s %7.3f s\n", tables.wall, tables.cpu);
    std::printf("  workbook (.xlsx)        %7.3f s %7.3f s %7.2f MB\n", excel.wall, excel.cpu, MegaBytes(xlsx));
    std::printf("  CSV of the score table  %7.3f s %7.3f s %7.2f MB\n", csvTime.wall, csvTime.cpu, MegaBytes(csv));
    std::printf("  contest file save       %7.3f s %7.3f s %7.2f MB\n", save.wall, save.cpu, MegaBytes(file));
    std::printf("  ratio workbook/save     %7.2f   %7.2f\n", excel.wall / save.wall, excel.cpu / save.cpu);
    std::printf("  peak memory of the process %.1f MB\n", usage.ru_maxrss / 1024.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "export_bench: %s\n", e.what());
    // The scratch folder is removed on this path too.
    fs::remove_all(work);
    return 1;
  }
  fs::remove_all(work);
  return 0;
}
