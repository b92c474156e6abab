// System queries: the user's folders, the private temporary folder, the
// environment, the current account and the machine's memory.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor {
namespace {

// The account's database entry, or false when it has none.
bool LookUpAccount(uid_t uid, std::string* name, std::string* home) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(hint > 0 ? static_cast<size_t>(hint) : 4096);
  for (;;) {
    struct passwd pw;
    struct passwd* found = nullptr;
    int err = ::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
    if (err == ERANGE && buf.size() < (1u << 20)) {
      buf.resize(buf.size() * 2);
      continue;
    }
    if (err != 0 || found == nullptr) return false;
    if (name) *name = pw.pw_name ? pw.pw_name : "";
    if (home) *home = pw.pw_dir ? pw.pw_dir : "";
    return true;
  }
}

// $HOME when it is an absolute path, else the account's home folder.
std::string HomeFolder() {
  const char* env = std::getenv("HOME");
  if (env != nullptr && env[0] == '/') return env;
  std::string home;
  if (LookUpAccount(::geteuid(), nullptr, &home) && !home.empty() && home.front() == '/') return home;
  return {};
}

// An XDG base folder: the variable when it holds an absolute path (the XDG
// rules say relative values are ignored), else home + fallback.
std::string XdgFolder(const char* variable, const char* fallback) {
  const char* env = std::getenv(variable);
  if (env != nullptr && env[0] == '/') return env;
  std::string home = HomeFolder();
  if (home.empty()) return {};
  return JoinPath(home, fallback);
}

std::string WithSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// Makes sure `dir` is a real folder owned by us with permission bits
// `mode`, setting them when they differ.
void CheckPrivateFolder(const std::string& dir, mode_t mode) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) ThrowErrno("cannot inspect private temporary folder " + dir);
  if (!S_ISDIR(st.st_mode))
    throw Error("private temporary folder " + dir + " is not a folder (a link or a file is in its place)");
  if (st.st_uid != ::geteuid())
    throw Error("private temporary folder " + dir + " belongs to another user");
  if ((st.st_mode & 07777) != mode && ::chmod(dir.c_str(), mode) != 0)
    ThrowErrno("cannot close private temporary folder " + dir + " to other users");
}

}  // namespace

std::string SpecialFolderPath(TSpecialFolder folder, bool create) {
  std::string path;
  switch (folder) {
    case sfAppData:
      path = XdgFolder("XDG_CONFIG_HOME", ".config");
      if (!path.empty()) path = JoinPath(path, "zelkor");
      break;
    case sfCommonAppData:
      path = XdgFolder("XDG_DATA_HOME", ".local/share");
      if (!path.empty()) path = JoinPath(path, "zelkor");
      break;
    case sfPersonal:
      path = HomeFolder();
      break;
  }
  if (path.empty()) return {};
  if (create && !ForceDirectories(path, 0700)) return {};
  return WithSlash(path);
}

namespace {

std::string PrivateFolderIn(const std::string& name, mode_t mode) {
  if (TempDir().empty()) throw Error("no temporary folder is available");
  std::string dir = JoinPath(TempDir(), name);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    ThrowErrno("cannot create private temporary folder " + dir);
  CheckPrivateFolder(dir, mode);
  return dir + '/';
}

}  // namespace

std::string PrivateTempDir() { return PrivateFolderIn("zelkor-" + std::to_string(::geteuid()), 0700); }

std::string PrivateTempDir(const std::string& purpose) {
  return PrivateFolderIn("zelkor-" + std::to_string(::geteuid()) + "-" + purpose, 0711);
}

std::string GetEnvVar(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

int SetEnvVar(const std::string& name, const std::string& value) {
  // setenv rejects empty names and names with '='; a NUL would cut the name.
  if (name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) return EINVAL;
  return ::setenv(name.c_str(), value.c_str(), 1) == 0 ? 0 : errno;
}

std::string CurrentUserName() {
  std::string name;
  if (!LookUpAccount(::geteuid(), &name, nullptr)) return {};
  return name;
}

std::string CurrentUserDomain() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

uint64_t TotalPhysicalMemory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
}

}  // namespace zelkor
