/*
 * Provides the test helpers: a temporary folder that removes itself, whole-file reads and writes,
 * starting zelkor-cli or any program as a child, loading the installed evaluators, and saving and
 * restoring PATH. StartCli and FinishCli form a pair. StartCli sends the child's output to files
 * below the TempDir, and FinishCli waits on the pid before reading them. InstalledCheckers fills
 * one function-static TCheckerSet the first time it is called, and JudgeWithInstalled looks
 * evaluators up in that set.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace zelkor::testing {

// mkdtemp rewrites the XXXXXX in place, so the string's own buffer is passed to it and then kept
// as the path.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zelkor-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create temporary folder");
  path_ = pattern;
}

// The error_code overloads keep the destructor from throwing. Owner rwx is added to every folder
// so remove_all can delete its contents. Links are skipped so that folders outside this one are
// not changed.
TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; open them up before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

// Missing parent folders are created, and trunc replaces any old content.
void WriteFile(const std::filesystem::path& file, const std::string& content) {
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out << content;
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string BinDir() { return ZELKOR_BIN_DIR; }
std::string SourceDir() { return ZELKOR_SOURCE_DIR; }

// The child's environment is replaced rather than inherited, pointing the configuration, data,
// temporary and home variables below `home`. Only tmp is created beforehand. argv and env hold
// pointers into argv_text and env_text, so those vectors must live until posix_spawn returns.
pid_t StartCli(const TempDir& home, const std::vector<std::string>& args, const std::string& cwd) {
  const std::string out = home / "stdout", err = home / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string program = BinDir() + "/zelkor-cli";
  std::vector<std::string> argv_text{program};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_text{"XDG_CONFIG_HOME=" + (home / "config"), "XDG_DATA_HOME=" + (home / "data"),
                                    "TMPDIR=" + (home / "tmp"), "HOME=" + (home / "home"), "LC_ALL=C.UTF-8",
                                    "PATH=/usr/local/bin:/usr/bin:/bin"};
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::filesystem::create_directories(home.path() / "tmp");
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// The files are read only after waitpid, so the output is complete. A child ended by a signal gets
// status -1.
CliRun FinishCli(const TempDir& home, pid_t pid) {
  CliRun run;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot wait for zelkor-cli");
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadFile(home / "stdout");
  run.err = ReadFile(home / "stderr");
  return run;
}

// posix_spawnp searches PATH for argv[0], and the child inherits the current environment. Failing
// to start, or not exiting normally, gives -1.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The static initializer runs LoadCheckers once, on the first call; its count is kept only to
// force that call.
const TCheckerSet& InstalledCheckers() {
  static TCheckerSet set;
  [[maybe_unused]] static const int loaded = LoadCheckers(set, JudgersDir());
  return set;
}

Verdict JudgeWithInstalled(const std::string& evaluator, const std::filesystem::path& room,
                           const std::filesystem::path& test, const std::string& outputs,
                           const std::string& exam) {
  // Obj gives null for an evaluator not in the set, which is turned into an exception.
  const TChecker* checker = InstalledCheckers().Obj(evaluator);
  if (checker == nullptr)
    throw std::runtime_error(evaluator + " is not installed in " + JudgersDir());
  Verdict verdict;
  verdict.fraction = checker->CallJudge(room.string(), test.string(), outputs, exam, verdict.text);
  return verdict;
}

namespace {
void SetPath(const std::optional<std::string>& value) {
  if (value)
    ::setenv("PATH", value->c_str(), 1);
  else
    ::unsetenv("PATH");
}
}  // namespace

// The old PATH is saved before it is changed. If there was none, the destructor unsets PATH again.
ScopedPath::ScopedPath(const std::optional<std::string>& value) {
  if (const char* old = std::getenv("PATH")) old_ = old;
  SetPath(value);
}

ScopedPath::~ScopedPath() { SetPath(old_); }

}  // namespace zelkor::testing
