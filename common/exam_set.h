#pragma once
// All tasks of a contest, in name order, read from the task folder.
//
// Setting Dir reloads the whole set (every task enabled again); Refresh
// re-reads the folder but keeps, for tasks still there, what the user
// changed in memory: Enabled, Mark, TimeLimit and MemoryLimit. Both are
// bracketed by OnBeforeLoad and OnLoaded, also when the folder is empty or
// not set, and also when reading a settings file fails (the error is then
// raised after OnLoaded).
//
// Stored documents (the "Tasks" element, a task-set file) only change
// settings of tasks that exist: tasks always come from the folder.
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/exam_info.h"
#include "common/named_obj_set.h"

namespace zelkor {

class TExamSet : public TNamedObjSet<TExamInfo> {
 public:
  using TNotifyEvent = std::function<void(TExamSet&)>;

  TExamSet() = default;

  // The task folder, absolute (see AbsolutePath), with a trailing '/', or empty.
  [[nodiscard]] const std::string& Dir() const { return FDir; }
  // Sets the task folder (empty, or not an existing folder: no folder) and
  // reloads every task from it. Errors reading a task's settings file are
  // raised; the tasks loaded until then stay.
  void SetDir(const std::string& aDir);
  // Re-reads the task folder (see above).
  void Refresh();

  // A task-set document: plain XML when the name ends in ".xml", compressed
  // otherwise; streams are always compressed. Loading applies its "Tasks"
  // element and changes nothing when there is none.
  void FileLoad(const std::string& FileName);
  void FileSave(const std::string& FileName) const;
  void StreamLoad(std::istream& Stream);
  void StreamSave(std::ostream& Stream) const;

  // The "Tasks" element: one "Exam" element per task, in name order.
  void XMLLoad(pugi::xml_node Node);
  void XMLSave(pugi::xml_node Node) const;

  TNotifyEvent OnBeforeLoad;
  TNotifyEvent OnLoaded;

 private:
  // Names of the sub-folders of FDir, sorted by the name comparison.
  std::vector<std::string> SortedFolderNames() const;
  std::unique_ptr<TExamInfo> LoadedExam(const std::string& aName);
  // Runs fill between OnBeforeLoad and OnLoaded; OnLoaded also runs when
  // fill raises, and the error is passed on.
  void Reload(const std::function<void()>& fill);

  std::string FDir;
};

}  // namespace zelkor
