// Setting the UTF-8 flag on every entry of a finished archive.
//
// libzip marks a name as UTF-8 only when it holds a byte outside ASCII;
// contest files flag every name. The flag is general-purpose bit 11 in the
// central directory header and in the local header of each entry. Neither
// is covered by a checksum, so setting it in place is safe: the central
// directory is read whole, patched and written back, and each local header
// is checked by its signature before its flag is touched.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "common/zip_writer.h"
#include "platform/error.h"

namespace zelkor {
namespace {

constexpr uint32_t kLocalHeaderSig = 0x04034b50;
constexpr uint32_t kCentralHeaderSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint16_t kUtf8Flag = 0x0800;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kCentralHeaderSize = 46;

uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Get64(const unsigned char* p) {
  return static_cast<uint64_t>(Get32(p)) | (static_cast<uint64_t>(Get32(p + 4)) << 32);
}
void Put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 0xFF);
  p[1] = static_cast<unsigned char>(v >> 8);
}

[[noreturn]] void Malformed(const std::string& what) {
  throw Error("Tập tin nén hỏng: " + what);
}

void ReadAt(int fd, void* buffer, std::size_t size, uint64_t offset) {
  auto* p = static_cast<unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = ::pread(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("Không thể đọc tập tin nén");
    if (n == 0) Malformed("dữ liệu bị cắt cụt");
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

void WriteAt(int fd, const void* buffer, std::size_t size, uint64_t offset) {
  const auto* p = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ThrowErrno("Không thể ghi tập tin nén");
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

// Where the central directory is and how many headers it holds.
struct TCentralDirectory {
  uint64_t count = 0;
  uint64_t size = 0;
  uint64_t offset = 0;
};

TCentralDirectory FindCentralDirectory(int fd, uint64_t file_size) {
  if (file_size < kEndSize) Malformed("thiếu bản ghi kết thúc");
  // The end record sits at the end, followed only by the archive comment.
  const uint64_t tail_size = std::min<uint64_t>(file_size, kEndSize + 0xFFFF);
  std::string tail(tail_size, '\0');
  ReadAt(fd, tail.data(), tail.size(), file_size - tail_size);
  const auto* t = reinterpret_cast<const unsigned char*>(tail.data());
  for (std::size_t pos = tail.size() - kEndSize + 1; pos-- > 0;) {
    if (Get32(t + pos) != kEndSig || pos + kEndSize + Get16(t + pos + 20) != tail.size()) continue;
    TCentralDirectory cd{Get16(t + pos + 10), Get32(t + pos + 12), Get32(t + pos + 16)};
    if (cd.count == 0xFFFF || cd.size == 0xFFFFFFFF || cd.offset == 0xFFFFFFFF) {
      const uint64_t end_at = file_size - tail_size + pos;
      if (end_at < 20) Malformed("thiếu bản ghi ZIP64");
      unsigned char locator[20];
      ReadAt(fd, locator, sizeof locator, end_at - 20);
      if (Get32(locator) != kZip64LocatorSig) Malformed("thiếu bản ghi ZIP64");
      unsigned char end64[56];
      ReadAt(fd, end64, sizeof end64, Get64(locator + 8));
      if (Get32(end64) != kZip64EndSig) Malformed("bản ghi ZIP64 sai");
      cd = TCentralDirectory{Get64(end64 + 32), Get64(end64 + 40), Get64(end64 + 48)};
    }
    if (cd.offset > file_size || cd.size > file_size - cd.offset) Malformed("thư mục trung tâm sai");
    return cd;
  }
  Malformed("thiếu bản ghi kết thúc");
}

// The local header offset of the central header at `h`, looking into the
// ZIP64 extra field when the 32-bit field is saturated.
uint64_t LocalHeaderOffset(const unsigned char* h, std::size_t available) {
  uint64_t offset = Get32(h + 42);
  if (offset != 0xFFFFFFFF) return offset;
  const std::size_t name_size = Get16(h + 28);
  const std::size_t extra_size = Get16(h + 30);
  if (kCentralHeaderSize + name_size + extra_size > available) Malformed("tiêu đề mục sai");
  const unsigned char* extra = h + kCentralHeaderSize + name_size;
  for (std::size_t p = 0; p + 4 <= extra_size;) {
    const uint16_t id = Get16(extra + p);
    const std::size_t size = Get16(extra + p + 2);
    if (p + 4 + size > extra_size) break;
    if (id == 0x0001) {
      // Only the saturated fields are present, in this order.
      std::size_t skip = 0;
      if (Get32(h + 24) == 0xFFFFFFFF) skip += 8;  // uncompressed size
      if (Get32(h + 20) == 0xFFFFFFFF) skip += 8;  // compressed size
      if (skip + 8 > size) break;
      return Get64(extra + p + 4 + skip);
    }
    p += 4 + size;
  }
  Malformed("thiếu vị trí ZIP64 của mục");
}

}  // namespace

void SetUtf8NameFlags(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) ThrowErrno("Không thể đọc tập tin nén");
  const uint64_t file_size = static_cast<uint64_t>(st.st_size);
  const TCentralDirectory cd = FindCentralDirectory(fd, file_size);
  std::string directory(cd.size, '\0');
  ReadAt(fd, directory.data(), directory.size(), cd.offset);
  auto* d = reinterpret_cast<unsigned char*>(directory.data());

  std::size_t pos = 0;
  for (uint64_t i = 0; i < cd.count; ++i) {
    if (pos + kCentralHeaderSize > directory.size() || Get32(d + pos) != kCentralHeaderSig)
      Malformed("tiêu đề mục sai");
    unsigned char* h = d + pos;
    Put16(h + 8, static_cast<uint16_t>(Get16(h + 8) | kUtf8Flag));

    const uint64_t local = LocalHeaderOffset(h, directory.size() - pos);
    unsigned char head[8];
    if (local > file_size || file_size - local < 30) Malformed("vị trí tiêu đề cục bộ sai");
    ReadAt(fd, head, sizeof head, local);
    if (Get32(head) != kLocalHeaderSig) Malformed("tiêu đề cục bộ sai");
    Put16(head + 6, static_cast<uint16_t>(Get16(head + 6) | kUtf8Flag));
    WriteAt(fd, head + 6, 2, local + 6);

    pos += kCentralHeaderSize + Get16(h + 28) + Get16(h + 30) + Get16(h + 32);
  }
  WriteAt(fd, directory.data(), directory.size(), cd.offset);
}

}  // namespace zelkor
