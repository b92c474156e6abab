/*
 * Builds the quotable pieces of a file. Excerpt reads one window around the difference through
 * ReadAt, walks back and forward one UTF-8 character at a time to choose the piece's ends, and
 * passes the piece to EscapeForText. EscapeForText keeps well-formed UTF-8 and writes control and
 * malformed bytes as \t, \r or \xNN. Nothing is kept between calls; the descriptor is read only at
 * absolute offsets.
 */
#include "judgers/support/excerpt.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "judgers/support/text_stream.h"
#include "platform/utf8.h"

namespace zelkor::judgers {
namespace {

constexpr size_t kMaxCharBytes = 4;
constexpr char kEllipsis[] = "…";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Reads up to `size` bytes at `offset`; fewer at the end of the file or on
// an error (a piece of a message is not worth failing a judgement for).
std::string ReadAt(int fd, uint64_t offset, size_t size) {
  std::string bytes(size, '\0');
  size_t done = 0;
  while (done < size) {
    const ssize_t got = ::pread(fd, bytes.data() + done, size - done,
                                static_cast<off_t>(offset + done));
    if (got > 0) {
      done += static_cast<size_t>(got);
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      // A result of 0 (end of file) or any other error stops the loop, keeping the bytes read so
      // far.
      break;
    }
  }
  bytes.resize(done);
  return bytes;
}

bool IsStop(unsigned char c, ExcerptUnit unit) {
  return unit == ExcerptUnit::kToken ? ByteClass::IsBlank(c) : c == '\n';
}

}  // namespace

std::string EscapeForText(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\t') {
      out += "\\t", ++i;
    } else if (c == '\r') {
      out += "\\r", ++i;
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex, ++i;
    } else if (const size_t len = DecodeUtf8(bytes, i).Length; len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex, ++i;
    }
  }
  return out;
}

std::string Excerpt(int fd, uint64_t start, uint64_t diff, ExcerptUnit unit) {
  // A character takes at most 4 bytes, so 16*4 = 64 bytes back always hold 16 characters, but the
  // window never starts before start. For example, start 10 and diff 30 give back = 20.
  const uint64_t back = std::min<uint64_t>(diff - start, kExcerptCharsBefore * kMaxCharBytes);
  const uint64_t from = diff - back;
  // The extra byte lets the loop see the stop byte after a 32nd four-byte character, so a piece
  // that ends exactly there is not marked as cut.
  const size_t ahead = kExcerptCharsAfter * kMaxCharBytes + 1;
  const std::string window = ReadAt(fd, from, static_cast<size_t>(back) + ahead);
  // A short read means the file ended, or a read failed, inside the window, so the piece cannot
  // continue past it.
  const bool window_hits_end = window.size() < back + ahead;
  // d is the difference's index in the window; min covers a window that came back shorter than
  // back.
  const size_t d = std::min<size_t>(back, window.size());

  // Before the difference: the last kExcerptCharsBefore characters.
  size_t first = d;
  for (int chars = 0; first > 0 && chars < kExcerptCharsBefore; ++chars) {
    --first;
    while (first > 0 && IsContinuation(static_cast<unsigned char>(window[first]))) --first;
  }
  // A piece of a character left at the very front is dropped.
  while (first < d && IsContinuation(static_cast<unsigned char>(window[first]))) ++first;
  // The front gets an ellipsis only when the piece starts after the beginning of its token or
  // line.
  const bool cut_front = from + first > start;

  // From the difference: up to the end of the token or line.
  size_t last = d;
  int chars = 0;
  while (last < window.size() && !IsStop(static_cast<unsigned char>(window[last]), unit) &&
         chars < kExcerptCharsAfter) {
    ++last;
    while (last < window.size() && IsContinuation(static_cast<unsigned char>(window[last]))) {
      ++last;
    }
    ++chars;
  }
  // Tells whether the token or line ends here, at a stop byte or at the end of the file. If not,
  // the 32-character limit or the window cut it, and an ellipsis follows.
  const bool stopped = last < window.size() ? IsStop(static_cast<unsigned char>(window[last]), unit)
                                             : window_hits_end;
  if (last > window.size()) last = window.size();
  std::string_view piece(window.data() + first, last - first);
  // Trailing blanks are trimmed only when the line's true end is shown.
  if (unit == ExcerptUnit::kLine && stopped) {
    while (!piece.empty() && ByteClass::IsLineBlank(static_cast<unsigned char>(piece.back()))) {
      piece.remove_suffix(1);
    }
  }
  std::string out;
  if (cut_front) out += kEllipsis;
  out += EscapeForText(piece);
  if (!stopped) out += kEllipsis;
  return out;
}

}  // namespace zelkor::judgers
