#pragma once
// Writing the workbook and the CSV of a contest from the command line,
// shared by the verbs that offer --xlsx and --csv.
#include <string>

namespace zelkor {
class TContestInfo;
}

namespace zelkor::cli {

// Writes the workbook when Xlsx is not empty, then the CSV when Csv is not
// empty, saying each file written on stdout when Announce is true. On an
// error prints one line on stderr and returns false; a file that failed is
// not left behind.
[[nodiscard]] bool WriteExports(TContestInfo& Contest, const std::string& Xlsx, const std::string& Csv,
                                bool Announce = true);

}  // namespace zelkor::cli
