/*
 * Turns the exit code and standard error of a testlib-style checker into a FileScore.
 * InterpretCheckerExit picks the score from the exit code and gets its text from CheckerMessage,
 * which trims, cuts and escapes the raw error output one line at a time. For exit code 7,
 * ReadPoints first parses the leading "points X" share and hands on what follows it as the
 * message.
 */
#include "judgers/external/testlib_verdict.h"

#include <optional>

#include "judgers/support/excerpt.h"
#include "judgers/support/real_number.h"

namespace zelkor::judgers {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trim(std::string_view s) {
  const size_t begin = s.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  // find_last_not_of cannot return npos here, because begin already found a non-blank byte.
  return s.substr(begin, s.find_last_not_of(kBlanks) - begin + 1);
}

// The message, or the fallback when the checker said nothing.
std::string MessageOr(std::string_view raw, const char* fallback) {
  std::string message = CheckerMessage(raw);
  return message.empty() ? fallback : message;
}

// "points X rest": X and the rest, when X is a share from 0 to 1.
struct Points {
  double share;
  std::string_view rest;
};

std::optional<Points> ReadPoints(std::string_view error_output) {
  std::string_view text = Trim(error_output);
  constexpr std::string_view kPrefix = "points";
  if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  text.remove_prefix(kPrefix.size());
  const size_t begin = text.find_first_not_of(kBlanks);
  // A begin of 0 means no blank follows "points", as in "points0.5", which is refused. npos means
  // nothing follows it at all.
  if (begin == 0 || begin == std::string_view::npos) return std::nullopt;
  text.remove_prefix(begin);
  // When no blank follows X, npos is clamped to the size, so the share runs to the end and rest is
  // empty.
  const size_t end = std::min(text.find_first_of(kBlanks), text.size());
  const std::optional<double> share = ParseReal(text.substr(0, end));
  // Written so that a "nan" share, which compares false both ways, is refused.
  if (!share || !(*share >= 0 && *share <= 1)) return std::nullopt;
  return Points{*share, text.substr(end)};
}

std::string FirstLine(std::string_view text) {
  text = Trim(text);
  return CheckerMessage(text.substr(0, text.find('\n')));
}

}  // namespace

std::string CheckerMessage(std::string_view raw) {
  raw = Trim(raw);
  bool cut = false;
  if (raw.size() > kMaxCheckerMessage) {
    size_t end = kMaxCheckerMessage;
    while (end > 0 && (static_cast<unsigned char>(raw[end]) & 0xC0) == 0x80) --end;
    raw = raw.substr(0, end);
    cut = true;
  }
  std::string out;
  out.reserve(raw.size() + 16);
  size_t from = 0;
  // The loop runs once more after the last '\n' so that the final line, which has no break after
  // it, is also written. eol is clamped to the size once no break remains.
  while (from <= raw.size()) {
    const size_t eol = std::min(raw.find('\n', from), raw.size());
    std::string_view line = raw.substr(from, eol - from);
    // Drops the CR of a CR LF pair so it is not escaped as \r. Every break is written back as CR
    // LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (from > 0) out += "\r\n";
    out += EscapeForText(line);
    from = eol + 1;
  }
  if (cut) out += "…";
  return out;
}

FileScore InterpretCheckerExit(int exit_code, std::string_view error_output) {
  switch (exit_code) {
    case kCheckerOk:
      // The fixed word is used only when the checker's message is empty after trimming.
      return {1.0, MessageOr(error_output, "Đúng")};
    case kCheckerWrongAnswer:
    case kCheckerUnexpectedEof:
      return {0.0, MessageOr(error_output, "Sai")};
    case kCheckerPresentationError:
    case kCheckerDirt:
      return {0.0, MessageOr(error_output, "Sai định dạng output")};
    case kCheckerFail: {
      const std::string message = CheckerMessage(error_output);
      return {kEvaluatorFailed, message.empty() ? "Chương trình chấm báo lỗi"
                                                : "Chương trình chấm báo lỗi: " + message};
    }
    case kCheckerPoints: {
      const std::optional<Points> points = ReadPoints(error_output);
      if (!points) {
        // Only the first line of the output is quoted, so a long error output cannot fill the
        // result.
        return {kEvaluatorFailed, "Chương trình chấm báo điểm không hợp lệ: \"" + FirstLine(error_output) +
                         "\" (cần \"points X\", X từ 0 đến 1)"};
      }
      // Used only when nothing follows X. A share of 1 gives "Đúng", 0 gives "Sai", and 0.5 gives
      // the partial text.
      const char* fallback = points->share >= 1 ? "Đúng" : points->share <= 0 ? "Sai" : "Đúng một phần";
      return {points->share, MessageOr(points->rest, fallback)};
    }
    default: {
      const std::string message = CheckerMessage(error_output);
      std::string text =
          "Chương trình chấm kết thúc với mã lạ " + std::to_string(exit_code);
      if (!message.empty()) text += ": " + message;
      return {kEvaluatorFailed, text};
    }
  }
}

}  // namespace zelkor::judgers
