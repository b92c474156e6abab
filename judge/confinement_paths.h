#pragma once
// Which files and folders a confined run may reach besides its contest room,
// and with which rights. See security_confinement.h for why each one is there.
#include <cstdint>
#include <string>
#include <vector>

namespace zelkor {

// One grant: Landlock access rights below a path.
struct TPathGrant {
  std::string Path;
  uint64_t Access = 0;
};

// Read and execute: programs, shared libraries, interpreters' libraries.
extern const uint64_t kReadExecuteAccess;
// Read only: data files and folders.
extern const uint64_t kReadAccess;
// Everything a program may do inside its contest room.
extern const uint64_t kRoomAccess;

// The read-only system grants every run gets: the system's program and
// library folders, the few files of /etc the C library and the runtimes
// read, the harmless devices, and the facts of /proc and /sys that runtimes
// size themselves by. The calling process's own /proc entry is not among
// them: the child adds its own (see TSecurityConfinement).
[[nodiscard]] std::vector<TPathGrant> SystemGrants();

// The configuration files the system's compilers read besides what
// SystemGrants() holds (Free Pascal's /etc/fpc.cfg): each name, and for a
// link also the file it leads to. Only those that exist.
[[nodiscard]] std::vector<std::string> CompilerConfigurationFiles();

// The folders of the runtime that `program` (a launcher such as java or a
// Python interpreter) belongs to: its installation folder, found by
// resolving symbolic links (a program in .../bin/ belongs to the folder
// above), plus the targets of the installation's links that point outside
// it (a JDK's configuration lives in /etc). Links are read only in the
// installation's top folder and its conf/, lib/, lib/security/ and
// lib/<program>/ folders, never by walking the tree. An installation folder
// that would hold the grader's home, temporary or configuration folder is
// never granted; the program file alone is then. Empty for a missing
// program. Computed once per process for each program.
[[nodiscard]] std::vector<TPathGrant> RuntimeGrants(const std::string& program);

// The real program behind a command name: searched on PATH (a name with a
// '/' is taken as it is), symbolic links resolved. A launcher script (such
// as a version manager's shim for python3) cannot run as a contestant's
// single process: it is passed over for the next program of that name on
// PATH, and a script named with a folder gives empty. Nothing is started to
// find out. Empty when nothing is found. Answers are remembered for the
// PATH they were found on.
[[nodiscard]] std::string LocateInterpreter(const std::string& name);

// True when `path` is `folder` or lies below it (both absolute, compared by
// whole components after making them canonical where they exist).
[[nodiscard]] bool PathWithin(const std::string& path, const std::string& folder);

}  // namespace zelkor
