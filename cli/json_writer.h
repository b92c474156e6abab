#pragma once
// A small writer of one JSON document, for the --json output of
// zelkor-cli's verbs.
//
// Values are written in order; the writer places the commas, the colons
// and (when pretty) the line breaks and indentation itself, and checks
// that keys appear only inside objects and that every container is
// closed. Texts are escaped as JSON requires, and a text that is not valid
// UTF-8 (a compiler log in another encoding) has each bad byte replaced by
// U+FFFD, so the document is always valid UTF-8. Numbers that JSON cannot
// carry (NaN, infinities) are written as null.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelkor::cli {

class TJsonWriter {
 public:
  // pretty: two spaces per level, one value per line.
  explicit TJsonWriter(bool pretty = true) : pretty_(pretty) {}

  TJsonWriter& BeginObject();
  TJsonWriter& EndObject();
  TJsonWriter& BeginArray();
  TJsonWriter& EndArray();
  // The key of the next value; only inside an object.
  TJsonWriter& Key(std::string_view key);

  TJsonWriter& String(std::string_view value);
  TJsonWriter& Number(double value);
  TJsonWriter& Integer(int64_t value);
  TJsonWriter& Bool(bool value);
  TJsonWriter& Null();

  // Key followed by a value.
  TJsonWriter& Field(std::string_view key, std::string_view value) { return Key(key).String(value); }
  TJsonWriter& Field(std::string_view key, const char* value) { return Key(key).String(value); }
  TJsonWriter& Field(std::string_view key, double value) { return Key(key).Number(value); }
  TJsonWriter& Field(std::string_view key, bool value) { return Key(key).Bool(value); }

  // The document; throws std::logic_error when it is not complete (a
  // container left open, or nothing written).
  [[nodiscard]] const std::string& Text() const;

 private:
  enum class TScope { kObject, kArray };
  struct TLevel {
    TScope scope;
    bool empty = true;
    bool key_written = false;
  };

  // Comma, line break and indentation before a value or a key.
  void BeforeValue();
  void Close(TScope scope, char bracket);
  void NewLine();

  bool pretty_;
  std::string out_;
  std::vector<TLevel> levels_;
  bool done_ = false;
};

// value as a JSON string literal, quotes included.
[[nodiscard]] std::string JsonQuote(std::string_view value);

}  // namespace zelkor::cli
