#pragma once
// The environment configuration: the folders the program works in, the
// security-mode account, the folders chosen last, the look of the windows
// and the number format of scores. It is stored, with the compiler rules,
// in the configuration file (startup/configuration_file.h).
//
// The security account's password is a secret and never goes into the
// configuration file: switching to the account needs none on this
// platform, so AdminPassword lives in memory only. XMLSave does not write
// it, and XMLLoad does not take up an "AdminPassword" attribute that an
// older file may hold; the next save then leaves it out of the file.
#include <cstdint>
#include <optional>
#include <string>

#include <pugixml.hpp>

#include "common/security_account_record.h"

namespace zelkor {

// What happens to the results of a task after its configuration changed.
// Stored as its ordinal; a stored ordinal outside 0..2 is kept as it is.
enum TExamEditAction : int32_t {
  eeaAsk = 0,    // ask whether to remove the results judged for that task
  eeaClean = 1,  // remove them without asking
  eeaKeep = 2,   // keep them without asking
};

// Which test results the details report shows; bits of a small set.
enum TReportOptions : unsigned {
  roCorrect = 1,  // tests that earned full marks
  roWrong = 2,    // tests that earned no marks
  roPartial = 4,  // tests that earned part of the marks
};
using TReportOptionSet = unsigned;

inline constexpr const char* kEnvironmentIdentifier = "ZELKOREnvironment";
inline constexpr const char* kDefaultStyleName = "Default";
// Memory a compilation may use, compiler and every process it starts
// together, in megabytes: 2 GiB.
inline constexpr int32_t kDefaultCompileMemoryLimitMB = 2048;

class TEnvConfig {
 public:
  // A configuration with the defaults (BuildDefault).
  TEnvConfig();

  // Sets every field to its default; AdminToken2 is left as it is.
  void BuildDefault();

  // Reads the "Environment" element; an element with another Identifier
  // changes nothing. Values are taken as stored, without validation. A
  // boolean or integer that does not convert raises Error and changes
  // nothing.
  void XMLLoad(pugi::xml_node Node);
  // Writes the "Environment" element: Identifier, SubmitDir, DecompressDir,
  // ActiveSecurity, ContestHouse, AdminUserName, AdminDomain, LastExamDir,
  // LastContestantDir, ExamEditAction, StyleName (only when not "Default"
  // in any letter case), NumberFormat (only when not exactly "%.2n"),
  // ToolBarVisible, CompileMemoryLimit.
  void XMLSave(pugi::xml_node Node) const;

  // The security account while it is logged on (security mode), and the
  // copy used while the grader acts as that account; not stored.
  std::optional<TSecurityAccount> AdminToken;
  std::optional<TSecurityAccount> AdminToken2;
  std::string SubmitDir;      // online submission folder; empty = none
  std::string DecompressDir;  // where contest files are unpacked, ends in '/'
  std::string ContestHouse;   // where the judge makes its workspace, ends in '/'
  bool ActiveSecurity = false;
  std::string AdminUserName;
  std::string AdminPassword;  // in memory only (see above)
  std::string AdminDomain;
  std::string LastExamDir;
  std::string LastContestantDir;
  std::string StyleName;
  std::string NumberFormat;  // see common/number_format.h
  TReportOptionSet ReportOptions = roCorrect | roWrong | roPartial;  // not stored
  bool ToolBarVisible = true;
  TExamEditAction ExamEditAction = eeaAsk;
  // Megabytes a compilation may use (stored as "CompileMemoryLimit"); 0
  // or less: no limit.
  int32_t CompileMemoryLimit = kDefaultCompileMemoryLimitMB;
};

// The address of the help page "~Documentation/zelkor.html" beside the
// program, as a file URL; computed on the first call and remembered.
[[nodiscard]] const std::string& HelpFileURL();
// The same for a program folder (with its trailing delimiter). Backslashes
// become '/', and characters that a URL cannot carry are percent-encoded:
// "/opt/Grader/" gives "file:///opt/Grader/~Documentation/zelkor.html",
// "C:\Grader\" gives "file:///C:/Grader/~Documentation/zelkor.html".
[[nodiscard]] std::string HelpFileURLFor(const std::string& ProgramPath);

}  // namespace zelkor
