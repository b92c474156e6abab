/*
 * Builds one JSON document in a string, keeping a stack of open containers to place commas, line
 * breaks and indentation and to reject misuse with std::logic_error. Inside an object, Key writes
 * the comma and break and marks the level, so the value's BeforeValue only clears that mark; in an
 * array, BeforeValue writes them itself. A top-level scalar or the outermost close sets done_;
 * after that nothing more may be written, and Text becomes readable. JsonQuote escapes text and
 * replaces invalid UTF-8 bytes with U+FFFD, accepting only sequences Utf8SequenceLength checks as
 * well formed.
 */
#include "cli/json_writer.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace zelkor::cli {

namespace {

// Length of the valid UTF-8 sequence at the start of s, or 0 when the
// bytes there are not one (bad lead byte, missing or bad continuation,
// overlong form, surrogate, beyond U+10FFFF).
std::size_t Utf8SequenceLength(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  // Leads from 0x80 to 0xC1 (continuation bytes and overlong two-byte leads) and from 0xF5 up fall
  // through to 0.
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 80 would encode U+0000 in three bytes; requiring a second byte of at least 0xA0 rules
    // out that overlong form.
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 needs a second byte from 0x90 to rule out overlong forms, and F4 one up to 0x8F, which
    // caps the code point at U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid, so its lead and each following byte are
  // replaced one by one.
  if (s.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

}  // namespace

std::string JsonQuote(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out += '"';
  while (!value.empty()) {
    const unsigned char c = static_cast<unsigned char>(value.front());
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else if (c < 0x80) {
          out += static_cast<char>(c);
        } else if (const std::size_t n = Utf8SequenceLength(value)) {
          out.append(value.substr(0, n));
          // Skips n-1 bytes here; the shared remove_prefix(1) below skips the last one.
          value.remove_prefix(n - 1);
        } else {
          // Only the one bad byte is replaced and the scan resumes at the next byte, so C3 41
          // gives U+FFFD followed by "A".
          out += "\xEF\xBF\xBD";  // U+FFFD for the bad byte
        }
    }
    value.remove_prefix(1);
  }
  out += '"';
  return out;
}

void TJsonWriter::NewLine() {
  if (!pretty_) return;
  out_ += '\n';
  // The indent is measured after any push or pop, so it matches the depth of what comes next.
  out_.append(2 * levels_.size(), ' ');
}

void TJsonWriter::BeforeValue() {
  if (done_) throw std::logic_error("JSON document already complete");
  if (levels_.empty()) return;
  TLevel& level = levels_.back();
  if (level.scope == TScope::kObject) {
    if (!level.key_written) throw std::logic_error("JSON value without a key inside an object");
    level.key_written = false;
    // A value inside an object follows its key, which has already written the separator.
    return;  // the key placed comma and line break
  }
  if (!level.empty) out_ += ',';
  level.empty = false;
  NewLine();
}

TJsonWriter& TJsonWriter::Key(std::string_view key) {
  if (levels_.empty() || levels_.back().scope != TScope::kObject || levels_.back().key_written)
    throw std::logic_error("JSON key outside an object or twice in a row");
  TLevel& level = levels_.back();
  if (!level.empty) out_ += ',';
  level.empty = false;
  level.key_written = true;
  NewLine();
  out_ += JsonQuote(key);
  out_ += pretty_ ? ": " : ":";
  return *this;
}

TJsonWriter& TJsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  levels_.push_back({TScope::kObject});
  return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  levels_.push_back({TScope::kArray});
  return *this;
}

void TJsonWriter::Close(TScope scope, char bracket) {
  if (levels_.empty() || levels_.back().scope != scope || levels_.back().key_written)
    throw std::logic_error("JSON container closed out of order");
  const bool empty = levels_.back().empty;
  levels_.pop_back();
  // An empty container closes on the same line, giving {} or []. Popping first indents the closing
  // bracket at the parent's depth.
  if (!empty) NewLine();
  out_ += bracket;
  if (levels_.empty()) {
    done_ = true;
    if (pretty_) out_ += '\n';
  }
}

TJsonWriter& TJsonWriter::EndObject() {
  Close(TScope::kObject, '}');
  return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
  Close(TScope::kArray, ']');
  return *this;
}

TJsonWriter& TJsonWriter::String(std::string_view value) {
  BeforeValue();
  out_ += JsonQuote(value);
  if (levels_.empty()) done_ = true;
  return *this;
}

TJsonWriter& TJsonWriter::Number(double value) {
  // Null runs its own BeforeValue, so returning here keeps the separator from being written twice.
  if (!std::isfinite(value)) return Null();
  BeforeValue();
  char buffer[32];
  // The shortest text that reads back as the same double.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out_.append(buffer, result.ptr);
  if (levels_.empty()) done_ = true;
  return *this;
}

TJsonWriter& TJsonWriter::Integer(int64_t value) {
  BeforeValue();
  out_ += std::to_string(value);
  if (levels_.empty()) done_ = true;
  return *this;
}

TJsonWriter& TJsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  if (levels_.empty()) done_ = true;
  return *this;
}

TJsonWriter& TJsonWriter::Null() {
  BeforeValue();
  out_ += "null";
  if (levels_.empty()) done_ = true;
  return *this;
}

const std::string& TJsonWriter::Text() const {
  // Also thrown when nothing has been written, since only a top-level value or the outermost close
  // sets done_.
  if (!done_) throw std::logic_error("JSON document not complete");
  return out_;
}

}  // namespace zelkor::cli
