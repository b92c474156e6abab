#pragma once
// Conversions between the program's UTF-8 texts and the zero-terminated
// UTF-16 texts of the evaluator plug-in interface. Malformed input never
// fails: every byte or code unit that does not form a character becomes
// U+FFFD, so a plug-in's garbage still gives a readable text.
#include <string>
#include <string_view>

namespace zelkor {

[[nodiscard]] std::u16string Utf8ToUtf16(std::string_view text);
[[nodiscard]] std::string Utf16ToUtf8(std::u16string_view text);
// A zero-terminated text; a null pointer gives an empty text.
[[nodiscard]] std::string Utf16ToUtf8(const char16_t* text);

}  // namespace zelkor
