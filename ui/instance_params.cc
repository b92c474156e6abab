/*
 * Reads and writes the hand-over parameter file in the layout its header describes.
 * EncodeInstanceParams and PutInt32 emit every value byte by byte, lowest byte first, so the bytes
 * do not depend on the host's byte order. DecodeInstanceParams walks them back through
 * TByteReader, which checks before each read that enough bytes remain. WriteInstanceParams and
 * ReadInstanceParams add only the file I/O around these. HandOverParams rewrites a relative /LOAD
 * file name before the list is written.
 */
#include "ui/instance_params.h"

#include <cstdint>
#include <iterator>

#include "common/file_stream.h"
#include "common/name_compare.h"
#include "judge/utf16_text.h"
#include "platform/error.h"
#include "platform/file_utils.h"

namespace zelkor {
namespace {

void PutInt32(std::string& out, int32_t value) {
  const auto u = static_cast<uint32_t>(value);
  // 258 becomes the bytes 02 01 00 00.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((u >> shift) & 0xFF));
}

class TByteReader {
 public:
  explicit TByteReader(const std::string& bytes) : bytes_(bytes) {}

  int32_t Int32() {
    Need(4);
    uint32_t u = 0;
    // Each byte is cast to uint8_t first so that a signed char cannot sign-extend into the higher
    // bits.
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return static_cast<int32_t>(u);
  }

  std::u16string Utf16(int32_t units) {
    // The caller reaches this only with units > 0, so the byte count is positive.
    Need(2 * static_cast<size_t>(units));
    std::u16string text;
    text.reserve(static_cast<size_t>(units));
    for (int32_t i = 0; i < units; ++i) {
      const auto lo = static_cast<uint8_t>(bytes_[pos_]);
      const auto hi = static_cast<uint8_t>(bytes_[pos_ + 1]);
      text.push_back(static_cast<char16_t>(lo | (hi << 8)));
      pos_ += 2;
    }
    return text;
  }

 private:
  void Need(size_t n) const {
    // Comparing the remaining bytes, rather than pos_ + n, avoids overflow. pos_ never passes the
    // size, because each advance follows a check.
    if (bytes_.size() - pos_ < n) throw Error("Tệp tham số bị cắt cụt");
  }

  const std::string& bytes_;
  size_t pos_ = 0;
};

bool IsLoadSwitch(const std::string& param) { return CompareNames(param, "/LOAD") == 0; }

}  // namespace

std::string EncodeInstanceParams(const std::vector<std::string>& params) {
  std::string out;
  PutInt32(out, static_cast<int32_t>(params.size()));
  for (const std::string& param : params) {
    const std::u16string text = Utf8ToUtf16(param);
    PutInt32(out, static_cast<int32_t>(text.size()));
    for (const char16_t unit : text) {
      out.push_back(static_cast<char>(unit & 0xFF));
      out.push_back(static_cast<char>(unit >> 8));
    }
  }
  return out;
}

std::vector<std::string> DecodeInstanceParams(const std::string& bytes) {
  TByteReader reader(bytes);
  const int32_t count = reader.Int32();
  // A negative count is rejected. A very large count stops at the first read that runs past the
  // end.
  if (count < 0) throw Error("Tệp tham số hỏng");
  std::vector<std::string> params;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t units = reader.Int32();
    // A length of zero or less reads no code units and yields an empty entry.
    params.push_back(units > 0 ? Utf16ToUtf8(reader.Utf16(units)) : std::string());
  }
  return params;
}

void WriteInstanceParams(const std::string& file_name, const std::vector<std::string>& params) {
  const std::string bytes = EncodeInstanceParams(params);
  TAtomicFileWriter writer(file_name);
  writer.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Write errors are checked before Commit, so a failed write throws instead of committing.
  writer.CheckError();
  writer.Commit();
}

std::vector<std::string> ReadInstanceParams(const std::string& file_name) {
  TFileReadStream stream(file_name);
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  stream.CheckError();
  return DecodeInstanceParams(bytes);
}

std::vector<std::string> HandOverParams(const std::vector<std::string>& params, const std::string& cur_dir) {
  std::vector<std::string> result = params;
  for (size_t i = 0; i + 1 < result.size(); ++i) {
    if (!IsLoadSwitch(result[i])) continue;
    std::string& file = result[i + 1];
    // Names starting with '/' are kept, and only the first /LOAD is handled. A /LOAD given as the
    // last parameter has no following file and is left alone. "/load", "a.zcf" with cur_dir
    // "/home/u" becomes JoinPath("/home/u", "a.zcf").
    if (!file.empty() && file.front() != '/') file = JoinPath(cur_dir, file);
    break;
  }
  return result;
}

}  // namespace zelkor
