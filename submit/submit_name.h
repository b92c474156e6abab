#pragma once
// Names of online submissions.
//
// A submission is a file in the submission folder whose name says who sent
// it and for which task:  Other [CName] text [EName] text Ext
// Both bracket pairs must be there and neither name may be empty; the texts
// between and after the pairs are ignored. The contestant name becomes a
// folder and the task name part of a file name, so both must also be a
// single safe name (see IsSafeSubmitName); a submission that fails any rule
// is not acceptable and stays in the folder untouched.
#include <string>
#include <string_view>

namespace zelkor {

// One submission found in the folder; a plain record copied by value.
struct TSubmitRec {
  std::string Dir;       // folder of the file, with a trailing '/'
  std::string FileName;  // file name with extension, without folder
  std::string Ext;       // from the last dot of FileName, dot included; empty without one
  std::string Other;     // free text before the contestant's bracket pair
  std::string CName;     // contestant: inside the first of the two bracket pairs
  std::string EName;     // task: inside the last bracket pair before Ext

  bool operator==(const TSubmitRec&) const = default;
};

// Splits a file's full path into the fields of a submission. Fields that
// the name does not supply stay empty; nothing is checked here.
[[nodiscard]] TSubmitRec ParseSubmitName(std::string_view path);

// The extension of a file name: from its last dot, dot included; empty
// when the name has no dot.
[[nodiscard]] std::string ExtractExt(std::string_view file_name);

// True when a name can be used as one folder or file name as it stands:
// not empty, not "." or "..", valid UTF-8, without '/' or '\' (the
// separators of this system and of the stored folder lists) and without
// control characters.
[[nodiscard]] bool IsSafeSubmitName(std::string_view name);

// True when the record is a submission to process: CName and EName are
// non-empty safe names and the extension is not ".log" in any letter case.
[[nodiscard]] bool IsAcceptableSubmission(const TSubmitRec& rec);

}  // namespace zelkor
