/*
 * Converts pugixml attribute text to and from text, floats, booleans and integers. Readers look
 * the attribute up and return the caller's default when it is missing. A present float that does
 * not parse also gives the default, while a present boolean or integer that does not parse throws
 * Error naming the attribute and the text. Writers overwrite an attribute of that name or append
 * one, and floats are written by FormatFixedFloat in a form ParseFixedFloat reads back.
 */
#include "common/xml_attributes.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/error.h"

namespace zelkor {

namespace {

std::string_view TrimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Folds only ASCII A–Z, so other bytes must match exactly; strings of different length are never
// equal.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reusing an existing attribute keeps one attribute per name; appending on every write would leave
// duplicates, and reads would see only the first.
pugi::xml_attribute AttributeToWrite(pugi::xml_node Node, const char* Name) {
  pugi::xml_attribute a = Node.attribute(Name);
  return a ? a : Node.append_attribute(Name);
}

[[noreturn]] void ThrowNotConvertible(const char* Name, const std::string& Text, const char* kind) {
  throw Error("'" + Text + "' is not a valid " + kind + " value (attribute " + Name + ")");
}

}  // namespace

std::string FormatFixedFloat(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  if (Value == 0) return "0";  // also -0, which is not negative either
  char buf[64];
  // Fifteen significant digits in general format, e.g. 0.1 gives "0.1" and 1e20 gives "1e+20",
  // which the code below rewrites.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::general, 15);
  if (ec != std::errc()) throw Error("cannot format a number");  // 64 bytes always suffice
  std::string_view text(buf, static_cast<size_t>(end - buf));
  size_t e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);
  // "1e-05" becomes "1E-5", "1e+20" becomes "1E20".
  std::string out(text.substr(0, e));
  out += 'E';
  std::string_view exponent = text.substr(e + 1);
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    if (exponent[0] == '-') out += '-';
    exponent.remove_prefix(1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
  out += exponent;
  return out;
}

std::optional<double> ParseFixedFloat(std::string_view Text) {
  Text = TrimBlanks(Text);
  // std::from_chars refuses a leading '+', so one is stripped here. A following '-' is rejected,
  // or "+-3" would be accepted as -3.
  if (!Text.empty() && Text[0] == '+') {
    Text.remove_prefix(1);
    if (!Text.empty() && Text[0] == '-') return std::nullopt;
  }
  if (Text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value, std::chars_format::general);
  // The whole trimmed text must be consumed, so "3.5x" gives nullopt and not 3.5.
  if (ec != std::errc() || end != Text.data() + Text.size()) return std::nullopt;
  return value;
}

std::optional<bool> ParseBoolean(std::string_view Text) {
  if (EqualsNoCase(Text, "true")) return true;
  if (EqualsNoCase(Text, "false")) return false;
  // Any number is accepted, and only zero is false: "0.0" gives false and "2" gives true.
  if (std::optional<double> number = ParseFixedFloat(Text)) return *number != 0;
  return std::nullopt;
}

std::optional<int32_t> ParseInteger(std::string_view Text) {
  Text = TrimBlanks(Text);
  if (!Text.empty() && Text[0] == '+') {
    Text.remove_prefix(1);
    if (!Text.empty() && Text[0] == '-') return std::nullopt;
  }
  if (Text.empty()) return std::nullopt;
  int32_t value = 0;
  // Decimal only. A value outside int32_t, such as "2147483648", makes from_chars report
  // result_out_of_range, which gives nullopt.
  auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value, 10);
  if (ec != std::errc() || end != Text.data() + Text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> ReadAttribute(pugi::xml_node Node, const char* Name) {
  pugi::xml_attribute a = Node.attribute(Name);
  if (!a) return std::nullopt;
  return std::string(a.value());
}

std::string ReadText(pugi::xml_node Node, const char* Name, const std::string& Default) {
  pugi::xml_attribute a = Node.attribute(Name);
  return a ? std::string(a.value()) : Default;
}

double ReadFloat(pugi::xml_node Node, const char* Name, double Default) {
  pugi::xml_attribute a = Node.attribute(Name);
  if (!a) return Default;
  // Unlike ReadBoolean and ReadInteger, unparsable text here falls back to Default silently
  // instead of throwing.
  return ParseFixedFloat(a.value()).value_or(Default);
}

bool ReadBoolean(pugi::xml_node Node, const char* Name, bool Default) {
  pugi::xml_attribute a = Node.attribute(Name);
  if (!a) return Default;
  std::optional<bool> value = ParseBoolean(a.value());
  if (!value) ThrowNotConvertible(Name, a.value(), "boolean");
  return *value;
}

int32_t ReadInteger(pugi::xml_node Node, const char* Name, int32_t Default) {
  pugi::xml_attribute a = Node.attribute(Name);
  if (!a) return Default;
  std::optional<int32_t> value = ParseInteger(a.value());
  if (!value) ThrowNotConvertible(Name, a.value(), "integer");
  return *value;
}

void WriteText(pugi::xml_node Node, const char* Name, std::string_view Value) {
  AttributeToWrite(Node, Name).set_value(Value.data(), Value.size());
}

void WriteFloat(pugi::xml_node Node, const char* Name, double Value) {
  AttributeToWrite(Node, Name).set_value(FormatFixedFloat(Value).c_str());
}

void WriteBoolean(pugi::xml_node Node, const char* Name, bool Value) {
  AttributeToWrite(Node, Name).set_value(Value ? "true" : "false");
}

void WriteInteger(pugi::xml_node Node, const char* Name, int64_t Value) {
  AttributeToWrite(Node, Name).set_value(std::to_string(Value).c_str());
}

}  // namespace zelkor
