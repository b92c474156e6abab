#include "submit/submit_name.h"

#include <cstdint>

#include "platform/file_lookup.h"
#include "platform/utf8.h"

namespace zelkor {
namespace {

// The 1-based position of the nearest `c` at or left of `from`, or 0.
size_t FindLeft(std::string_view s, size_t from, char c) {
  for (size_t i = from; i > 0; --i) {
    if (s[i - 1] == c) return i;
  }
  return 0;
}

// The characters strictly between the 1-based positions `left` and `right`.
std::string Between(std::string_view s, size_t left, size_t right) {
  return std::string(s.substr(left, right - left - 1));
}

bool IsControl(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

}  // namespace

std::string ExtractExt(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(file_name.substr(dot));
}

TSubmitRec ParseSubmitName(std::string_view path) {
  TSubmitRec rec;
  const size_t slash = path.rfind('/');
  const size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  rec.Dir = std::string(path.substr(0, name_at));
  rec.FileName = std::string(path.substr(name_at));
  rec.Ext = ExtractExt(rec.FileName);
  const std::string_view name = rec.FileName;

  // Positions are 1-based; 0 means "not found". The brackets are ASCII, so
  // byte positions find them exactly as character positions would.
  const size_t r1 = FindLeft(name, name.size() - rec.Ext.size(), ']');
  const size_t l1 = FindLeft(name, r1, '[');
  if (l1 == 0) return rec;
  rec.EName = Between(name, l1, r1);
  const size_t r2 = FindLeft(name, l1 - 1, ']');
  const size_t l2 = FindLeft(name, r2, '[');
  if (l2 == 0) return rec;
  rec.CName = Between(name, l2, r2);
  if (l2 > 1) rec.Other = std::string(name.substr(0, l2 - 1));
  return rec;
}

bool IsSafeSubmitName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size();) {
    const TUtf8Char c = DecodeUtf8(name, i);
    if (c.Length == 0 || IsControl(c.CodePoint) || c.CodePoint == '/' || c.CodePoint == '\\')
      return false;
    i += c.Length;
  }
  return true;
}

bool IsAcceptableSubmission(const TSubmitRec& rec) {
  return IsSafeSubmitName(rec.CName) && IsSafeSubmitName(rec.EName) && !SameTextNoCase(rec.Ext, ".log");
}

}  // namespace zelkor
