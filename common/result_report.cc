// The textual report of a result: what the details window shows and what
// an online submission's log holds.
#include "common/result_set.h"

namespace zelkor {

namespace {

// Between the contestant's, the task's and the test's names.
constexpr const char* kSeparator = "\u2023";  // ‣

std::string StateText(const TResultE& Result, const TNumberFormat& Format) {
  switch (Result.state) {
    case jsNotyetJudged: return "Chưa chấm";
    case jsJudged: return Format.Format(Result.Evaluation);
    case jsCompileError: return "\u2131 Dịch lỗi";          // ℱ
    case jsNoSource: return "\u2204 Không có bài";          // ∄
    case jsFailure: return "\u26A0 Lỗi nghiêm trọng";       // ⚠
    case jsUnknown: break;
  }
  return "???";
}

const std::string& ContestantName(const TResultE* Result) {
  static const std::string none;
  return Result != nullptr && Result->Owner() != nullptr ? Result->Owner()->Name() : none;
}

}  // namespace

void TResultT::ReportText(std::vector<std::string>& L, const TNumberFormat& Format) const {
  const std::string task = FOwner != nullptr ? FOwner->Name() : std::string();
  L.push_back(ContestantName(FOwner) + kSeparator + task + kSeparator + FName + ": " +
              Format.Format(Evaluation));
  L.push_back(EvaluationText);
}

void TResultE::ReportText(std::vector<std::string>& L, const TNumberFormat& Format) const {
  L.push_back(ContestantName(this) + kSeparator + FName + ": " + StateText(*this, Format));
  if (!EvaluationText.empty()) L.push_back(EvaluationText);
  if (state == jsJudged)
    for (const TResultT& test : *this) test.ReportText(L, Format);
}

}  // namespace zelkor
