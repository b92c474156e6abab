// Soak run of online submission: `zelkor-cli watch` runs on a submission
// folder while SUBMISSIONS C sources from CONTESTANTS contestants are
// dropped into it over time, one every INTERVAL milliseconds (each name
// carries its number in front, "0042_[ts07][SUM].c", so none replaces
// another). When every submission has its line on the watch's standard
// output, or after SECONDS, the watch is stopped with Ctrl+C (SIGINT).
// Then it checks and prints: every submission has exactly one log, each
// contestant's folder holds its newest source with the older ones in
// "$History", the saved contest holds each contestant's result of its
// newest source; and the submissions judged per second. Prints figures,
// asserts nothing; the exit status is 1 when a check failed.
//
//   submit_soak_bench [SUBMISSIONS [CONTESTANTS [INTERVAL [SECONDS]]]]   (default 500 50 20 1800)
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

extern "C" char** environ;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

size_t CountLines(const fs::path& file) {
  const std::string text = Read(file);
  size_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

char Digit(int n) { return static_cast<char>('0' + n); }

std::string ContestantName(int c) { return std::string("ts") + Digit(c / 10 % 10) + Digit(c % 10); }

std::string SubmissionName(int number, const std::string& contestant) {
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d_", number);
  return prefix + ("[" + contestant + "][SUM].c");
}

// The task SUM: two tests of "a b" in SUM.INP, a + b expected in SUM.OUT.
void MakeTask(const fs::path& tasks) {
  Write(tasks / "SUM/Test01/SUM.INP", "1 2\n");
  Write(tasks / "SUM/Test01/SUM.OUT", "3\n");
  Write(tasks / "SUM/Test02/SUM.INP", "100 -250\n");
  Write(tasks / "SUM/Test02/SUM.OUT", "-150\n");
}

// Submission `number`: right (a + b) when the number is even, wrong
// (a - b) when odd; the number in a comment makes every source distinct.
std::string Source(int number) {
  const char* op = number % 2 == 0 ? "+" : "-";
  return "/* submission " + std::to_string(number) + " */\n#include <stdio.h>\nint main(void) {\n"
         "  long a, b; FILE* in = fopen(\"SUM.INP\", \"r\"); FILE* out = fopen(\"SUM.OUT\", \"w\");\n"
         "  if (!in || !out || fscanf(in, \"%ld %ld\", &a, &b) != 2) return 1;\n"
         "  fprintf(out, \"%ld\\n\", a " + std::string(op) + " b);\n  return 0;\n}\n";
}

pid_t StartWatch(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> text = args;
  std::vector<char*> argv;
  for (std::string& a : text) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

struct TChecks {
  int failures = 0;
  void Check(bool ok, const std::string& what) {
    if (ok) return;
    if (++failures <= 20) std::printf("  FAILED: %s\n", what.c_str());
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int submissions = argc > 1 ? std::atoi(argv[1]) : 500;
  const int contestants = argc > 2 ? std::atoi(argv[2]) : 50;
  const int interval_ms = argc > 3 ? std::atoi(argv[3]) : 20;
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 1800;
  if (submissions <= 0 || contestants <= 0 || contestants > 100 || interval_ms < 0 || seconds <= 0) {
    std::fprintf(stderr, "usage: submit_soak_bench [SUBMISSIONS [CONTESTANTS(1-100) [INTERVAL_MS [SECONDS]]]]\n");
    return 2;
  }

  std::string pattern = (fs::temp_directory_path() / "submit-soak-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root = pattern;
  const fs::path tasks = root / "tasks", people = root / "contestants", submit = root / "submit";
  const fs::path staging = root / "staging", saved = root / "soak.contest";
  MakeTask(tasks);
  fs::create_directories(people);
  fs::create_directories(submit);
  fs::create_directories(staging);

  const std::string cli = std::string(ZELKOR_BIN_DIR) + "/zelkor-cli";
  const pid_t watch = StartWatch({cli, "watch", "--tasks", tasks.string(), "--contestants", people.string(), "--submit",
                                  submit.string(), "--save", saved.string()},
                                 root / "watch.out", root / "watch.err");
  if (watch < 0) {
    std::fprintf(stderr, "cannot start %s\n", cli.c_str());
    return 1;
  }
  while (Read(root / "watch.err").find("watching") == std::string::npos) {
    int status = 0;
    if (waitpid(watch, &status, WNOHANG) == watch) {
      std::fprintf(stderr, "zelkor-cli watch ended at start:\n%s", Read(root / "watch.err").c_str());
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  std::printf("submit_soak_bench: %d submissions from %d contestants, one every %d ms, at most %d s\n", submissions,
              contestants, interval_ms, seconds);
  std::fflush(stdout);
  // Submission n comes from contestant n % contestants; written beside the
  // folder and renamed in, the way an upload service hands files over.
  const auto start = Clock::now();
  const auto deadline = start + std::chrono::seconds(seconds);
  std::map<std::string, int> newest;             // contestant -> newest submission number
  std::map<std::string, std::vector<int>> older;  // contestant -> earlier numbers
  int dropped = 0;
  for (; dropped < submissions && Clock::now() < deadline; ++dropped) {
    const std::string who = ContestantName(dropped % contestants);
    const fs::path part = staging / "upload.part";
    Write(part, Source(dropped));
    fs::rename(part, submit / SubmissionName(dropped, who));
    if (newest.count(who) != 0) older[who].push_back(newest[who]);
    newest[who] = dropped;
    std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
  }
  const double drop_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  size_t judged = 0;
  while ((judged = CountLines(root / "watch.out")) < static_cast<size_t>(dropped) && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double judge_seconds = std::chrono::duration<double>(Clock::now() - start).count();
  ::kill(watch, SIGINT);
  int status = 0;
  waitpid(watch, &status, 0);
  const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  // Checks.
  TChecks checks;
  checks.Check(exit_code == 0, "zelkor-cli watch ended with status " + std::to_string(exit_code) + ": " +
                                   Read(root / "watch.err"));
  const std::vector<std::string> out_lines = Lines(Read(root / "watch.out"));
  checks.Check(out_lines.size() == static_cast<size_t>(dropped),
               std::to_string(out_lines.size()) + " lines for " + std::to_string(dropped) + " submissions");
  std::map<std::string, int> logs;
  for (const auto& e : fs::directory_iterator(submit / "Logs")) logs[e.path().filename().string()]++;
  int with_one_log = 0;
  for (int n = 0; n < dropped; ++n) {
    const std::string name = SubmissionName(n, ContestantName(n % contestants));
    const bool one = logs.count(name + ".log") == 1 && !fs::exists(submit / name);
    with_one_log += one;
    checks.Check(one, name + ": no log, or still in the folder");
  }
  checks.Check(logs.size() == static_cast<size_t>(dropped),
               std::to_string(logs.size()) + " files in Logs for " + std::to_string(dropped) + " submissions");

  int folders_right = 0;
  const std::string shown_path = (root / "shown.txt").string();
  const pid_t show = StartWatch({cli, "show", saved.string()}, shown_path, root / "show.err");
  waitpid(show, &status, 0);
  const std::string shown = Read(shown_path);
  int results_right = 0;
  for (const auto& [who, number] : newest) {
    const fs::path dir = people / who;
    bool ok = Read(dir / "SUM.c") == Source(number);
    std::vector<std::string> history;
    if (fs::is_directory(dir / "$History"))
      for (const auto& e : fs::directory_iterator(dir / "$History")) history.push_back(Read(e.path()));
    std::vector<std::string> expected;
    for (int n : older[who]) expected.push_back(Source(n));
    std::sort(history.begin(), history.end());
    std::sort(expected.begin(), expected.end());
    ok = ok && history == expected;
    folders_right += ok;
    checks.Check(ok, who + ": folder does not hold the newest source with the older ones in $History");
    const std::string result = who + "‣SUM: " + (number % 2 == 0 ? "2.00" : "0.00");
    const bool saved_ok = shown.find(result) != std::string::npos;
    results_right += saved_ok;
    checks.Check(saved_ok, who + ": saved contest lacks the result of its newest source");
  }

  std::printf("  dropped                 %d submissions in %.1f s\n", dropped, drop_seconds);
  std::printf("  judged                  %zu submissions in %.1f s from the first drop\n", judged, judge_seconds);
  std::printf("  throughput              %.2f submissions judged per second\n",
              judge_seconds > 0 ? static_cast<double>(judged) / judge_seconds : 0.0);
  std::printf("  exactly one log         %d of %d submissions\n", with_one_log, dropped);
  std::printf("  folders and $History    %d of %zu contestants right\n", folders_right, newest.size());
  std::printf("  saved contest results   %d of %zu contestants right\n", results_right, newest.size());
  std::printf("  checks                  %s\n", checks.failures == 0 ? "all passed" : "FAILED");
  std::error_code ec;
  fs::remove_all(root, ec);
  return checks.failures == 0 ? 0 : 1;
}
