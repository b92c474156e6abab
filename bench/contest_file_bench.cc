// Saving and loading a contest file against zip(1) and unzip(1) on the
// same tree, and writing and reading a large result document.
//
// Contest: 5 tasks of 50 tests (an input and an output file each) and
// 2,000 contestants with 5 sources each: 10,500 files. Each figure is the
// best of a few runs, so that other work on the machine disturbs it less;
// besides the wall-clock time, the processor time (user + system, of this
// process and of the zip/unzip child) is printed, which a busy machine
// disturbs far less.
// Results: 10,000 contestants x 10 tasks x 20 tests.
//
// Usage: contest_file_bench [runs]   (default 3)
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "common/contest_info.h"
#include "common/env_config.h"
#include "common/result_set.h"
#include "platform/random.h"

namespace fs = std::filesystem;
using zelkor::TContestInfo;
using zelkor::TEnvConfig;
using zelkor::TResultSet;

namespace {

// These sizes drive both MakeTree and the file count in the report: 5 tasks x 50 tests x 2 files
// plus 2,000 contestants x 5 sources gives 500 + 10,000 = 10,500 files.
constexpr int kTasks = 5;
constexpr int kTests = 50;
constexpr int kContestants = 2000;
// The result document holds 10,000 x 10 x 20 = 2,000,000 test results.
constexpr int kResultContestants = 10000;
constexpr int kResultTasks = 10;
constexpr int kResultTests = 20;

// Wall-clock and processor seconds of one piece of work.
struct TTimes {
  // Both fields start huge so that the first run taken by Best always replaces them. main clamps
  // runs to at least 1, so these starting values are never printed.
  double wall = 1e30;
  double cpu = 1e30;
};

// Sums user and system time of this process and of its waited-for children. std::system waits for
// zip and unzip, so their time lands here. The children total only grows, so Measure takes a
// difference. A failed getrusage adds nothing rather than aborting.
double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    struct rusage usage;
    if (getrusage(who, &usage) != 0) continue;
    total += usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  }
  return total;
}

// The processor reading is taken before the clock starts and again after it stops, so both figures
// cover exactly the work.
TTimes Measure(const std::function<void()>& work) {
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds() - cpu};
}

// Wall time only, for work done once (the in-memory build).
double Seconds(const std::function<void()>& work) { return Measure(work).wall; }

// prepare runs outside the measured span. The minima of wall and processor time are kept
// separately, so the two best figures may come from different runs.
TTimes Best(int runs, const std::function<void()>& prepare, const std::function<void()>& work) {
  TTimes best;
  for (int i = 0; i < runs; ++i) {
    prepare();
    const TTimes t = Measure(work);
    best.wall = std::min(best.wall, t.wall);
    best.cpu = std::min(best.cpu, t.cpu);
  }
  return best;
}

// The stream state is checked after writing, and any failure ends the program.
void Write(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    std::exit(1);
  }
}

// Runs the command through the shell. Any nonzero status, including a missing zip or unzip, ends
// the program.
void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

// Sources of a few hundred words of code-like text; test data of numbers.
void MakeTree(const fs::path& root, std::mt19937& rng) {
  // The distribution below draws indexes 0..19, which matches these 20 entries; adding a word
  // needs its upper bound raised too.
  static const char* const kWords[] = {"int", "main", "for", "while", "return", "cin", "cout", "vector",
                                       "long", "if", "else", "{", "}", "(", ")", ";", "x", "y", "n", "sum"};
  // Each source gets 100 to 600 words.
  std::uniform_int_distribution<int> word(0, 19), length(100, 600);
  std::uniform_int_distribution<long> number(0, 1000000000);
  for (int t = 1; t <= kTasks; ++t) {
    for (int k = 1; k <= kTests; ++k) {
      char test[16];
      std::snprintf(test, sizeof test, "Test%02d", k);
      const fs::path dir = root / "Tasks" / ("BAI" + std::to_string(t)) / test;
      fs::create_directories(dir);
      std::string input, output;
      // Each test has 500 input numbers and 50 output numbers, each up to 10^9.
      for (int i = 0; i < 500; ++i) input += std::to_string(number(rng)) + "\n";
      for (int i = 0; i < 50; ++i) output += std::to_string(number(rng)) + "\n";
      Write(dir / ("BAI" + std::to_string(t) + ".INP"), input);
      Write(dir / ("BAI" + std::to_string(t) + ".OUT"), output);
    }
  }
  for (int c = 0; c < kContestants; ++c) {
    char name[16];
    std::snprintf(name, sizeof name, "TS%04d", c);
    const fs::path dir = root / "Contestants" / name;
    fs::create_directories(dir);
    for (int t = 1; t <= kTasks; ++t) {
      std::string source;
      for (int n = length(rng); n > 0; --n) source += std::string(kWords[word(rng)]) + " ";
      Write(dir / ("BAI" + std::to_string(t) + ".cpp"), source + "\n");
    }
  }
}

// The fixed seed gives every invocation the same tree, so figures from separate invocations
// compare.
void BenchContestFile(const fs::path& work, int runs) {
  std::mt19937 rng(12345);
  const fs::path tree = work / "tree";
  MakeTree(tree, rng);
  const std::string contest_file = (work / "bench.contest").string();
  const std::string zip_file = (work / "bench.zip").string();
  const fs::path unzip_dir = work / "unzipped";

  TEnvConfig env;
  // Loading uses this directory. The load's prepare step removes it before every run, so no run
  // starts with what the previous one left there.
  env.DecompressDir = (work / "unpack/").string();
  TContestInfo saved;
  // Only the two directories are set on saved before FileSave is timed.
  saved.ExamSet().SetDir((tree / "Tasks").string());
  saved.ResultSet().SetDir((tree / "Contestants").string());

  const TTimes save = Best(runs, [] {}, [&] {
    if (!saved.FileSave(contest_file)) {
      std::fprintf(stderr, "save failed: %s\n", saved.LastError().c_str());
      std::exit(1);
    }
  });
  // The old archive is removed first, because zip -r on an existing archive updates it instead of
  // building it anew.
  const TTimes zip = Best(runs, [&] { fs::remove(zip_file); },
                          [&] { Run("cd '" + tree.string() + "' && zip -r -q '" + zip_file + "' Tasks Contestants"); });

  TContestInfo loaded;
  loaded.SetEnvironment(&env);
  // Reset and the emptied unpack directory give every timed load the same starting state.
  const TTimes load = Best(runs, [&] { loaded.Reset(); fs::remove_all(work / "unpack"); }, [&] {
    if (!loaded.FileLoad(contest_file)) {
      std::fprintf(stderr, "load failed: %s\n", loaded.LastError().c_str());
      std::exit(1);
    }
  });
  // A fresh, empty target means unzip never finds existing files to overwrite.
  const TTimes unzip = Best(runs, [&] { fs::remove_all(unzip_dir); fs::create_directories(unzip_dir); },
                            [&] { Run("unzip -q '" + zip_file + "' -d '" + unzip_dir.string() + "'"); });

  std::printf("Contest file: %d tasks x %d tests, %d contestants x %d sources (%d files), best of %d\n", kTasks,
              kTests, kContestants, kTasks, kTasks * kTests * 2 + kContestants * kTasks, runs);
  // These counts confirm that the load brought data back, not just that it returned true.
  std::printf("  loaded back: %d tasks, %d contestants\n", loaded.ExamSet().Count(), loaded.ResultSet().Count());
  std::printf("                wall                   processor\n");
  std::printf("  save        %7.3f s               %7.3f s\n", save.wall, save.cpu);
  std::printf("  zip -r -q   %7.3f s               %7.3f s\n", zip.wall, zip.cpu);
  // A ratio above 1 means the contest file was slower than zip.
  std::printf("  save/zip    %7.2f                 %7.2f\n", save.wall / zip.wall, save.cpu / zip.cpu);
  std::printf("  load        %7.3f s               %7.3f s\n", load.wall, load.cpu);
  std::printf("  unzip -q    %7.3f s               %7.3f s\n", unzip.wall, unzip.cpu);
  std::printf("  load/unzip  %7.2f                 %7.2f\n", load.wall / unzip.wall, load.cpu / unzip.cpu);
  // Sizes are in MiB (divided by 1,048,576).
  std::printf("  size   %7.2f MB  zip       %7.2f MB\n", fs::file_size(contest_file) / 1048576.0,
              fs::file_size(zip_file) / 1048576.0);
}

// Each score is updated only after the level below it is filled: the task after its 20 tests, and
// the contestant after its 10 tasks.
void FillResults(TResultSet& set) {
  for (int c = 0; c < kResultContestants; ++c) {
    char name[16];
    std::snprintf(name, sizeof name, "TS%05d", c);
    zelkor::TResultC& contestant = set.ObjF(name);
    for (int t = 1; t <= kResultTasks; ++t) {
      zelkor::TResultE& result = contestant.ObjF("BAI" + std::to_string(t));
      result.state = zelkor::jsJudged;
      for (int k = 1; k <= kResultTests; ++k) {
        char test[16];
        std::snprintf(test, sizeof test, "Test%02d", k);
        zelkor::TResultT& r = result.ObjF(test);
        // A third of the tests get 0 and the rest 0.5. For example, c=0, t=1, k=2 gives 3 % 3 ==
        // 0, so that test gets 0.
        r.Evaluation = (c + t + k) % 3 == 0 ? 0 : 0.5;
        r.EvaluationText = r.Evaluation > 0 ? "Kết quả đúng" : "Kết quả sai";
      }
      result.UpdateScore();
    }
    contestant.UpdateScore();
  }
}

// The fill is timed once. Save and load then each take the best of runs, and load always reads the
// text from the last save.
void BenchResults(int runs) {
  TResultSet set;
  const double fill = Seconds([&] { FillResults(set); });
  std::string stored;
  const TTimes save = Best(runs, [] {}, [&] {
    std::ostringstream out;
    set.StreamSave(out);
    stored = out.str();
  });
  TResultSet loaded;
  const TTimes load = Best(runs, [] {}, [&] {
    std::istringstream in(stored);
    loaded.StreamLoad(in);
  });
  std::printf("Result document: %d contestants x %d tasks x %d tests (%d test results), best of %d\n",
              kResultContestants, kResultTasks, kResultTests, kResultContestants * kResultTasks * kResultTests, runs);
  std::printf("  build in memory %7.3f s\n", fill);
  std::printf("  save            %7.3f s wall  %7.3f s processor   %.2f MB compressed\n", save.wall, save.cpu,
              stored.size() / 1048576.0);
  std::printf("  load            %7.3f s wall  %7.3f s processor   %d contestants back\n", load.wall, load.cpu,
              loaded.Count());
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument makes atoi return 0, which is clamped to 1 run.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  // Seeds the library's generator with a fixed value so repeated invocations match.
  zelkor::RandSeed(1);
  // mkdtemp replaces the trailing XXXXXX in place, so it needs the writable buffer of the string.
  std::string pattern = (fs::temp_directory_path() / "zelkor-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path work = pattern;
  BenchContestFile(work, runs);
  BenchResults(runs);
  fs::remove_all(work);
  return 0;
}
