#include "judge/confinement_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include "judge/landlock.h"
#include "platform/file_lookup.h"
#include "platform/unique_fd.h"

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
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return false;
  char head[2] = {0, 0};
  return read(fd.Get(), head, 2) == 2 && head[0] == '#' && head[1] == '!';
}

// The folder a link leads into, or the file it leads to when that folder
// is too broad to open; empty for a link that leads nowhere or stays inside
// `root`.
std::string OutsideTarget(const fs::path& link, const std::string& root) {
  std::error_code ec;
  const fs::path target = fs::canonical(link, ec);
  if (ec || PathWithin(target.string(), root)) return "";
  const std::string folder = target.parent_path().string();
  return TooBroad(folder) ? target.string() : folder;
}

// Links inside an installation that lead outside it: their targets' folders
// (or the target alone when its folder is too broad to open). Only the
// folders where runtimes keep what a distribution moves to /etc are read,
// one level each, never the whole tree: the installation's top, conf/,
// lib/, lib/security/ (a JDK's settings and certificates) and
// lib/<program>/ (a Python's sitecustomize.py).
void AddOutsideLinkTargets(const std::string& root, const std::string& program_name,
                           std::set<std::string>& folders) {
  const fs::path top(root);
  for (const fs::path& dir : {top, top / "conf", top / "lib", top / "lib" / "security",
                              top / "lib" / program_name}) {
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
      if (!entry.is_symlink(ec)) continue;
      if (std::string target = OutsideTarget(entry.path(), root); !target.empty())
        folders.insert(target);
    }
  }
}

// A launcher script (a version manager's shim for python3, say) cannot run
// as a contestant's single process; the real program is found without
// starting anything: the next candidate on PATH that is not a script.
std::string LocateInterpreterUncached(const std::string& name) {
  if (name.find('/') != std::string::npos) {
    if (!IsFile(name)) return "";
    const std::string real = Canonical(name);
    return StartsWithShebang(real) ? "" : real;
  }
  const std::string found =
      FindOnPath(name, [](const std::string& candidate) { return !StartsWithShebang(Canonical(candidate)); });
  return found.empty() ? "" : Canonical(found);
}

// `program` is a real program file, links resolved.
std::vector<TPathGrant> RuntimeGrantsUncached(const std::string& program) {
  const fs::path real(program);
  fs::path root = real.parent_path();
  if (root.filename() == "bin" && root.has_parent_path()) root = root.parent_path();
  if (TooBroad(root.string())) return {{real.string(), kReadExecuteAccess}};

  std::set<std::string> folders{root.string()};
  AddOutsideLinkTargets(root.string(), real.filename().string(), folders);
  std::vector<TPathGrant> grants;
  for (const std::string& folder : folders) grants.push_back({folder, kReadExecuteAccess});
  return grants;
}

// Answers computed once per process: `compute(key)` runs on the first call
// for a key, later calls return what it gave.
template <class TValue>
TValue Remembered(const std::string& key, TValue (*compute)(const std::string&)) {
  static std::mutex mutex;
  static std::map<std::string, TValue> known;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto it = known.find(key); it != known.end()) return it->second;
  return known[key] = compute(key);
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
  // The links of the system's chosen programs (/usr/bin/javac leads
  // through /etc/alternatives/javac): a confined run's own view of the file
  // system must hold the way, or the program's name does not resolve.
  grants.push_back({"/etc/alternatives", kReadAccess});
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
    if (ec || !IsFile(real.string())) continue;
    // The name too: a run's own view of the file system holds it only when
    // it is bound at that name.
    if (real != file) files.push_back(file);
    files.push_back(real.string());
  }
  return files;
}

std::vector<TPathGrant> RuntimeGrants(const std::string& program) {
  std::error_code ec;
  const fs::path real = fs::canonical(fs::path(program), ec);
  if (ec || !IsFile(real.string())) return {};
  return Remembered(real.string(), RuntimeGrantsUncached);
}

std::string LocateInterpreter(const std::string& name) {
  // Remembered for the PATH it was found on.
  const char* path_var = std::getenv("PATH");
  return Remembered(name + '\0' + (path_var ? path_var : ""), +[](const std::string& key) {
    return LocateInterpreterUncached(key.substr(0, key.find('\0')));
  });
}

}  // namespace zelkor
