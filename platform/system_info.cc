// Start-up facts: parameters, folders, kernel version, debugger, random seed.
#include "platform/system_info.h"

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "platform/file_utils.h"
#include "platform/random.h"

namespace zelkor {
namespace {

// Everything recorded at start-up. Each Dir field has no trailing '/' (the root stays "/"), the
// matching Path field is the same folder with one, and both are empty when the folder could not be
// found.
struct TSystemFacts {
  TOSVersion Version;
  std::vector<std::string> Params;
  std::string ParamLine;
  std::string AppFile, AppDir, AppPath;
  std::string CurDir, CurPath;
  std::string TempDir, TempPath;
  bool UnderDebugger = false;
};

// Spaces and control characters, as trimmed from parameters. Bytes of
// multi-byte UTF-8 characters are all >= 0x80 and never match.
bool IsBlankOrControl(unsigned char c) { return c <= ' ' || c == 0x7F; }

// Returns a view into s, so the result lives only as long as the text it views; ParseParams copies
// it at once.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlankOrControl(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankOrControl(s.back())) s.remove_suffix(1);
  return s;
}

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Different lengths never match; only a..z are folded onto A..Z, so "É" and "é" stay different.
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  return true;
}

// "dir" → "dir/"; "/" stays "/".
std::string WithSlash(const std::string& dir) {
  if (!dir.empty() && dir.back() == '/') return dir;
  return dir + '/';
}

// "dir/" → "dir"; "/" stays "/".
std::string WithoutSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// readlink neither adds a terminator nor reports truncation, so a result that fills the whole
// buffer may be cut short: the buffer is doubled until the length comes back smaller. Any error
// gives empty.
std::string ReadLink(const char* link) {
  std::string buf(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = ::readlink(link, buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) {
      buf.resize(static_cast<size_t>(n));
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

// The program file. /proc/self/exe names it even when started through a
// link or a relative path; argv[0] resolved against the current folder is
// the fallback where /proc is not mounted.
std::string FindAppFile(const char* argv0) {
  // Only an absolute target is taken; an empty or relative result falls through to realpath on
  // argv[0]. That resolves against the current folder, so a bare name found through PATH usually
  // fails and gives empty.
  std::string exe = ReadLink("/proc/self/exe");
  if (!exe.empty() && exe.front() == '/') return exe;
  if (argv0 != nullptr && *argv0 != '\0') {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(argv0, nullptr), &std::free);
    if (real) return real.get();
  }
  return {};
}

std::string CurrentFolder() {
  // With a null buffer and size 0, glibc's getcwd allocates one of the needed size, released here
  // through free; a failure gives empty.
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  return cwd ? std::string(cwd.get()) : std::string();
}

TOSVersion ReadKernelVersion() {
  struct utsname u;
  if (::uname(&u) != 0) return {};
  return detail::ParseKernelRelease(u.release);
}

// A tracer (debugger, strace) shows as a non-zero TracerPid.
bool TracerAttached() {
  // The pid follows the 10-character "TracerPid:" prefix; strtol skips the tab before it. A
  // missing file or line counts as not traced.
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  }
  return false;
}

TSystemFacts ComputeFacts(int argc, const char* const* argv) {
  TSystemFacts f;
  f.Version = ReadKernelVersion();
  f.Params = detail::ParseParams(argc, argv);
  // Joined with single spaces, so a parameter holding a space cannot be told apart: {"a", "b c"}
  // gives "a b c".
  for (const std::string& p : f.Params) {
    if (!f.ParamLine.empty()) f.ParamLine += ' ';
    f.ParamLine += p;
  }
  f.AppFile = FindAppFile(argc > 0 && argv != nullptr ? argv[0] : nullptr);
  if (!f.AppFile.empty()) {
    // AppFile is absolute here, so it holds a '/': "/opt/zel/bin/zel" gives AppDir "/opt/zel/bin"
    // and AppPath "/opt/zel/bin/"; "/zel" gives "/" for both.
    f.AppDir = WithoutSlash(f.AppFile.substr(0, f.AppFile.rfind('/') + 1));
    f.AppPath = WithSlash(f.AppDir);
  }
  f.CurDir = WithoutSlash(CurrentFolder());
  f.CurPath = f.CurDir.empty() ? std::string() : WithSlash(f.CurDir);
  const char* tmpdir = std::getenv("TMPDIR");
  // An unset TMPDIR is passed as empty, which PickTempDir skips.
  f.TempDir = detail::PickTempDir(tmpdir ? tmpdir : "", "/tmp", SpecialFolderPath(sfPersonal));
  f.TempPath = f.TempDir.empty() ? std::string() : WithSlash(f.TempDir);
  f.UnderDebugger = TracerAttached();
  return f;
}

// The recorded facts; empty until InitSystemInfo or the first query.
std::unique_ptr<TSystemFacts>& FactsSlot() {
  static std::unique_ptr<TSystemFacts> facts;
  return facts;
}

const TSystemFacts& Facts() {
  // Without InitSystemInfo the facts are those of a start without
  // parameters, recorded on first use.
  static std::once_flag defaulted;
  // Runs at most once per process, and computes nothing when InitSystemInfo has already filled the
  // slot.
  std::call_once(defaulted, [] {
    if (!FactsSlot()) FactsSlot() = std::make_unique<TSystemFacts>(ComputeFacts(0, nullptr));
  });
  return *FactsSlot();
}

}  // namespace

void InitSystemInfo(int argc, const char* const* argv) {
  FactsSlot() = std::make_unique<TSystemFacts>(ComputeFacts(argc, argv));
  Randomize();
}

const TOSVersion& OSVersion() { return Facts().Version; }

bool VersionAtLeast(uint32_t major, uint32_t minor) {
  const TOSVersion& v = OSVersion();
  // Compares majors first, minors only on a tie: with 5.15, (5, 10) and (4, 20) give true, (6, 1)
  // gives false.
  return v.Major != major ? v.Major > major : v.Minor >= minor;
}

bool VersionBelow(uint32_t major, uint32_t minor) { return !VersionAtLeast(major, minor); }

const std::vector<std::string>& ParamList() { return Facts().Params; }
const std::string& ParamLine() { return Facts().ParamLine; }

// The index is into ParamList, which excludes the program name; the first of duplicate matches
// wins, and -1 means absent.
int FindParam(std::string_view s, bool case_sensitive) {
  const auto& params = ParamList();
  for (size_t i = 0; i < params.size(); ++i) {
    if (case_sensitive ? params[i] == s : EqualIgnoringAsciiCase(params[i], s))
      return static_cast<int>(i);
  }
  return -1;
}

const std::string& AppFile() { return Facts().AppFile; }
const std::string& AppDir() { return Facts().AppDir; }
const std::string& AppPath() { return Facts().AppPath; }

const std::string& SysDir() {
  static const std::string dir = "/usr/bin";
  return dir;
}
const std::string& SysPath() {
  static const std::string path = "/usr/bin/";
  return path;
}

const std::string& CurDir() { return Facts().CurDir; }
const std::string& CurPath() { return Facts().CurPath; }
const std::string& TempDir() { return Facts().TempDir; }
const std::string& TempPath() { return Facts().TempPath; }
bool UnderDebugger() { return Facts().UnderDebugger; }

namespace detail {

// TMPDIR is taken only when absolute and an existing folder (links followed), then system_tmp,
// then "temp" under personal_dir, created with mode 0700 when missing; empty when all of these
// fail.
std::string PickTempDir(std::string_view tmpdir_env, std::string_view system_tmp,
                        std::string_view personal_dir) {
  std::string env(tmpdir_env);
  if (!env.empty() && env.front() == '/' && IsFolder(env)) return WithoutSlash(env);
  std::string sys(system_tmp);
  if (!sys.empty() && IsFolder(sys)) return WithoutSlash(sys);
  if (personal_dir.empty()) return {};
  std::string fallback = JoinPath(personal_dir, "temp");
  if (!ForceDirectories(fallback, 0700)) return {};
  return WithoutSlash(fallback);
}

std::vector<std::string> ParseParams(int argc, const char* const* argv) {
  std::vector<std::string> params;
  // argv[0] is skipped, as are null entries and parameters that are blank after trimming.
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    if (argv[i] == nullptr) continue;
    std::string_view p = Trim(argv[i]);
    if (!p.empty()) params.emplace_back(p);
  }
  return params;
}

// Reads only the leading "major.minor" digits: "5.15.0-91-generic" gives 5 and 15, and "6" leaves
// Minor unset. Each number saturates at UINT32_MAX, so very long digit runs cannot overflow.
TOSVersion ParseKernelRelease(std::string_view release) {
  TOSVersion v;
  size_t i = 0;
  auto number = [&](uint32_t& out) {
    bool any = false;
    uint64_t n = 0;
    while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
      n = n * 10 + static_cast<uint64_t>(release[i] - '0');
      if (n > UINT32_MAX) n = UINT32_MAX;
      ++i;
      any = true;
    }
    out = static_cast<uint32_t>(n);
    return any;
  };
  // A release that does not start with a digit gives a default-constructed version.
  if (!number(v.Major)) return {};
  if (i < release.size() && release[i] == '.') {
    ++i;
    number(v.Minor);
  }
  return v;
}

}  // namespace detail
}  // namespace zelkor
