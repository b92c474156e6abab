#pragma once
// Facts about the machine and the process, recorded once at start-up, and a
// handful of system queries.
//
// main() calls InitSystemInfo(argc, argv) before anything else: it records
// the parameters, the program, current and temporary folders, the kernel
// version and whether a debugger is attached, and seeds the process-wide
// random generator. The facts never change afterwards (CurDir is the folder
// that was current at start). Code that runs without InitSystemInfo (a
// library user, a test) sees the facts of a start without parameters.
//
// Folder values come in two forms: the ...Dir form without a trailing '/',
// the ...Path form with one. The root folder is "/" in both forms.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor {

// Records the start-up facts. Called once by main(); calling it again
// replaces them (tests use this to try parameter lists).
void InitSystemInfo(int argc, const char* const* argv);

// --- Start-up facts -------------------------------------------------------

// Kernel version from uname(2): "6.1.0-18-amd64" gives 6, 1.
struct TOSVersion {
  uint32_t Major = 0;
  uint32_t Minor = 0;
};
const TOSVersion& OSVersion();
// True when the kernel is that version or later (major first, then minor).
bool VersionAtLeast(uint32_t major, uint32_t minor);
// True when the kernel is older than that version.
bool VersionBelow(uint32_t major, uint32_t minor);

// Parameters 1..n, each trimmed of spaces and control characters at both
// ends; empty ones are dropped.
const std::vector<std::string>& ParamList();
// ParamList joined with single spaces; empty when there are none.
const std::string& ParamLine();
// Index of the first parameter equal to s (ASCII letters matched without
// regard to case unless case_sensitive), or -1.
[[nodiscard]] int FindParam(std::string_view s, bool case_sensitive);

// The running program file, from /proc/self/exe.
const std::string& AppFile();
// Its folder, without and with the trailing '/'.
const std::string& AppDir();
const std::string& AppPath();
// The system's program folder: "/usr/bin" and "/usr/bin/".
const std::string& SysDir();
const std::string& SysPath();
// The folder that was current at start.
const std::string& CurDir();
const std::string& CurPath();
// The temporary folder: $TMPDIR when it names an existing folder by an
// absolute path, else /tmp, else the home folder followed by "temp"
// (created when missing).
const std::string& TempDir();
const std::string& TempPath();
// True when a debugger (any tracer) was attached at start.
bool UnderDebugger();

// --- Queries --------------------------------------------------------------

// The user's folders. The two application folders are the program's own
// folders below the XDG base folders; all end in '/'.
enum TSpecialFolder {
  sfAppData,        // $XDG_CONFIG_HOME/zelkor/ (default ~/.config/zelkor/)
  sfCommonAppData,  // $XDG_DATA_HOME/zelkor/ (default ~/.local/share/zelkor/)
  sfPersonal,       // the home folder
};
// The folder's path, or empty when there is none (no home folder) or when
// `create` is set and the folder cannot be created. Folders that this
// creates get mode 0700.
[[nodiscard]] std::string SpecialFolderPath(TSpecialFolder folder, bool create = false);

// The user's private folder for files with fixed names (compiler logs, the
// hand-over file): TempPath + "zelkor-<uid>/", mode 0700, created on demand.
// Every call checks that it is a real folder (not a symbolic link) owned by
// the user and closed to everyone else; throws Error when it is not and
// cannot be made so.
[[nodiscard]] std::string PrivateTempDir();
// A second private folder, TempPath + "zelkor-<uid>-<purpose>/", checked
// the same way but with mode 0711: others may pass through it to a file
// whose name they are given and whose own permissions let them in, but not
// list or change it. For files that are opened to another account now and
// then, one by one, without touching the folder.
[[nodiscard]] std::string PrivateTempDir(const std::string& purpose);

// The variable's value; empty when it is not set.
[[nodiscard]] std::string GetEnvVar(const std::string& name);
// Sets the variable for the whole process. 0 on success, else errno.
int SetEnvVar(const std::string& name, const std::string& value);

// The account the process acts as (its effective user); empty when it has
// no entry in the user database.
[[nodiscard]] std::string CurrentUserName();
// The account's domain: the host name; empty when it cannot be read.
[[nodiscard]] std::string CurrentUserDomain();

// Total physical memory in bytes.
[[nodiscard]] uint64_t TotalPhysicalMemory();

namespace detail {
// The choice behind TempDir, apart for tests: `tmpdir_env` (the value of
// $TMPDIR, possibly empty), then `system_tmp`, then `personal_dir` + "temp"
// (created when missing). Returns the folder without trailing '/', or empty
// when none of them works.
std::string PickTempDir(std::string_view tmpdir_env, std::string_view system_tmp,
                        std::string_view personal_dir);
// Trims and filters command-line arguments 1..argc-1 as ParamList does.
std::vector<std::string> ParseParams(int argc, const char* const* argv);
// Parses a kernel release text such as "6.1.0-18-amd64".
TOSVersion ParseKernelRelease(std::string_view release);
}  // namespace detail

}  // namespace zelkor
