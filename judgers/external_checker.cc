// External checker: a checking program placed in the task folder decides
// (Check<task>, or Check<task>.cpp compiled once and kept), run as
// `checker input output answer` under the convention of the testlib
// checker library, so checkers written with it work unchanged. With several
// output files the checker runs once for each, with the same input. In
// security mode the checker runs inside the grader's sandbox (JudgeSandbox):
// it reads the test's folder, the contest room and itself, nothing else.
#include <zelkor/judge.h>

#include <filesystem>
#include <optional>
#include <string>

#include "judgers/external/checker_files.h"
#include "judgers/external/checker_program.h"
#include "judgers/external/checker_run.h"
#include "judgers/external/checker_sandbox.h"
#include "judgers/support/judge_driver.h"

namespace zelkor::judgers {
namespace {

// Every way the checker can fail to judge (no checker, one that does not
// compile or cannot be started, a sandbox that cannot admit it, anything
// thrown on the way) is the evaluator's failure, never the contestant's 0.
FileScore ScoreWithChecker(FilePair& files, const JudgeRequest& request) try {
  const std::string task_folder =
      std::filesystem::path(request.jury_folder).parent_path().string();
  const CheckerProgram program = PrepareChecker(task_folder, request.exam_name);
  if (program.path.empty()) return {kEvaluatorFailed, program.error};
  const ZelkorSandbox* sandbox = CurrentSandbox();
  std::optional<SandboxRestriction> restriction;
  if (sandbox != nullptr) {
    if (std::string failure = AllowRead(*sandbox, program.path); !failure.empty())
      return {kEvaluatorFailed, "Không mở được chương trình chấm cho chế độ bảo mật: " + failure};
    restriction.emplace(*sandbox);
  }
  CheckerCall call;
  call.restriction = restriction ? &*restriction : nullptr;
  call.program = program.path;
  call.input = PickInputFile(request.jury_folder, SplitFileList(request.output_file_list),
                             request.exam_name);
  call.output = files.output.path;
  call.answer = files.answer.path;
  call.working_dir = request.contestant_folder;
  call.single_process = !program.script;
  return RunChecker(call);
} catch (const std::exception& error) {
  return {kEvaluatorFailed, std::string("Lỗi khi chạy chương trình chấm: ") + error.what()};
}

}  // namespace
}  // namespace zelkor::judgers

ZELKOR_JUDGE_EXPORT double Judge(const char16_t* ContestantFolder, const char16_t* JuryFolder,
                                 const char16_t* OutputFileList, const char16_t* ExamName,
                                 const char16_t** JudgeText) {
  return zelkor::judgers::RunJudge(ContestantFolder, JuryFolder, OutputFileList, ExamName,
                                   JudgeText, zelkor::judgers::ScoreWithChecker);
}

ZELKOR_JUDGE_EXPORT void JudgeSandbox(const ZelkorSandbox* Sandbox) {
  zelkor::judgers::SetCurrentSandbox(Sandbox);
}
