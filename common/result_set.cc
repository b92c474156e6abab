// The contestant list: discovery from the contestants folder, refresh, and
// keeping the results in step with the tasks.
#include "common/result_set.h"

#include <filesystem>

#include "common/exam_set.h"
#include "common/sorting.h"
#include "platform/file_utils.h"

namespace zelkor {

namespace {

// Names of the immediate sub-folders; files are ignored.
std::vector<std::string> SubFolderNames(const std::string& Dir) {
  std::vector<std::string> names;
  for (TFindData& found : FindFiles(Dir, ffFolders, "*")) names.push_back(std::move(found.Name));
  return names;
}

}  // namespace

void TResultSet::AddContestant(const std::string& Name) { Include(CreateObj(Name, true)); }

void TResultSet::SetDir(const std::string& Value) {
  std::error_code ec;
  if (!Value.empty() && std::filesystem::is_directory(Value, ec))
    FDir = JoinPath(AbsolutePath(Value), "");
  else
    FDir.clear();
  if (OnBeforeLoad) OnBeforeLoad(*this);
  Clear();
  if (!FDir.empty())
    for (const std::string& name : SubFolderNames(FDir)) AddContestant(name);
  if (OnLoaded) OnLoaded(*this);
}

void TResultSet::Refresh() {
  if (OnBeforeLoad) OnBeforeLoad(*this);
  if (FDir.empty()) {
    Clear();
  } else {
    std::vector<std::string> names = SubFolderNames(FDir);
    TSortEngine<std::string>::Sort(std::span<std::string>(names), 0, static_cast<int>(names.size()),
                                   [](const std::string& a, const std::string& b) {
                                     return CompareNames(a, b) < 0;
                                   });
    DoFilter(names);
    for (const std::string& name : names)
      if (Obj(name) == nullptr) AddContestant(name);
  }
  if (OnLoaded) OnLoaded(*this);
}

void TResultSet::RemoveResult(TResultC& Contestant, const std::string& EName) {
  const TResultE* result = Contestant.Obj(EName);
  if (result == nullptr) return;
  if (result->state == jsJudged) Contestant.Evaluation -= result->Evaluation;
  Contestant.Exclude(EName);
}

void TResultSet::CleanScore(const std::string& EName) {
  for (TResultC& contestant : *this) RemoveResult(contestant, EName);
}

void TResultSet::SyncE(const TExamSet& ESet) {
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(ESet.Count()));
  for (const TExamInfo& exam : ESet) names.push_back(exam.Name());
  SyncEA(names);
}

void TResultSet::SyncEA(const std::vector<std::string>& elist) {
  for (TResultC& contestant : *this) {
    // Results on tasks that are gone, and results never finished. A judged
    // result that goes takes its marks off the total with it, so that the
    // table never shows a total made of tasks that no longer exist.
    std::vector<std::string> doomed;
    std::size_t cursor = 0;
    for (const TResultE& result : contestant) {
      while (cursor < elist.size() && CompareNames(elist[cursor], result.Name()) < 0) ++cursor;
      const bool listed = cursor < elist.size() && CompareNames(elist[cursor], result.Name()) == 0;
      if (!listed || result.state == jsNotyetJudged) doomed.push_back(result.Name());
    }
    for (const std::string& name : doomed) RemoveResult(contestant, name);
  }
}

}  // namespace zelkor
