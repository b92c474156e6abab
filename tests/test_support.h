#pragma once
// Helpers shared by the tests: a scoped temporary folder and small file I/O.
#include <filesystem>
#include <string>

namespace zelkor::testing {

// A fresh folder below the system temporary folder, removed with everything
// in it when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Path of a name below the folder, as text.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes text to a file, creating the folders on its way.
void WriteFile(const std::filesystem::path& file, const std::string& content);
// Reads a whole file; throws when it cannot be read.
std::string ReadFile(const std::filesystem::path& file);

// Folder of the built programs (zelkor-cli, ~Judgers/).
std::string BinDir();
// Root of the source tree (examples/, tests/data/).
std::string SourceDir();

}  // namespace zelkor::testing
