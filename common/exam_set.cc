/*
 * Loads a contest's tasks from the sub-folders of one folder and applies task-set documents to
 * them. SetDir and Refresh both go through Reload, which fires OnBeforeLoad and OnLoaded around
 * the actual fill. Both build each task with LoadedExam, which makes this set the task's owner
 * before Load so that the task's folder resolves. Loading a document only forwards each child
 * element to the existing task with the same Name.
 */
#include "common/exam_set.h"

#include <sys/stat.h>

#include <memory>

#include "common/compressed_xml.h"
#include "common/name_compare.h"
#include "common/sorting.h"
#include "common/xml_attributes.h"
#include "platform/file_utils.h"

namespace zelkor {

namespace {

constexpr const char* kTasksRoot = "Tasks";
constexpr const char* kExamElement = "Exam";

bool IsFolder(const std::string& path) {
  struct stat st;
  // An empty path is rejected before stat is called; a symbolic link to a folder counts as a
  // folder, because stat follows the link.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void TExamSet::Reload(const std::function<void()>& fill) {
  if (OnBeforeLoad) OnBeforeLoad(*this);
  try {
    fill();
  } catch (...) {
    // OnLoaded runs before the rethrow, so every OnBeforeLoad is matched by an OnLoaded, even on
    // failure.
    if (OnLoaded) OnLoaded(*this);
    throw;
  }
  if (OnLoaded) OnLoaded(*this);
}

std::vector<std::string> TExamSet::SortedFolderNames() const {
  std::vector<std::string> names;
  for (const TFindData& found : FindFiles(FDir, ffFolders, "*")) names.push_back(found.Name);
  if (!names.empty())
    TSortEngine<std::string>::Sort(names.data(), names.data() + names.size() - 1,
                                   [](const std::string& a, const std::string& b) { return CompareNames(a, b) < 0; });
  return names;
}

std::unique_ptr<TExamInfo> TExamSet::LoadedExam(const std::string& aName) {
  std::unique_ptr<TExamInfo> exam = std::make_unique<TExamInfo>();
  // Owner and name must be set before Load, because Load reads Dir, which needs both the owner's
  // folder and the task's name.
  exam->SetOwner(this);
  exam->SetName(aName);
  exam->Load();
  return exam;
}

void TExamSet::SetDir(const std::string& aDir) {
  // Joining with an empty second part adds the trailing delimiter. FDir is set before the fill so
  // that the tasks built by LoadedExam see it.
  FDir = IsFolder(aDir) ? JoinPath(AbsolutePath(aDir), "") : std::string();
  Reload([this] {
    Clear();
    if (FDir.empty()) return;
    // Tasks are included one at a time, so if a settings file raises, the tasks already included
    // remain.
    for (const TFindData& found : FindFiles(FDir, ffFolders, "*")) Include(LoadedExam(found.Name));
  });
}

void TExamSet::Refresh() {
  Reload([this] {
    if (FDir.empty()) {
      Clear();
      return;
    }
    const std::vector<std::string> names = SortedFolderNames();
    DoFilter(names);
    for (const std::string& name : names) {
      std::unique_ptr<TExamInfo> exam = LoadedExam(name);
      // The old task is looked up before Include, so its in-memory values can be copied over those
      // that Load read from Settings.cfg.
      if (const TExamInfo* old = Obj(name)) {
        exam->Enabled = old->Enabled;
        exam->Mark = old->Mark;
        exam->TimeLimit = old->TimeLimit;
        exam->MemoryLimit = old->MemoryLimit;
      }
      Include(std::move(exam));
    }
  });
}

void TExamSet::FileLoad(const std::string& FileName) {
  TCompressedXML doc;
  doc.LoadFromFile(FileName);
  if (pugi::xml_node root = doc.FindRoot(kTasksRoot)) XMLLoad(root);
}

void TExamSet::FileSave(const std::string& FileName) const {
  TCompressedXML doc;
  XMLSave(doc.AddRoot(kTasksRoot));
  TFormattedXML& document = doc;  // saved by the file rule of the compressed document
  document.SaveToFile(FileName);
}

void TExamSet::StreamLoad(std::istream& Stream) {
  TCompressedXML doc;
  doc.LoadFromStream(Stream);
  if (pugi::xml_node root = doc.FindRoot(kTasksRoot)) XMLLoad(root);
}

void TExamSet::StreamSave(std::ostream& Stream) const {
  TCompressedXML doc;
  XMLSave(doc.AddRoot(kTasksRoot));
  doc.SaveToStream(Stream);
}

void TExamSet::XMLLoad(pugi::xml_node Node) {
  for (pugi::xml_node child : Node.children()) {
    if (TExamInfo* exam = Obj(ReadText(child, "Name", ""))) exam->XMLLoad(child);
  }
}

void TExamSet::XMLSave(pugi::xml_node Node) const {
  // Old children are removed first, so a reused node holds one Exam element for each current task.
  Node.remove_children();
  for (const TExamInfo& exam : *this) exam.XMLSave(Node.append_child(kExamElement));
}

}  // namespace zelkor
