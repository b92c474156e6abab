// The compiler rules and their defaults.
#include "judge/compiler_config.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/file_lookup.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"

namespace zelkor {
namespace {

// The compiler's full path: the first executable of that name on PATH, else
// the usual /usr/bin one.
std::string SystemCompiler(const std::string& name) {
  const std::string found = FindOnPath(name);
  return found.empty() ? "/usr/bin/" + name : found;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool MatchesAt(const std::string& text, size_t at, const std::string& what) {
  if (at + what.size() > text.size()) return false;
  for (size_t i = 0; i < what.size(); ++i)
    if (Upper(text[at + i]) != Upper(what[i])) return false;
  return true;
}

constexpr char kWorkDir[] = "|@WorkDir=%PATH%";

}  // namespace

std::string ReplaceNoCase(const std::string& text, const std::string& what, const std::string& with) {
  if (what.empty()) return text;
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (MatchesAt(text, i, what)) {
      out += with;
      i += what.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

TCompilerConfig::TCompilerConfig() { BuildDefault(); }

void TCompilerConfig::BuildDefault() {
  Clear();
  const std::string gpp = Quoted(SystemCompiler("g++"));
  const std::string gcc = Quoted(SystemCompiler("gcc"));
  const std::string fpc = Quoted(SystemCompiler("fpc"));
  const std::string javac = Quoted(SystemCompiler("javac"));
  // The usual arguments; the Windows linker option for the stack is gone
  // (every child gets a 63 MiB stack limit from the execution engine).
  const std::string cpp_args = " -std=c++14 \"%NAME%%EXT%\" -pipe -O2 -s -static -lm -x c++ -o\"%NAME%.exe\"";
  const std::string c_args = " -std=c11 \"%NAME%%EXT%\" -pipe -O2 -s -static -lm -x c -o\"%NAME%.exe\"";
  const std::string pas_args = " -o\"%NAME%.exe\" -O2 -XS -Sg -Cs66060288 \"%NAME%%EXT%\"";
  // Without a work folder the compiler runs in its own folder, so these
  // rules name the source and the program by their full paths.
  const std::string cpp_full_args =
      " -std=c++14 \"%PATH%%NAME%%EXT%\" -pipe -O2 -s -static -lm -x c++ -o\"%PATH%%NAME%.exe\"";
  const std::string c_full_args =
      " -std=c11 \"%PATH%%NAME%%EXT%\" -pipe -O2 -s -static -lm -x c -o\"%PATH%%NAME%.exe\"";
  const std::string pas_full_args = " -o\"%PATH%%NAME%.exe\" -O2 -XS -Sg -Cs66060288 \"%PATH%%NAME%%EXT%\"";

  auto add = [this](const char* ext, std::string cmd) { Add(std::make_unique<TCompilerNode>(ext, std::move(cmd))); };
  add(".cpp", gpp + cpp_args + kWorkDir);
  add(".c", gcc + c_args + kWorkDir);
  add(".pas", fpc + pas_args + kWorkDir);
  add(".pp", fpc + pas_args + kWorkDir);
  add(".java", javac + " \"%NAME%%EXT%\"" + kWorkDir);
  add(".exe", ";Nếu không muốn dịch lại khi đã có file .exe, chuyển loại file này lên đầu");
  add(".class", ";Nếu không muốn dịch lại khi đã có file .class, chuyển loại file này lên đầu");
  add(".py", ";Mã nguồn Python được thông dịch!");
  add(".cpp", gpp + cpp_full_args);
  add(".c", gcc + c_full_args);
  add(".pas", fpc + pas_full_args);
  add(".pp", fpc + pas_full_args);
  add(".java", javac + " \"%PATH%%NAME%%EXT%\"");
}

bool TCompilerConfig::GetCommandLine(std::string cdir, const std::string& EName, std::string& resext,
                                     std::string& rescmd, std::string* found) const {
  resext.clear();
  rescmd.clear();
  if (found) found->clear();
  // %PATH% must mean the same folder to a compiler that runs in its own
  // folder: a relative folder is made absolute.
  cdir = JoinPath(AbsolutePath(cdir), "");
  for (int i = 0; i < Count(); ++i) {
    const TCompilerNode& rule = Items(i);
    const std::string name = FindFileNoCase(cdir, EName + rule.ext);
    if (name.empty()) continue;
    resext = rule.ext;
    std::string cmd = ReplaceNoCase(rule.cmd, "%PATH%", cdir);
    cmd = ReplaceNoCase(cmd, "%NAME%", EName);
    rescmd = ReplaceNoCase(cmd, "%EXT%", rule.ext);
    if (found) *found = name;
    return true;
  }
  return false;
}

void TCompilerConfig::XMLLoad(pugi::xml_node Node) {
  const std::string id = Node.attribute("Identifier").as_string();
  if (id.size() != sizeof kCompilerConfigIdentifier - 1 || !MatchesAt(id, 0, kCompilerConfigIdentifier)) return;
  Clear();
  for (pugi::xml_node item = Node.first_child(); item; item = item.next_sibling()) {
    if (item.type() != pugi::node_element) continue;
    Add(std::make_unique<TCompilerNode>(item.attribute("ext").as_string(), item.attribute("cmd").as_string()));
  }
}

void TCompilerConfig::XMLSave(pugi::xml_node Node) const {
  while (Node.first_child()) Node.remove_child(Node.first_child());
  pugi::xml_attribute id = Node.attribute("Identifier");
  if (!id) id = Node.append_attribute("Identifier");
  id.set_value(kCompilerConfigIdentifier);
  for (int i = 0; i < Count(); ++i) {
    pugi::xml_node item = Node.append_child("Item");
    item.append_attribute("ext").set_value(Items(i).ext.c_str());
    item.append_attribute("cmd").set_value(Items(i).cmd.c_str());
  }
}

}  // namespace zelkor
