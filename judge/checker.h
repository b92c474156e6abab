#pragma once
// Evaluator plug-ins as the grader holds them: TChecker is one loaded
// library with its Judge export; the program's evaluator set is a
// TNamedObjSet<TChecker>, named by the libraries' file names, filled once at
// start-up from the folder "~Judgers" beside the program.
//
// The interface a plug-in implements is include/zelkor/judge.h. Libraries
// are loaded with dlopen(RTLD_NOW | RTLD_LOCAL), so a library with unresolved
// symbols fails here, at loading, and is left out, instead of failing in the
// middle of a batch.
#include <zelkor/judge.h>

#include <memory>
#include <string>

#include "common/named_obj_set.h"
#include "judge/checker_restriction.h"

namespace zelkor {

// Owns one dlopen handle; dlclose on destruction. Copy deleted, move empties.
class TLibraryHandle {
 public:
  TLibraryHandle() = default;
  explicit TLibraryHandle(void* handle) : handle_(handle) {}
  [[nodiscard]] void* get() const { return handle_.get(); }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset() { handle_.reset(); }

 private:
  struct Closer {
    void operator()(void* handle) const;
  };
  std::unique_ptr<void, Closer> handle_;
};

class TChecker : public INamedObj<TChecker> {
 public:
  // DLLName empty, no library, no Judge.
  TChecker() = default;
  // Unloads the library.
  ~TChecker() override = default;
  TChecker(const TChecker&) = delete;
  TChecker& operator=(const TChecker&) = delete;

  // DLLName: the library's file name with extension, without folder.
  const std::string& Name() const override { return DLLName; }
  // aName is the full path of a library: it is loaded and Judge looked up;
  // DLLName becomes the file-name part. A name without a folder part (the
  // set's placeholder being renamed) only renames: nothing is searched for
  // on the library path, so no library is ever loaded by a bare name.
  void SetName(const std::string& aName) override;
  void SetOwner(TNamedObjSet<TChecker>* aOwner) override { Owner = aOwner; }

  // Calls Judge (which must be present) with the folders (no trailing '/'),
  // the task's output file setting and the task's name, and copies the text
  // it returns into judgeText at once (empty when it gave none). Returns the
  // fraction of the mark, unchecked. A missing Judge throws Error with
  // "Không tìm thấy trình chấm: <name>".
  //
  // When the library exports JudgeSandbox, it is handed `restriction` (or
  // NULL when there is none) right before Judge and NULL right after, so
  // the programs the evaluator starts run confined while security mode is
  // on.
  [[nodiscard]] double CallJudge(const std::string& contestantFolder,
                                 const std::string& juryFolder,
                                 const std::string& outputFileList,
                                 const std::string& examName, std::string& judgeText,
                                 ICheckerRestriction* restriction = nullptr) const;

  TLibraryHandle Hdll;           // the loaded library; empty when loading failed
  std::string DLLName;           // the Name of the element
  TJudgeFunc Judge = nullptr;    // the export; nullptr when missing
  TJudgeSandboxFunc Sandbox = nullptr;  // the optional export; nullptr when missing
  TNamedObjSet<TChecker>* Owner = nullptr;
};

using TCheckerSet = TNamedObjSet<TChecker>;

// The evaluator folder: the program's folder followed by "~Judgers".
[[nodiscard]] std::string JudgersDir();

// The loading routine: every regular file directly in `folder` whose
// extension is ".so" in any letter case (not "x.so.1") is loaded into the
// set; a library that fails to load or lacks Judge is left out silently,
// and a library whose name is already in the set (names compare ignoring
// a..z case) replaces the one there. A missing folder leaves the set as it
// is. Returns the number of libraries put into the set.
int LoadCheckers(TCheckerSet& set, const std::string& folder);

}  // namespace zelkor
