#pragma once
// Line comparison: the files must have the same lines, except that blanks
// (spaces, tabs, carriage returns) at the end of a line and empty lines at
// the end of the file are ignored, so "1 2\r\n3\r\n\r\n" matches "1 2\n3".
// Blanks inside a line count as they are.
#include "judgers/support/comparison.h"
#include "judgers/support/text_stream.h"

namespace zelkor::judgers {

[[nodiscard]] Comparison CompareLines(TextStream& output, TextStream& answer);

}  // namespace zelkor::judgers
