#pragma once
// Compiler rules: which of a contestant's files is the submission and how it
// becomes something runnable. An ordered list of rules keyed by file
// extension; the first rule whose source file exists wins. The list is
// user-editable, stored in the configuration file, and has a built-in
// default (BuildDefault).
#include <pugixml.hpp>

#include <memory>
#include <string>

#include "common/treaps.h"

namespace zelkor {

// One rule.
class TCompilerNode {
 public:
  TCompilerNode(std::string aExt, std::string aCmd) : ext(std::move(aExt)), cmd(std::move(aCmd)) {}

  // File extension with its dot, as the user wrote it (".cpp").
  std::string ext;
  // Command template with the placeholders %PATH% (folder of the sources,
  // with its trailing '/'), %NAME% (the task's name) and %EXT% (this rule's
  // ext), and optionally the suffix "|@WorkDir=" followed by the folder the
  // compiler runs in. A template whose first non-blank character is ';' is
  // a comment: nothing is compiled, the file is used as it is.
  std::string cmd;
};

inline constexpr char kCompilerConfigIdentifier[] = "ZELKORCompiler";

// The rules in the user's order; duplicate extensions are allowed.
class TCompilerConfig : public TObjList<TCompilerNode> {
 public:
  // Starts with the default rules.
  TCompilerConfig();

  // Destroys all rules and appends the thirteen default rules. The compilers
  // are the system's own, found on PATH now (a compiler that is not
  // installed keeps its usual /usr/bin path, so the rule fails visibly).
  void BuildDefault();

  // The first rule whose source cdir/EName+ext exists (letter case of the
  // file name ignored). True when one matched: resext is the rule's ext,
  // rescmd its cmd with the placeholders replaced (ASCII letters of the
  // placeholders in any case; %PATH% is cdir made absolute, with a
  // trailing '/') and found the file's actual name in cdir. All three are
  // empty when none matched.
  [[nodiscard]] bool GetCommandLine(std::string cdir, const std::string& EName, std::string& resext,
                                    std::string& rescmd, std::string* found = nullptr) const;

  // Replaces the rules by those stored in the element when its Identifier
  // attribute is "ZELKORCompiler" (any letter case); otherwise changes
  // nothing. One rule per child element, in document order, from its "ext"
  // and "cmd" attributes (a missing attribute reads as empty).
  void XMLLoad(pugi::xml_node Node);
  // Removes every child of the element, sets Identifier and appends one
  // "Item" element with "ext" and "cmd" per rule.
  void XMLSave(pugi::xml_node Node) const;
};

// Replaces every occurrence of `what` in `text` by `with`, matching ASCII
// letters without regard to case.
[[nodiscard]] std::string ReplaceNoCase(const std::string& text, const std::string& what, const std::string& with);

}  // namespace zelkor
