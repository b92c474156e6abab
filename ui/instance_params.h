#pragma once
// The hand-over file: a second start of the program writes its parameters
// into "ZelkorParams" in the user's private temporary folder and the running
// instance reads them back. Layout, every integer 32-bit signed
// little-endian:
//   n                       the number of parameters
//   then per parameter:     L, its length in UTF-16 code units,
//                           then L code units of UTF-16LE text, no terminator
// The file keeps this layout byte for byte on every platform.
#include <string>
#include <vector>

namespace zelkor {

inline constexpr const char* kInstanceParamsName = "ZelkorParams";

// The file's bytes for a parameter list (UTF-8 texts).
[[nodiscard]] std::string EncodeInstanceParams(const std::vector<std::string>& params);
// The parameter list from the file's bytes. An entry with L <= 0 stays
// empty. Throws Error when the bytes end before the layout does.
[[nodiscard]] std::vector<std::string> DecodeInstanceParams(const std::string& bytes);

// Writes the file so that a reader sees either no file or the whole list.
// Throws Error when it cannot be written.
void WriteInstanceParams(const std::string& file_name, const std::vector<std::string>& params);
// Reads the file. Throws Error when it cannot be read or is cut short.
[[nodiscard]] std::vector<std::string> ReadInstanceParams(const std::string& file_name);

// The parameters a second start hands over: its own, with the file that
// follows "/LOAD" (any letter case) made absolute against `cur_dir`, since
// the receiving instance runs in a folder of its own.
[[nodiscard]] std::vector<std::string> HandOverParams(const std::vector<std::string>& params,
                                                      const std::string& cur_dir);

}  // namespace zelkor
