#pragma once
// How every persistent class of the contest model reads and writes the
// attributes of its XML element, so that stored files look the same on
// every machine whatever the user's locale.
//
// Reading: each attribute is read with a default (usually the field's
// current value).
//   - An attribute the element does not carry gives the default; an empty
//     one is an empty text (and, for numbers, a text that does not convert).
//   - Floating-point: the fixed format ("." decimal separator, no thousands
//     separator); a text that does not convert gives the default.
//   - Booleans: "true" or "false" in any letter case, or a number (zero is
//     false, anything else true). Integers: decimal digits with an optional
//     sign. A text that does not convert raises Error.
// Writing: texts as they are; booleans "true"/"false"; integers in decimal;
// floating-point in the fixed format, general notation with up to 15
// significant digits and no trailing zeros: 1, 0.5, -1, 1024, 1E-5.
//
// Writing sets the attribute when the element has it already and appends
// it otherwise, so a fresh element gets its attributes in the order written.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <pugixml.hpp>

namespace zelkor {

// The fixed text form of a floating-point number (see above).
[[nodiscard]] std::string FormatFixedFloat(double Value);
// Parses the fixed form; surrounding blanks are allowed, nothing else.
[[nodiscard]] std::optional<double> ParseFixedFloat(std::string_view Text);
[[nodiscard]] std::optional<bool> ParseBoolean(std::string_view Text);
[[nodiscard]] std::optional<int32_t> ParseInteger(std::string_view Text);

// The attribute's text, or none when the element does not carry it.
[[nodiscard]] std::optional<std::string> ReadAttribute(pugi::xml_node Node, const char* Name);

[[nodiscard]] std::string ReadText(pugi::xml_node Node, const char* Name, const std::string& Default);
[[nodiscard]] double ReadFloat(pugi::xml_node Node, const char* Name, double Default);
// Throws Error naming the attribute and its text when it does not convert.
[[nodiscard]] bool ReadBoolean(pugi::xml_node Node, const char* Name, bool Default);
[[nodiscard]] int32_t ReadInteger(pugi::xml_node Node, const char* Name, int32_t Default);

void WriteText(pugi::xml_node Node, const char* Name, std::string_view Value);
void WriteFloat(pugi::xml_node Node, const char* Name, double Value);
void WriteBoolean(pugi::xml_node Node, const char* Name, bool Value);
void WriteInteger(pugi::xml_node Node, const char* Name, int64_t Value);

}  // namespace zelkor
