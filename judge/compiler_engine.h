#pragma once
// Compilation of one contestant's source for one task: finds the source by
// the compiler rules, runs the compiler through the execution engine (in the
// source folder, outside the job, under a generous time limit), and reports
// one of three outcomes with a log for the contestant's result.
#include <string>
#include <vector>

#include "judge/compiler_config.h"
#include "judge/exec_routines.h"

namespace zelkor {

// Log lines of the compilation, shown to users.
inline constexpr char kNoSourceLine[] = "Không có bài";
inline constexpr char kCompileErrorLine[] = "Dịch lỗi!";
inline constexpr char kCompileOkLine[] = "Dịch thành công.";
// Start of the error of a compiler that the grader could not run (it is
// missing, the sandbox refused it, a limit or redirection failed); the
// engine's message follows. Such a failure is never a compile error.
inline constexpr char kCompilerFaultLine[] = "Máy chấm không chạy được trình dịch:\r\n";

class TCompilerEngine : public TExecEngine {
 public:
  enum TCompileResult { crOK = 0, crNoSource = 1, crError = 2 };

  // Bound to a rule list it does not own. Standard input is /dev/null and
  // the compiler's output and error go to "CompileResult$.out" and
  // "CompileResult$.err" in a folder of this engine's own in the user's
  // private temporary folder, so that graders compiling at the same time
  // never read each other's messages (throws Error when that folder cannot
  // be made safe).
  explicit TCompilerEngine(const TCompilerConfig& cplconfig);
  // Removes that folder.
  ~TCompilerEngine() override;
  TCompilerEngine(const TCompilerEngine&) = delete;
  TCompilerEngine& operator=(const TCompilerEngine&) = delete;

  // Compiles EName's source in the folder cdir. A source found in another
  // letter case is renamed to its canonical name EName + ext first, since
  // the command names it so. Throws Error (kCompilerFaultLine and the
  // engine's message) when the compiler could not be run: that is the
  // grader's fault, not the source's.
  [[nodiscard]] TCompileResult Compile(const std::string& cdir, const std::string& EName);

  const std::vector<std::string>& Log() const { return FLog; }
  // The log as one text, lines joined by carriage return and line feed.
  [[nodiscard]] std::string LogText() const;
  const std::string& SourceFile() const { return FSourceFile; }
  // The runnable result (no folder); empty after a failure.
  const std::string& CompiledFile() const { return FCompiledFile; }

  // Milliseconds a compiler may run before it is stopped and the
  // compilation fails (30 s); INFINITE waits for ever.
  uint32_t CompileTimeLimit() const { return FCompileTimeLimit; }
  void SetCompileTimeLimit(uint32_t ms) { FCompileTimeLimit = ms; }
  // At most this many bytes of each result file are taken into the log.
  size_t MaxLogBytes() const { return FMaxLogBytes; }
  void SetMaxLogBytes(size_t bytes) { FMaxLogBytes = bytes; }
  // Set for a confined compiler, which may write nowhere else: its
  // temporary files go there (TMPDIR), and a program it builds is given the
  // execute permission its linker could not set. Empty: neither.
  const std::string& TempFolder() const { return FTempFolder; }
  void SetTempFolder(std::string folder) { FTempFolder = std::move(folder); }

 private:
  [[nodiscard]] TCompileResult RunCompiler(std::string cmd);
  // The last run failed on the grader's side rather than in the compiler.
  [[nodiscard]] bool IsGraderFault() const;
  void TakeResultFile(const std::string& path);

  const TCompilerConfig& Fcplconfig;
  uint32_t FCompileTimeLimit = 30000;
  size_t FMaxLogBytes = 1 << 20;
  std::string FTempFolder;
  std::vector<std::string> FLog;
  std::string FSourceFile;
  std::string FCompiledFile;
  std::string FCompileDir;
  std::string FResultDir;
};

}  // namespace zelkor
