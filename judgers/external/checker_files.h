#pragma once
// Small file chores of the external-checker evaluator.
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::judgers {

// One argument of a command line for the execution engine: in double
// quotes, a double quote inside written twice.
[[nodiscard]] std::string QuoteArgument(std::string_view argument);

// The first `limit` bytes of a file; empty when it cannot be read.
[[nodiscard]] std::string ReadStart(const std::string& path, size_t limit);

// Copies what `fd` holds into a new file `path` with `mode`. Throws
// std::runtime_error with the reason on failure.
void CopyFileContents(int fd, const std::string& path, unsigned mode);

// The input file of a test for the checker: among the regular files of the
// test folder that are not output files (names compared ignoring ASCII
// case), the only one; with several, <task>.INP in any case, else the first
// in byte order. Empty when the folder holds no input file.
[[nodiscard]] std::string PickInputFile(const std::string& test_folder,
                                        const std::vector<std::string>& output_names,
                                        const std::string& exam_name);

}  // namespace zelkor::judgers
