/*
 * Implements tests and tasks. A test gets its folder and its inherited values through the task
 * that owns it, and a task gets its folder through the task set that owns it. TExamInfo::Load
 * builds the tests from sub-folders and then applies the settings file along FileLoad, StreamLoad
 * and XMLLoad; saving runs the reverse path through an atomic writer. Both the task's and the
 * test's XMLLoad skip an element whose Name does not match. The task's XMLLoad reads all of its
 * own attributes before assigning any of them.
 */
#include "common/exam_info.h"

#include <memory>

#include "common/compressed_xml.h"
#include "common/evaluator_catalog.h"
#include "common/exam_set.h"
#include "common/file_stream.h"
#include "common/name_compare.h"
#include "common/xml_attributes.h"
#include "platform/file_lookup.h"
#include "platform/file_utils.h"

namespace zelkor {

namespace {

constexpr const char* kExamRoot = "ExamInformation";
constexpr const char* kTestElement = "TestCase";

// A test's own value unless it is negative.
double Effective(double own, double inherited) { return own < 0 ? inherited : own; }

}  // namespace

// --- TTestInfo -------------------------------------------------------------

void TTestInfo::SetOwner(TNamedObjSet<TTestInfo>* aOwner) { FOwner = dynamic_cast<TExamInfo*>(aOwner); }

std::string TTestInfo::Dir() const {
  if (FOwner == nullptr) return std::string();
  std::string exam_dir = FOwner->Dir();
  return exam_dir.empty() ? std::string() : JoinPath(exam_dir, FName);
}

double TTestInfo::GetActualMark() const {
  // Example: a test Mark of -1 under a task Mark of 2 gives 2. A Mark of 0 gives 0, since only
  // negative values inherit. A test with no owner and a Mark of -1 gives kDefaultExamMark, which
  // is 1.
  return Effective(Mark, FOwner != nullptr ? FOwner->Mark : kDefaultExamMark);
}

double TTestInfo::GetActualTimeLimit() const {
  return Effective(TimeLimit, FOwner != nullptr ? FOwner->TimeLimit : kDefaultExamTimeLimit);
}

double TTestInfo::GetActualMemoryLimit() const {
  return Effective(MemoryLimit, FOwner != nullptr ? FOwner->MemoryLimit : kDefaultExamMemoryLimit);
}

void TTestInfo::XMLLoad(pugi::xml_node Node) {
  if (CompareNames(ReadText(Node, "Name", ""), FName) != 0) return;
  Mark = ReadFloat(Node, "Mark", Mark);
  TimeLimit = ReadFloat(Node, "TimeLimit", TimeLimit);
  MemoryLimit = ReadFloat(Node, "MemoryLimit", MemoryLimit);
}

void TTestInfo::XMLSave(pugi::xml_node Node) const {
  WriteText(Node, "Name", FName);
  WriteFloat(Node, "Mark", Mark);
  WriteFloat(Node, "TimeLimit", TimeLimit);
  WriteFloat(Node, "MemoryLimit", MemoryLimit);
}

// --- TExamInfo -------------------------------------------------------------

TExamInfo::TExamInfo() {
  // Without a registered catalog, EvaluatorName stays empty.
  if (const IEvaluatorCatalog* evaluators = InstalledEvaluators()) EvaluatorName = evaluators->FirstEvaluatorName();
}

void TExamInfo::SetOwner(TNamedObjSet<TExamInfo>* aOwner) { FOwner = dynamic_cast<TExamSet*>(aOwner); }

std::string TExamInfo::Dir() const {
  if (FOwner == nullptr || FOwner->Dir().empty()) return std::string();
  return JoinPath(FOwner->Dir(), FName);
}

void TExamInfo::Load() {
  // Clear drops the tests of an earlier Load, so tests whose folders are gone disappear.
  Clear();
  const std::string dir = Dir();
  if (!dir.empty()) {
    for (const TFindData& found : FindFiles(dir, ffFolders, "*")) {
      std::unique_ptr<TTestInfo> test = std::make_unique<TTestInfo>();
      // Each sub-folder becomes a test with -1 values, so every value it has is inherited from
      // this task.
      test->SetOwner(this);
      test->SetName(found.Name);
      Include(std::move(test));
    }
  }
  // The file names are reset before the settings file is read, so Settings.cfg can override them,
  // and a task without that file gets NAME.INP and NAME.OUT.
  InputFile = FName + ".INP";
  OutputFile = FName + ".OUT";
  // FindFileNoCase returns empty when no file matches in any letter case; the task then keeps its
  // defaults.
  if (!dir.empty() && !FindFileNoCase(dir, kExamSettingsFileName).empty()) FileLoad();
}

std::string TExamInfo::ColumnHeader() const {
  return (Enabled ? "\u2713 " : "\u25EF ") + FName;
}

std::string TExamInfo::SettingsFileName() const {
  const std::string dir = Dir();
  std::string found = dir.empty() ? std::string() : FindFileNoCase(dir, kExamSettingsFileName);
  // The spelling found on disk is reused, so a file named "settings.CFG" is read and replaced in
  // place rather than a second "Settings.cfg" being created beside it.
  return JoinPath(dir, found.empty() ? kExamSettingsFileName : found);
}

void TExamInfo::FileLoad(const std::string& FileName) {
  const std::string name = FileName.empty() ? SettingsFileName() : FileName;
  TFileReadStream file(name);
  try {
    // A decompression failure can come from a failed read. CheckError then raises the read error
    // in its place, and the original error is rethrown only when no read error was recorded.
    StreamLoad(file);
  } catch (const TDecompressionError&) {
    file.CheckError();  // a read error explains the failure better
    throw;
  }
}

void TExamInfo::FileSave(const std::string& FileName) const {
  // Without Commit, the writer's destructor deletes the temporary file, so an exception from
  // StreamSave or CheckError leaves the old settings file as it was.
  TAtomicFileWriter file(FileName.empty() ? SettingsFileName() : FileName);
  try {
    StreamSave(file.Stream());
  } catch (const Error&) {
    file.CheckError();  // the system's reason explains the failure better
    throw;
  }
  file.Commit();
}

void TExamInfo::StreamLoad(std::istream& Stream) {
  TCompressedXML doc;
  doc.LoadFromStream(Stream);
  if (pugi::xml_node root = doc.FindRoot(kExamRoot)) XMLLoad(root);
}

void TExamInfo::StreamSave(std::ostream& Stream) const {
  TCompressedXML doc;
  XMLSave(doc.AddRoot(kExamRoot));
  doc.SaveToStream(Stream);
}

void TExamInfo::XMLLoad(pugi::xml_node Node) {
  if (CompareNames(ReadText(Node, "Name", ""), FName) != 0) return;
  // Read into copies first: a value that does not convert raises, and the
  // task then keeps all of its settings rather than half of them.
  std::string input = ReadText(Node, "InputFile", InputFile);
  bool use_stdin = ReadBoolean(Node, "UseStdIn", UseStdIn);
  std::string output = ReadText(Node, "OutputFile", OutputFile);
  bool use_stdout = ReadBoolean(Node, "UseStdOut", UseStdOut);
  std::string evaluator = ReadText(Node, "EvaluatorName", EvaluatorName);
  if (const IEvaluatorCatalog* evaluators = InstalledEvaluators()) {
    std::string first = evaluators->FirstEvaluatorName();
    // The fallback applies only when some evaluator is installed. With an empty catalog, the
    // stored name is kept even if no evaluator has it.
    if (!first.empty() && !evaluators->HasEvaluator(evaluator)) evaluator = first;
  }
  double mark = ReadFloat(Node, "Mark", Mark);
  double time_limit = ReadFloat(Node, "TimeLimit", TimeLimit);
  double memory_limit = ReadFloat(Node, "MemoryLimit", MemoryLimit);

  // These assignments cannot raise. Only the per-test loading below can still fail, and by then
  // the task's own settings are already in place.
  InputFile = std::move(input);
  UseStdIn = use_stdin;
  OutputFile = std::move(output);
  UseStdOut = use_stdout;
  EvaluatorName = std::move(evaluator);
  Mark = mark;
  TimeLimit = time_limit;
  MemoryLimit = memory_limit;
  for (pugi::xml_node child : Node.children()) {
    // Every child is tried, whatever its element name. A child whose Name matches no existing test
    // is skipped, so tests never come from the file.
    if (TTestInfo* test = Obj(ReadText(child, "Name", ""))) test->XMLLoad(child);
  }
}

void TExamInfo::XMLSave(pugi::xml_node Node) const {
  WriteText(Node, "Name", FName);
  WriteText(Node, "InputFile", InputFile);
  WriteBoolean(Node, "UseStdIn", UseStdIn);
  WriteText(Node, "OutputFile", OutputFile);
  WriteBoolean(Node, "UseStdOut", UseStdOut);
  WriteText(Node, "EvaluatorName", EvaluatorName);
  WriteFloat(Node, "Mark", Mark);
  WriteFloat(Node, "TimeLimit", TimeLimit);
  WriteFloat(Node, "MemoryLimit", MemoryLimit);
  // Existing children are removed first, so saving into a reused node does not duplicate the
  // TestCase elements.
  Node.remove_children();
  for (const TTestInfo& test : *this) test.XMLSave(Node.append_child(kTestElement));
}

double TExamInfo::TotalMark() const {
  double total = 0;
  // Example: tests with Mark -1 and 3 under a task Mark of 2 give a total of 2 + 3 = 5.
  for (const TTestInfo& test : *this) total += test.GetActualMark();
  return total;
}

}  // namespace zelkor
