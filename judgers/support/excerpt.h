#pragma once
// Short, quotable pieces of a file for the texts the evaluators write:
// "Sai ở dòng 3: đọc được "12", cần "13"". A piece is read back from the
// file with pread, so the comparison itself never keeps any history.
#include <cstdint>
#include <string>
#include <string_view>

namespace zelkor::judgers {

enum class ExcerptUnit {
  kToken,  // ends at the first blank
  kLine,   // ends at the line break; trailing blanks are not shown
};

// Characters shown before and from the first difference.
inline constexpr int kExcerptCharsBefore = 16;
inline constexpr int kExcerptCharsAfter = 32;

// The piece of the token or line that begins at file offset `start`, shown
// around offset `diff` (start <= diff): at most kExcerptCharsBefore
// characters before it and kExcerptCharsAfter from it. A cut is marked
// with "…"; control characters and malformed UTF-8 are escaped (\t, \r,
// \xNN) so the text stays one readable line.
[[nodiscard]] std::string Excerpt(int fd, uint64_t start, uint64_t diff, ExcerptUnit unit);

// Escapes control characters and malformed UTF-8 of raw bytes as above.
[[nodiscard]] std::string EscapeForText(std::string_view bytes);

}  // namespace zelkor::judgers
