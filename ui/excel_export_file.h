#pragma once
// An output file that appears only when complete: it is written under a
// temporary name in the target's folder and renamed over the target by
// Commit. Until then (and after any failure) the target stays as it was;
// the temporary file is removed when the object goes without a Commit.
#include <string>

namespace zelkor {

class TReplacingFile {
 public:
  // Creates the empty temporary file (mode 0666 less the umask). Raises
  // Error when the folder does not exist or cannot be written.
  explicit TReplacingFile(std::string Target);
  ~TReplacingFile();
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Where to write the contents.
  [[nodiscard]] const std::string& TempPath() const { return FTempPath; }
  [[nodiscard]] const std::string& Target() const { return FTarget; }
  // Writes the whole text into the temporary file, replacing what it held.
  void WriteText(const std::string& Text);
  // Flushes the temporary file to disk and renames it over the target.
  void Commit();

 private:
  std::string FTarget;
  std::string FTempPath;
};

}  // namespace zelkor
