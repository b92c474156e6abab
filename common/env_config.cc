/*
 * Builds, loads and saves the environment configuration, and derives the file URL of the help
 * page. BuildDefault is the one source of defaults and the constructor runs it. XMLLoad reads each
 * attribute with the current value, or a fixed default, as the fallback, and keeps the result only
 * when every read succeeds. XMLSave writes the same attributes, leaving out style and number
 * format when they hold their defaults. HelpFileURL keeps the result of HelpFileURLFor for the
 * program path in a function-local static, so that path is read only once.
 */
#include "common/env_config.h"

#include <cstdio>

#include "common/number_format.h"
#include "common/xml_attributes.h"
#include "platform/error.h"
#include "platform/file_lookup.h"
#include "platform/system_info.h"

namespace zelkor {

namespace {

// The all-users application-data folder: the program's data
// folder of this user (it is not created here; whoever puts files there
// creates it). Without a home folder, the user's private temporary folder.
std::string CommonAppDataPath() {
  // An empty result means no special folder is known, so the private temporary folder is tried
  // next.
  std::string path = SpecialFolderPath(sfCommonAppData, false);
  if (!path.empty()) return path;
  try {
    return PrivateTempDir();
  } catch (const Error&) {
    // When PrivateTempDir raises Error, the result is an empty path rather than a failed
    // construction; DecompressDir and ContestHouse then start empty.
    return std::string();
  }
}

// These bytes go into the help URL unchanged: ASCII letters, digits and - . _ ~, plus '/' and ':'
// so that path separators and a drive colon are not encoded. Every other byte is percent-encoded,
// including each byte of a multi-byte UTF-8 character.
bool IsUnreservedUrlByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/' || c == ':';
}

}  // namespace

TEnvConfig::TEnvConfig() { BuildDefault(); }

// Resets every field, stored or not, except AdminToken2. AdminDomain is queried from the current
// user, and ContestHouse starts equal to DecompressDir.
void TEnvConfig::BuildDefault() {
  AdminToken.reset();
  SubmitDir.clear();
  DecompressDir = CommonAppDataPath();
  ContestHouse = DecompressDir;
  ActiveSecurity = false;
  AdminUserName.clear();
  AdminPassword.clear();
  AdminDomain = CurrentUserDomain();
  LastExamDir.clear();
  LastContestantDir.clear();
  StyleName = kDefaultStyleName;
  NumberFormat = kDefaultNumberFormat;
  ReportOptions = roCorrect | roWrong | roPartial;
  ToolBarVisible = true;
  ExamEditAction = eeaAsk;
  CompileMemoryLimit = kDefaultCompileMemoryLimitMB;
}

void TEnvConfig::XMLLoad(pugi::xml_node Node) {
  // The Identifier comparison ignores letter case; an element without an Identifier reads as empty
  // and is ignored as well.
  if (!SameTextNoCase(ReadText(Node, "Identifier", ""), kEnvironmentIdentifier)) return;
  // Read into a copy: a value that does not convert raises, and the
  // configuration then stays as it was rather than half read.
  TEnvConfig next = *this;
  next.SubmitDir = ReadText(Node, "SubmitDir", SubmitDir);
  next.DecompressDir = ReadText(Node, "DecompressDir", DecompressDir);
  next.ContestHouse = ReadText(Node, "ContestHouse", ContestHouse);
  next.ActiveSecurity = ReadBoolean(Node, "ActiveSecurity", ActiveSecurity);
  next.AdminUserName = ReadText(Node, "AdminUserName", AdminUserName);
  next.AdminDomain = ReadText(Node, "AdminDomain", AdminDomain);
  // The last-used folders fall back to empty, not to their current values, so an element without
  // them clears them.
  next.LastExamDir = ReadText(Node, "LastExamDir", "");
  next.LastContestantDir = ReadText(Node, "LastContestantDir", "");
  // The integer is cast with no range check, so a stored ordinal such as 7 is kept as it is.
  next.ExamEditAction = static_cast<TExamEditAction>(ReadInteger(Node, "ExamEditAction", ExamEditAction));
  // StyleName and NumberFormat fall back to their defaults because XMLSave leaves them out at
  // those values; an absent attribute therefore means the default, not the value held before.
  next.StyleName = ReadText(Node, "StyleName", kDefaultStyleName);
  next.NumberFormat = ReadText(Node, "NumberFormat", kDefaultNumberFormat);
  next.ToolBarVisible = ReadBoolean(Node, "ToolBarVisible", ToolBarVisible);
  next.CompileMemoryLimit = ReadInteger(Node, "CompileMemoryLimit", CompileMemoryLimit);
  *this = std::move(next);
}

void TEnvConfig::XMLSave(pugi::xml_node Node) const {
  WriteText(Node, "Identifier", kEnvironmentIdentifier);
  WriteText(Node, "SubmitDir", SubmitDir);
  WriteText(Node, "DecompressDir", DecompressDir);
  WriteBoolean(Node, "ActiveSecurity", ActiveSecurity);
  WriteText(Node, "ContestHouse", ContestHouse);
  WriteText(Node, "AdminUserName", AdminUserName);
  WriteText(Node, "AdminDomain", AdminDomain);
  WriteText(Node, "LastExamDir", LastExamDir);
  WriteText(Node, "LastContestantDir", LastContestantDir);
  WriteInteger(Node, "ExamEditAction", ExamEditAction);
  // StyleName is compared without regard to case, NumberFormat exactly. A StyleName of "default"
  // is therefore not written and comes back as "Default" on load.
  if (!SameTextNoCase(StyleName, kDefaultStyleName)) WriteText(Node, "StyleName", StyleName);
  if (NumberFormat != kDefaultNumberFormat) WriteText(Node, "NumberFormat", NumberFormat);
  WriteBoolean(Node, "ToolBarVisible", ToolBarVisible);
  WriteInteger(Node, "CompileMemoryLimit", CompileMemoryLimit);
}

std::string HelpFileURLFor(const std::string& ProgramPath) {
  // ProgramPath is expected to end in a delimiter; the page name is appended directly after it.
  std::string path = ProgramPath + "~Documentation/zelkor.html";
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.empty() || path[0] != '/') path.insert(0, "/");
  std::string url = "file://";
  for (char c : path) {
    unsigned char b = static_cast<unsigned char>(c);
    if (IsUnreservedUrlByte(b)) {
      url += c;
    } else {
      char escaped[4];
      // "%XX" plus the terminator fills the 4-byte buffer exactly; for example, a space (0x20)
      // becomes "%20".
      std::snprintf(escaped, sizeof escaped, "%%%02X", b);
      url += escaped;
    }
  }
  return url;
}

const std::string& HelpFileURL() {
  static const std::string url = HelpFileURLFor(AppPath());
  return url;
}

}  // namespace zelkor
