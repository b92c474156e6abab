#pragma once
// Shared by the security tests: hostile programs in C, C++ and Python, and a
// small fork/exec driver that runs a program with a child restriction the
// way the execution engine does (own process group, working folder, standard
// streams redirected, restriction applied last before exec; a failure of the
// restriction is an engine error, never the program's exit).
//
// Every hostile program takes an action and a target and exits with
//   0  the attack worked (what it read is printed on standard output),
//   3  the system refused it (the reason is on standard error),
//   4  it was called wrongly.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "judge/child_restriction.h"
#include "tests/test_support.h"

namespace zelkor::testing {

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
    else:
        sys.exit(4)
except OSError as e:
    refused(target, e)
)";

// The outcome of one run through RunWithRestriction.
struct TRunOutcome {
  int EngineError = 0;  // errno of a failed restriction or exec; 0 when the program ran
  bool Exited = false;
  int ExitCode = -1;    // when Exited
  int Signal = 0;       // when killed by a signal
  std::string Output;   // standard output
  std::string Errors;   // standard error
};

// Runs argv[0] (a path) with `argv` in `dir`, standard input from /dev/null,
// applying `restriction` (when not null) as the last step before exec.
inline TRunOutcome RunWithRestriction(IChildRestriction* restriction,
                                      const std::vector<std::string>& argv,
                                      const std::string& dir) {
  TempDir streams;
  const std::string out_file = streams / "stdout", err_file = streams / "stderr";
  if (restriction) restriction->Prepare();
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(report[0]);
    int err = 0;
    setpgid(0, 0);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int errs = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || errs < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
        dup2(errs, 2) < 0 || chdir(dir.c_str()) != 0)
      err = errno;
    if (err == 0 && restriction) err = restriction->ApplyInChild();
    if (err == 0) {
      execv(args[0], args.data());
      err = errno;
    }
    if (write(report[1], &err, sizeof err) < 0) _exit(127);
    _exit(127);
  }
  close(report[1]);
  TRunOutcome outcome;
  int err = 0;
  ssize_t n;
  while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (n == sizeof err) outcome.EngineError = err;
  outcome.Exited = WIFEXITED(status);
  if (outcome.Exited) outcome.ExitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.Signal = WTERMSIG(status);
  outcome.Output = ReadFile(out_file);
  outcome.Errors = ReadFile(err_file);
  return outcome;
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
