#pragma once
// How a checking program written to the testlib convention reports:
//
//   checker <input> <output> <answer>
//
// exit code 0  the output is right (full marks)
//           1  wrong answer            (nothing)
//           2  presentation error      (nothing)
//           3  the checker itself failed (FAIL): a fault of the task, not
//              of the contestant; the evaluator fails with its message
//           4  extra data ("dirt"), treated as a presentation error
//           7  partly right: its standard error starts with "points X",
//              X the share earned, from 0 to 1
//           8  unexpected end of the output, treated as a wrong answer
// Its standard error holds the message ("ok 3 numbers", "wrong answer
// expected 5, found 6"); after "points X" the rest of it is the message.
#include <string>
#include <string_view>

#include "judgers/support/judge_driver.h"

namespace zelkor::judgers {

inline constexpr int kCheckerOk = 0;
inline constexpr int kCheckerWrongAnswer = 1;
inline constexpr int kCheckerPresentationError = 2;
inline constexpr int kCheckerFail = 3;
inline constexpr int kCheckerDirt = 4;
inline constexpr int kCheckerPoints = 7;
inline constexpr int kCheckerUnexpectedEof = 8;

// The longest message of a checker that goes into a result, in bytes.
inline constexpr size_t kMaxCheckerMessage = 1000;

// The score and text of a checker that ended by itself with `exit_code`
// after writing `error_output` (the start of its standard error). FAIL, an
// exit code outside the convention and a malformed "points" are the
// checker's failure (kEvaluatorFailed), with its message.
[[nodiscard]] FileScore InterpretCheckerExit(int exit_code, std::string_view error_output);

// A checker's raw text made fit for a result: line breaks as CR LF, other
// control characters and malformed UTF-8 escaped, blanks at both ends
// removed, cut to kMaxCheckerMessage bytes with "…".
[[nodiscard]] std::string CheckerMessage(std::string_view raw);

}  // namespace zelkor::judgers
