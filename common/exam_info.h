#pragma once
// A contest's tasks (exams) and their tests, as found in the task folder:
// every sub-folder of the task folder is a task, every sub-folder of a task
// folder is one of its tests. A task's optional settings file
// "Settings.cfg" (found in any letter case) holds its settings as a
// compressed XML document with the root "ExamInformation".
//
// Marks and limits are floating-point: marks in points, time limits in
// seconds, memory limits in megabytes (1,048,576 bytes). A test's negative
// value means "the task's value applies" (GetActual...); zero is a real
// value. The task's Mark is the default of each test, not a total.
//
// TExamSet (common/exam_set.h) holds the tasks.
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>

#include <pugixml.hpp>

#include "common/named_obj_set.h"

namespace zelkor {

class TExamInfo;
class TExamSet;

// The settings a task starts with.
inline constexpr double kDefaultExamMark = 1;
inline constexpr double kDefaultExamTimeLimit = 1;        // seconds
inline constexpr double kDefaultExamMemoryLimit = 1024;  // megabytes
inline constexpr const char* kExamSettingsFileName = "Settings.cfg";

// One test of a task.
class TTestInfo : public INamedObj<TTestInfo> {
 public:
  TTestInfo() = default;

  const std::string& Name() const override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  // The owner must be a TExamInfo (any other set leaves the test without a
  // task).
  void SetOwner(TNamedObjSet<TTestInfo>* aOwner) override;
  [[nodiscard]] TExamInfo* Owner() const { return FOwner; }

  // The test's folder: the task's folder and the test's name; empty when
  // the test belongs to no task with a folder.
  [[nodiscard]] std::string Dir() const;

  // The test's own value unless it is negative, else the task's. A test
  // that belongs to no task falls back to the defaults of a new task.
  [[nodiscard]] double GetActualMark() const;
  [[nodiscard]] double GetActualTimeLimit() const;    // seconds
  [[nodiscard]] double GetActualMemoryLimit() const;  // megabytes

  // The "TestCase" element: Name, Mark, TimeLimit, MemoryLimit. Loading
  // ignores an element whose Name is not this test's (by the name
  // comparison).
  void XMLLoad(pugi::xml_node Node);
  void XMLSave(pugi::xml_node Node) const;

  double Mark = -1;
  double TimeLimit = -1;
  double MemoryLimit = -1;

 private:
  std::string FName;
  TExamInfo* FOwner = nullptr;
};

// One task with its tests in name order.
class TExamInfo : public INamedObj<TExamInfo>, public TNamedObjSet<TTestInfo> {
 public:
  // A task with the defaults: enabled, files from Load, the first installed
  // evaluator (common/evaluator_catalog.h), Mark 1, TimeLimit 1 s,
  // MemoryLimit 1024 MB.
  TExamInfo();

  const std::string& Name() const override { return FName; }
  void SetName(const std::string& aName) override { FName = aName; }
  // The owner must be a TExamSet (any other set leaves the task without a
  // task folder).
  void SetOwner(TNamedObjSet<TExamInfo>* aOwner) override;
  [[nodiscard]] TExamSet* Owner() const { return FOwner; }

  // The task's folder: the set's folder and the task's name; empty when the
  // task belongs to no set with a folder.
  [[nodiscard]] std::string Dir() const;

  // Reads the tests (the sub-folders of Dir), sets InputFile/OutputFile to
  // the name followed by ".INP"/".OUT", then applies Settings.cfg when the
  // folder holds one. Errors reading the settings file are raised.
  void Load();

  // "✓ NAME" when enabled, "◯ NAME" otherwise.
  [[nodiscard]] std::string ColumnHeader() const;

  // The settings file; an empty FileName means Settings.cfg in Dir (in the
  // letter case the folder holds it, when it does). Saving replaces the
  // file only once it is complete.
  void FileLoad(const std::string& FileName = "");
  void FileSave(const std::string& FileName = "") const;
  // A compressed document; loading applies its "ExamInformation" element
  // and changes nothing when there is none.
  void StreamLoad(std::istream& Stream);
  void StreamSave(std::ostream& Stream) const;

  // The task's element ("ExamInformation" in Settings.cfg, "Exam" inside
  // "Tasks"): Name, InputFile, UseStdIn, OutputFile, UseStdOut,
  // EvaluatorName, Mark, TimeLimit, MemoryLimit, then one "TestCase" per
  // test. Loading ignores an element whose Name is not this task's, and
  // applies "TestCase" elements only to tests that exist.
  void XMLLoad(pugi::xml_node Node);
  void XMLSave(pugi::xml_node Node) const;

  // The sum of the effective marks of the tests.
  [[nodiscard]] double TotalMark() const;

  bool Enabled = true;  // to be judged; kept in memory only
  bool UseStdIn = false;
  bool UseStdOut = false;
  std::string InputFile;   // "|"-separated names
  std::string OutputFile;  // "|"-separated names
  std::string EvaluatorName;
  double Mark = kDefaultExamMark;
  double TimeLimit = kDefaultExamTimeLimit;
  double MemoryLimit = kDefaultExamMemoryLimit;
  int32_t Tag = 0;  // free for the caller; never stored

 private:
  // Settings.cfg in Dir, in the spelling found there when present.
  std::string SettingsFileName() const;

  std::string FName;
  TExamSet* FOwner = nullptr;
};

}  // namespace zelkor
