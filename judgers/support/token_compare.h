#pragma once
// Token comparison: both files are read as sequences of tokens separated by
// any amount of white space (blanks, tabs, line breaks), which is otherwise
// ignored. The first token that differs is reported with its line and its
// place on the line in the contestant's output.
#include "judgers/support/comparison.h"
#include "judgers/support/text_stream.h"

namespace zelkor::judgers {

enum class TokenRule {
  kExact,       // byte for byte
  kIgnoreCase,  // letters match whatever their case (see case_fold.h)
  kReal,        // numbers match within kRealTolerance; other tokens exactly
};

[[nodiscard]] Comparison CompareTokens(TextStream& output, TextStream& answer, TokenRule rule);

}  // namespace zelkor::judgers
