#pragma once
// Reading a ZIP archive and unpacking it below one folder, safely.
//
// An archive comes from outside: it may have been made by another program
// or crafted on purpose. Unpacking therefore never writes anywhere but
// below the chosen folder: names that are absolute or climb with ".." are
// refused, entries stored as symbolic links are refused, and every folder
// on the way is opened without following links, so nothing already inside
// the folder can redirect a write either. The whole archive is checked
// before the first byte is written: a refused archive leaves nothing behind.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/zip_writer.h"
#include "platform/error.h"
#include "platform/unique_fd.h"

namespace zelkor {

// An entry name or a listed path that would lead outside the unpacking
// folder, or an entry that is a link.
class TUnsafeEntryError : public Error {
 public:
  using Error::Error;
};

// The parts of a relative path taken from an archive ('/' or '\' between
// parts; empty and "." parts dropped). Throws TUnsafeEntryError when the
// path is absolute or has a ".." part.
[[nodiscard]] std::vector<std::string> SafeRelativeParts(std::string_view path);

// Creates folders and files below a root folder, never outside it: every
// step opens the next folder relative to the previous one and refuses
// links. Keeps the last folder used open, since an archive's entries come
// folder by folder.
class TFolderTree {
 public:
  // Opens the existing folder `root`; throws Error when it cannot.
  explicit TFolderTree(const std::string& root);

  // Creates the folder with its missing parents (the root when empty).
  void MakeFolder(const std::vector<std::string>& parts);
  // Creates or truncates the file, with its missing parent folders; the
  // result is open for writing.
  [[nodiscard]] UniqueFd CreateFile(const std::vector<std::string>& parts);

 private:
  // The folder made of the first `count` parts, created when missing.
  int Folder(const std::vector<std::string>& parts, std::size_t count);

  std::string root_;
  UniqueFd root_fd_;
  std::vector<std::string> cached_parts_;
  UniqueFd cached_fd_;
};

class TZipReader {
 public:
  // Opens the archive; throws Error naming the file when it is missing, not
  // a ZIP archive or damaged.
  explicit TZipReader(const std::string& file_name);
  ~TZipReader();
  TZipReader(const TZipReader&) = delete;
  TZipReader& operator=(const TZipReader&) = delete;

  [[nodiscard]] std::size_t Count() const { return names_.size(); }
  // Entry names as UTF-8, in archive order.
  [[nodiscard]] const std::vector<std::string>& Names() const { return names_; }

  // Throws TUnsafeEntryError naming the first entry that would leave the
  // unpacking folder or is a link.
  void CheckEntries() const;

  // Checks every entry, then extracts them in archive order below the
  // existing folder `folder`, creating the folders their names hold; each
  // file keeps the entry's modification time. `hook` is asked before each
  // entry; returns false when it cancelled (the entries extracted so far
  // stay). Throws Error on a damaged entry or a failed write.
  [[nodiscard]] bool ExtractAll(const std::string& folder, const TZipEntryHook& hook);

 private:
  void Extract(std::size_t index, TFolderTree& tree, std::vector<char>& buffer);

  std::string file_name_;
  zip_t* archive_ = nullptr;
  std::vector<std::string> names_;
};

}  // namespace zelkor
