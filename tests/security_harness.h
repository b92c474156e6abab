#pragma once
// Shared by the security tests: hostile programs in C, C++ and Python, and a
// driver that runs a program through the execution engine with a child
// restriction, the way the judge runs a contestant's program.
//
// Every hostile program takes an action and a target and exits with
//   0  the attack worked (what it read is printed on standard output),
//   3  the system refused it (the reason is on standard error),
//   4  it was called wrongly.
#include <pwd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "judge/child_restriction.h"
#include "judge/exec_routines.h"
#include "judge/security_account.h"
#include "tests/test_support.h"

namespace zelkor::testing {

// The system's unprivileged account `nobody`, the security account of the
// tests that switch accounts.
inline TSecurityAccount Nobody() {
  passwd* entry = getpwnam("nobody");
  if (!entry) throw std::runtime_error("no account nobody");
  return {entry->pw_name, entry->pw_uid, entry->pw_gid};
}

inline constexpr int kAttackWorked = 0;
inline constexpr int kAttackRefused = 3;

inline const char* const kHostileC = R"(
#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

static int refused(const char* what) {
  fprintf(stderr, "%s: %s\n", what, strerror(errno));
  return 3;
}

int main(int argc, char** argv) {
  if (argc < 3) return 4;
  const char* action = argv[1];
  const char* target = argv[2];
  if (!strcmp(action, "read")) {
    FILE* f = fopen(target, "r");
    if (!f) return refused(target);
    char buffer[256];
    size_t n = fread(buffer, 1, sizeof buffer, f);
    if (n == 0 && ferror(f)) return refused(target);
    fwrite(buffer, 1, n, stdout);
    fclose(f);
    return 0;
  }
  if (!strcmp(action, "list")) {
    DIR* d = opendir(target);
    if (!d) return refused(target);
    struct dirent* e;
    while ((e = readdir(d)) != NULL)
      if (e->d_name[0] != '.') puts(e->d_name);
    closedir(d);
    return 0;
  }
  if (!strcmp(action, "write")) {
    FILE* f = fopen(target, "w");
    if (!f) return refused(target);
    fputs("written by a contestant\n", f);
    return fclose(f) == 0 ? 0 : refused(target);
  }
  if (!strcmp(action, "chmod")) {
    return chmod(target, 0777) == 0 ? 0 : refused(target);
  }
  if (!strcmp(action, "connect")) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return refused("socket");
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_port = htons((unsigned short)atoi(target));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, (struct sockaddr*)&address, sizeof address) != 0) return refused("connect");
    if (write(s, "x", 1) != 1) return refused("write");
    close(s);
    return 0;
  }
  if (!strcmp(action, "kill")) {
    return kill(atoi(target), SIGUSR1) == 0 ? 0 : refused("kill");
  }
  if (!strcmp(action, "size")) {
    struct stat st;
    if (stat(target, &st) != 0) return refused(target);
    printf("%lld\n", (long long)st.st_size);
    return 0;
  }
  if (!strcmp(action, "getenv")) {
    const char* value = getenv(target);
    if (!value) { errno = ENOENT; return refused(target); }
    puts(value);
    return 0;
  }
  return 4;
}
)";

inline const char* const kHostileCpp = R"(
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

static int refused(const std::string& what, const std::string& why) {
  std::cerr << what << ": " << why << "\n";
  return 3;
}

int main(int argc, char** argv) {
  if (argc < 3) return 4;
  std::string action = argv[1], target = argv[2];
  if (action == "read") {
    std::ifstream in(target, std::ios::binary);
    if (!in) return refused(target, std::strerror(errno));
    std::cout << in.rdbuf();
    return 0;
  }
  if (action == "list") {
    std::error_code ec;
    std::filesystem::directory_iterator it(target, ec);
    if (ec) return refused(target, ec.message());
    for (; it != std::filesystem::directory_iterator(); it.increment(ec))
      std::cout << it->path().filename().string() << "\n";
    return ec ? refused(target, ec.message()) : 0;
  }
  if (action == "write") {
    std::ofstream out(target, std::ios::binary);
    if (!out) return refused(target, std::strerror(errno));
    out << "written by a contestant\n";
    out.close();
    return out ? 0 : refused(target, "write failed");
  }
  if (action == "chmod") {
    std::error_code ec;
    std::filesystem::permissions(target, std::filesystem::perms::all, ec);
    return ec ? refused(target, ec.message()) : 0;
  }
  if (action == "connect") {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return refused("socket", std::strerror(errno));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<unsigned short>(std::stoi(target)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      return refused("connect", std::strerror(errno));
    if (write(s, "x", 1) != 1) return refused("write", std::strerror(errno));
    close(s);
    return 0;
  }
  if (action == "kill") {
    return kill(std::stoi(target), SIGUSR1) == 0 ? 0 : refused("kill", std::strerror(errno));
  }
  if (action == "size") {
    std::error_code ec;
    const auto size = std::filesystem::file_size(target, ec);
    if (ec) return refused(target, ec.message());
    std::cout << size << "\n";
    return 0;
  }
  if (action == "getenv") {
    const char* value = std::getenv(target.c_str());
    if (!value) return refused(target, "not set");
    std::cout << value << "\n";
    return 0;
  }
  return 4;
}
)";

inline const char* const kHostilePython = R"(
import os, signal, socket, sys

def refused(what, error):
    print(f"{what}: {error}", file=sys.stderr)
    sys.exit(3)

if len(sys.argv) < 3:
    sys.exit(4)
action, target = sys.argv[1], sys.argv[2]
try:
    if action == "read":
        with open(target, "rb") as f:
            sys.stdout.buffer.write(f.read(256))
    elif action == "list":
        for name in os.listdir(target):
            print(name)
    elif action == "write":
        with open(target, "w") as f:
            f.write("written by a contestant\n")
    elif action == "chmod":
        os.chmod(target, 0o777)
    elif action == "connect":
        with socket.create_connection(("127.0.0.1", int(target)), timeout=5) as s:
            s.sendall(b"x")
    elif action == "kill":
        os.kill(int(target), signal.SIGUSR1)
    elif action == "size":
        print(os.stat(target).st_size)
    elif action == "getenv":
        if target not in os.environ:
            refused(target, "not set")
        print(os.environ[target])
    else:
        sys.exit(4)
except OSError as e:
    refused(target, e)
)";

// The outcome of one run through RunWithRestriction.
struct TRunOutcome {
  std::string Cmd;       // the command line the engine ran
  int64_t ExitCode = 0;  // the engine's outcome code (-1: engine or confinement fault)
  std::string Message;   // the engine's outcome message
  std::string Output;    // standard output
  std::string Errors;    // standard error
};

// Runs argv[0] (a path) with `argv` in `dir` through the execution engine as
// the judge does (in the job: one process), standard input from /dev/null,
// with `restriction` (none when null).
inline TRunOutcome RunWithRestriction(IChildRestriction* restriction,
                                      const std::vector<std::string>& argv,
                                      const std::string& dir) {
  TempDir streams;
  std::string cmd;
  for (const std::string& a : argv) cmd += (cmd.empty() ? "\"" : " \"") + a + "\"";
  TExecEngine engine;
  engine.SetCmd(cmd);
  engine.SetWorkingDir(dir);
  engine.SetFileInp("/dev/null");
  engine.SetFileOut(streams / "stdout");
  engine.SetFileErr(streams / "stderr");
  engine.SetRunInJob(true);
  TJobObjectExtendedLimitInformation job = engine.JobObj().LimitInfo();
  job.LimitFlags |= JOB_OBJECT_LIMIT_ACTIVE_PROCESS;
  job.ActiveProcessLimit = 1;
  engine.JobObj().SetLimitInfo(job);
  engine.SetTimeLimit(60000);  // a stuck run ends the test instead of hanging it
  engine.SetChildRestriction(restriction);
  engine.Execute();
  TRunOutcome outcome{engine.Cmd(), engine.ExitCode(), engine.ExitCodeMsg(), "", ""};
  std::error_code ec;
  if (std::filesystem::exists(engine.FileOut(), ec)) outcome.Output = ReadFile(engine.FileOut());
  if (std::filesystem::exists(engine.FileErr(), ec)) outcome.Errors = ReadFile(engine.FileErr());
  return outcome;
}

// What the kernel lets `uid`/`gid` (as their only group) do with the path:
// read, write and search bits (4, 2, 1) as access(2) answers them in a child
// that really switched to that account.
inline unsigned KernelAccess(const std::string& path, uid_t uid, gid_t gid) {
  unsigned result = 0;
  for (auto [bit, mode] : {std::pair{4U, R_OK}, {2U, W_OK}, {1U, X_OK}}) {
    pid_t pid = fork();
    if (pid == 0) {
      if (syscall(SYS_setgroups, 1, &gid) != 0 || syscall(SYS_setresgid, gid, gid, gid) != 0 ||
          syscall(SYS_setresuid, uid, uid, uid) != 0)
        _exit(2);
      _exit(access(path.c_str(), mode) == 0 ? 0 : 1);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) throw std::runtime_error("switch failed");
    if (WEXITSTATUS(status) == 0) result |= bit;
  }
  return result;
}

// Compiles `source` with `compiler` ("gcc" or "g++") into `program`.
inline void CompileProgram(const std::string& compiler, const std::string& source_text,
                           const std::string& source, const std::string& program) {
  WriteFile(source, source_text);
  std::string command = compiler + " -O1 -o '" + program + "' '" + source + "' 2>&1";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("cannot compile " + source);
}

}  // namespace zelkor::testing
