// Speed of the shipped evaluators, called as the grader calls them.
//
//   comparators       MB/s of output compared on a pair of identical files
//                     of about 100 MB (the page cache holds them), next to
//                     the floor: reading both files with read() and nothing
//                     else.
//   external checker  milliseconds per call of a tiny checking program,
//                     next to a bare fork + exec + wait of the same program.
//
// Prints its figures; asserts nothing.
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "judge/checker.h"

// The current environment, passed unchanged to each spawned program.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Die(const std::string& what) {
  std::fprintf(stderr, "evaluators_bench: %s\n", what.c_str());
  std::exit(1);
}

// fclose is checked as well, because buffered data is only written out when the file is closed.
void WriteText(const fs::path& file, const std::string& text) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() ||
      std::fclose(out) != 0) {
    Die("cannot write " + file.string());
  }
}

// About `megabytes` MB of lines of numbers, some with fractions.
void WriteNumbers(const fs::path& file, int megabytes) {
  std::FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) Die("cannot write " + file.string());
  std::string chunk;
  // 100 MB here means 100 << 20 = 104,857,600 bytes.
  const size_t total = static_cast<size_t>(megabytes) << 20;
  size_t written = 0;
  for (long i = 0; written < total; ++i) {
    // For i = 1 the line is "7919 1.25\n"; the first field stays below 1,000,003.
    chunk += std::to_string(i * 7919 % 1000003) + ' ' + std::to_string(i) + ".25\n";
    // Data goes out in chunks of at least 1 MiB. written changes only here, and the chunk is
    // emptied right after, so the loop ends with nothing left unwritten and the file slightly over
    // total.
    if (chunk.size() >= (1 << 20)) {
      written += std::fwrite(chunk.data(), 1, chunk.size(), out);
      chunk.clear();
    }
  }
  std::fclose(out);
}

// Reading both files with read() into a 1 MiB buffer: the floor of any
// stream comparison.
double ReadBoth(const fs::path& a, const fs::path& b) {
  // The timed span includes the buffer allocation and both opens, not just the reads.
  const auto start = Clock::now();
  std::vector<char> buffer(1 << 20);
  for (const fs::path& file : {a, b}) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) Die("cannot open " + file.string());
    // Reads until read returns 0 at end of file, or -1.
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
  }
  return SecondsSince(start);
}

// posix_spawn does not search PATH, so args[0] must be a path. Returns -1 if the spawn or the wait
// fails or the child did not exit normally; otherwise returns the child's exit status.
int Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Returns the smallest of rounds results of f; with rounds 0 it would return 1e100.
template <class F>
double Best(int rounds, F&& f) {
  double best = 1e100;
  for (int i = 0; i < rounds; ++i) best = std::min(best, f());
  return best;
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("zelkor-evaluators-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "room");
  fs::create_directories(dir / "tasks" / "BAI" / "test");
  const fs::path room = dir / "room";
  const fs::path test = dir / "tasks" / "BAI" / "test";

  zelkor::TCheckerSet set;
  zelkor::LoadCheckers(set, zelkor::JudgersDir());
  std::printf("evaluators loaded from %s: %d\n", zelkor::JudgersDir().c_str(), set.Count());

  constexpr int kMegabytes = 100;
  WriteNumbers(room / "BAI.OUT", kMegabytes);
  // The copy makes the two outputs identical, so each comparator reads both files to the end.
  fs::copy_file(room / "BAI.OUT", test / "BAI.OUT");
  const double size_mb = static_cast<double>(fs::file_size(room / "BAI.OUT")) / (1 << 20);
  // This untimed read fills the page cache, so the timed reads measure memory, not disk.
  ReadBoth(room / "BAI.OUT", test / "BAI.OUT");  // into the page cache
  const double floor = Best(3, [&] { return ReadBoth(room / "BAI.OUT", test / "BAI.OUT"); });
  std::printf("\ncomparators on %.0f MB of output (best of 3)\n", size_mb);
  std::printf("  %-22s %8.0f MB/s\n", "read() both, floor", size_mb / floor);
  for (const char* name : {"compare.so", "compare_lines.so", "compare_nocase.so", "compare_reals.so"}) {
    const zelkor::TChecker* checker = set.Obj(name);
    if (checker == nullptr) {
      std::printf("  %-22s not installed\n", name);
      continue;
    }
    std::string text;
    double fraction = 0;
    // Each call is timed on its own; fraction and text keep the last call's result.
    const double seconds = Best(3, [&] {
      const auto start = Clock::now();
      fraction = checker->CallJudge(room.string(), test.string(), "BAI.OUT", "BAI", text);
      return SecondsSince(start);
    });
    std::printf("  %-22s %8.0f MB/s   (%.2fx the floor's time, result %g)\n", name,
                size_mb / seconds, seconds / floor, fraction);
  }

  // A checker that accepts everything.
  const fs::path source = dir / "accept.c";
  // This program exits 0 whatever it is given.
  WriteText(source, "int main(void) { return 0; }\n");
  const fs::path checker_program = dir / "tasks" / "BAI" / "CheckBAI";
  // gcc is named by absolute path because Spawn does not search PATH.
  if (Spawn({"/usr/bin/gcc", "-O2", "-o", checker_program.string(), source.string()}) != 0) {
    Die("gcc failed");
  }
  // The 100 MB outputs are replaced by one line each, so a checker call costs little beyond
  // starting a process.
  WriteText(room / "BAI.OUT", "1\n");
  WriteText(test / "BAI.OUT", "1\n");
  WriteText(test / "BAI.INP", "1\n");
  constexpr int kCalls = 200;
  // Seconds per call of the bare spawn and wait; the checker's exit status is ignored.
  const double bare = Best(3, [&] {
    const auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      Spawn({checker_program.string(), (test / "BAI.INP").string(), (room / "BAI.OUT").string(),
             (test / "BAI.OUT").string()});
    }
    return SecondsSince(start) / kCalls;
  });
  std::printf("\nexternal checker, %d calls (best of 3)\n", kCalls);
  std::printf("  %-22s %8.3f ms per call\n", "fork+exec+wait, floor", bare * 1e3);
  if (const zelkor::TChecker* external = set.Obj("external_checker.so")) {
    std::string text;
    const double per_call = Best(3, [&] {
      const auto start = Clock::now();
      for (int i = 0; i < kCalls; ++i) {
        (void)external->CallJudge(room.string(), test.string(), "BAI.OUT", "BAI", text);
      }
      return SecondsSince(start) / kCalls;
    });
    std::printf("  %-22s %8.3f ms per call   (%.2fx the floor)\n", "external_checker.so",
                per_call * 1e3, per_call / bare);
  } else {
    std::printf("  external_checker.so not installed\n");
  }
  fs::remove_all(dir);
  return 0;
}
