#pragma once
// Small real programs for the execution engine tests, built once per test
// program from tests/data/exec with the real compilers.
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "judge/exec_routines.h"
#include "tests/test_support.h"

namespace zelkor::testing {

class ExecPrograms {
 public:
  // Builds everything on first use; throws when a compiler fails.
  static const ExecPrograms& Get() {
    static std::unique_ptr<ExecPrograms> programs(new ExecPrograms);
    return *programs;
  }

  std::string Dir() const { return dir_.path().string(); }
  std::string Probe() const { return dir_ / "probe"; }
  std::string StaticArray(int mib) const { return dir_ / ("static_array_" + std::to_string(mib)); }
  std::string AllocCpp() const { return dir_ / "alloc_cpp"; }
  std::string ThreadsCpp() const { return dir_ / "threads_cpp"; }
  std::string AllocPas() const { return dir_ / "alloc_pas"; }
  std::string AllocPy() const { return SourceDir() + "/tests/data/exec/alloc.py"; }

  // Quoted command line of a program and its arguments.
  static std::string Command(const std::string& program, const std::string& args = "") {
    return "\"" + program + "\"" + (args.empty() ? "" : " " + args);
  }

 private:
  ExecPrograms() {
    const std::string src = SourceDir() + "/tests/data/exec/";
    Build("gcc -O2 -static -pthread -o '" + Probe() + "' '" + src + "probe.c'");
    for (int mib : {48, 96})
      Build("gcc -O2 -static -DSIZE_MB=" + std::to_string(mib) + " -o '" + StaticArray(mib) + "' '" + src +
            "static_array.c'");
    Build("g++ -O2 -static -o '" + AllocCpp() + "' '" + src + "alloc.cpp'");
    Build("g++ -O2 -pthread -o '" + ThreadsCpp() + "' '" + src + "threads.cpp'");
    Build("fpc -O2 -XS -FE'" + Dir() + "' -o'" + AllocPas() + "' '" + src + "alloc.pas' > /dev/null");
    Build("javac -nowarn -d '" + Dir() + "' '" + src + "Hello.java' '" + src + "OffHeap.java' 2> /dev/null");
  }

  static void Build(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("build failed: " + command);
  }

  TempDir dir_;
};

// The interpreters, looked up the way a judge would: the real binaries,
// never a wrapper script that starts them through other processes.
inline std::string Python3() { return "/usr/bin/python3"; }
inline std::string Java() { return "/usr/bin/java"; }

}  // namespace zelkor::testing
