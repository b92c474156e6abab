#include "judge/confinement_paths.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "judge/landlock.h"

extern char** environ;

namespace zelkor {

namespace fs = std::filesystem;
using namespace landlock;

const uint64_t kReadExecuteAccess = kFsReadFile | kFsReadDir | kFsExecute;
const uint64_t kReadAccess = kFsReadFile | kFsReadDir;
// No devices, sockets or pipes by name; everything else a program does with
// its own files, including running the program file itself.
const uint64_t kRoomAccess = kFsExecute | kFsWriteFile | kFsReadFile | kFsReadDir |
                             kFsRemoveDir | kFsRemoveFile | kFsMakeDir | kFsMakeReg |
                             kFsMakeSym | kFsRefer | kFsTruncate;

namespace {

std::string Canonical(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::path(path), ec);
  return ec ? fs::path(path).lexically_normal().string() : p.string();
}

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && value[0] == '/' ? value : fallback;
}

// The grader's own folders that no runtime grant may swallow.
std::vector<std::string> PrivateFolders() {
  std::string home = EnvOr("HOME", "/root");
  return {home, EnvOr("TMPDIR", "/tmp"), EnvOr("XDG_CONFIG_HOME", home + "/.config"),
          EnvOr("XDG_DATA_HOME", home + "/.local/share")};
}

bool TooBroad(const std::string& folder) {
  if (folder == "/" || folder == "/etc") return true;
  for (const std::string& own : PrivateFolders())
    if (PathWithin(own, folder)) return true;
  return false;
}

bool IsFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool StartsWithShebang(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char head[2] = {0, 0};
  bool script = read(fd, head, 2) == 2 && head[0] == '#' && head[1] == '!';
  close(fd);
  return script;
}

std::string FindOnPath(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsFile(name) ? name : "";
  const char* path_var = std::getenv("PATH");
  std::string path = path_var ? path_var : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    if (IsFile(candidate) && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// Runs `program` with `args` and returns the first line it prints.
std::string FirstLineOf(const std::string& program, const std::vector<std::string>& args) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  std::string out;
  if (err == 0) {
    std::array<char, 512> buffer;
    ssize_t n;
    while ((n = read(pipe_fds[0], buffer.data(), buffer.size())) > 0 ||
           (n < 0 && errno == EINTR))
      if (n > 0) out.append(buffer.data(), static_cast<size_t>(n));
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(pipe_fds[0]);
  return out.substr(0, out.find('\n'));
}

// Links inside an installation that lead outside it: their targets' folders
// (or the target alone when its folder is too broad to open).
void AddOutsideLinkTargets(const std::string& root, std::set<std::string>& folders) {
  constexpr int kMaxDepth = 4;
  constexpr int kMaxEntries = 50000;
  std::error_code ec;
  int seen = 0;
  for (auto it = fs::recursive_directory_iterator(
           root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator() && seen < kMaxEntries;
       it.increment(ec), ++seen) {
    if (it.depth() >= kMaxDepth) it.disable_recursion_pending();
    if (!it->is_symlink(ec)) continue;
    fs::path target = fs::canonical(it->path(), ec);
    if (ec) {
      ec.clear();
      continue;
    }
    if (PathWithin(target.string(), root)) continue;
    std::string folder = target.parent_path().string();
    folders.insert(TooBroad(folder) ? target.string() : folder);
  }
}

std::string LocateInterpreterUncached(const std::string& name) {
  std::string found = FindOnPath(name);
  if (found.empty()) return "";
  std::string real = Canonical(found);
  if (!StartsWithShebang(real)) return real;
  if (fs::path(name).filename().string().find("python") == std::string::npos) return "";
  std::string exe = FirstLineOf(found, {"-c", "import sys; print(sys.executable)"});
  if (exe.empty() || exe[0] != '/' || !IsFile(exe)) return "";
  std::string real_exe = Canonical(exe);
  return StartsWithShebang(real_exe) ? "" : real_exe;
}

}  // namespace

bool PathWithin(const std::string& path, const std::string& folder) {
  fs::path p(Canonical(path)), f(Canonical(folder));
  auto pi = p.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
    if (fi->empty()) continue;  // a trailing '/' of the folder
    if (pi == p.end() || *pi != *fi) return false;
  }
  return true;
}

std::vector<TPathGrant> SystemGrants() {
  std::vector<TPathGrant> grants;
  for (const char* dir : {"/usr", "/lib", "/lib32", "/lib64", "/libx32", "/bin", "/sbin"})
    grants.push_back({dir, kReadExecuteAccess});
  // The dynamic linker's cache, time zone, user and name-service look-ups
  // (a JVM asks for its user's name), locale aliases. No secrets: the
  // password hashes live in /etc/shadow, which is not here.
  for (const char* file :
       {"/etc/ld.so.cache", "/etc/ld.so.preload", "/etc/localtime", "/etc/timezone",
        "/etc/nsswitch.conf", "/etc/passwd", "/etc/group", "/etc/locale.alias"})
    grants.push_back({file, kReadAccess});
  grants.push_back({"/dev/null", kFsReadFile | kFsWriteFile | kFsTruncate});
  for (const char* dev : {"/dev/zero", "/dev/random", "/dev/urandom"})
    grants.push_back({dev, kFsReadFile});
  // Machine facts that runtimes size their heaps and threads by.
  for (const char* fact : {"/proc/meminfo", "/proc/cpuinfo", "/proc/stat",
                           "/sys/devices/system/cpu", "/sys/fs/cgroup",
                           "/sys/kernel/mm/transparent_hugepage", "/sys/kernel/mm/hugepages"})
    grants.push_back({fact, kReadAccess});
  return grants;
}

std::vector<std::string> CompilerConfigurationFiles() {
  std::vector<std::string> files;
  for (const char* file : {"/etc/fpc.cfg"}) {
    std::error_code ec;
    const fs::path real = fs::canonical(file, ec);
    if (!ec && IsFile(real.string())) files.push_back(real.string());
  }
  return files;
}

std::vector<TPathGrant> RuntimeGrants(const std::string& program) {
  std::error_code ec;
  fs::path real = fs::canonical(fs::path(program), ec);
  if (ec || !IsFile(real.string())) return {};
  fs::path root = real.parent_path();
  if (root.filename() == "bin" && root.has_parent_path()) root = root.parent_path();
  if (TooBroad(root.string())) return {{real.string(), kReadExecuteAccess}};

  std::set<std::string> folders{root.string()};
  AddOutsideLinkTargets(root.string(), folders);
  std::vector<TPathGrant> grants;
  for (const std::string& folder : folders) grants.push_back({folder, kReadExecuteAccess});
  return grants;
}

std::string LocateInterpreter(const std::string& name) {
  // Asking a launcher script costs a process start: remember the answers
  // for the PATH they were found on.
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, std::string> known;
  const char* path_var = std::getenv("PATH");
  const auto key = std::make_pair(name, std::string(path_var ? path_var : ""));
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = known.find(key); it != known.end()) return it->second;
  return known[key] = LocateInterpreterUncached(name);
}

}  // namespace zelkor
