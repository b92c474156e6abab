#pragma once
// The contest table's model: one row per contestant (name order), one
// column per task, with the contestant's name first and the total last.
//
//   column 0       "Thí sinh"    the contestant's name, and a 24 x 24 mark
//                                showing whether it is selected for judging
//   column 1 .. n  "✓ TASK" for a task taking part in judging, "◯ TASK"
//                  otherwise;    the contestant's result on that task:
//                                empty (not judged, or no result),
//                                "✓ 7.50" (judged, the number format),
//                                "ℱ" compile error, "∄" no source,
//                                "⚠" failure, "?" unknown
//   column n + 1   "Tổng điểm"   the total in the number format
//
// The model holds no copy of the contest: every cell is read from the
// result set and the task set when the view asks for it. The row and
// column counts are the ones announced to the view at the last rebuild
// (ContestReloaded), so the view never sees a count change it was not told
// of.
//
// While a judging batch runs, the judge engine writes the contest on its own
// thread. From the moment the batch is announced (TJudgingNotifier) until it
// has ended, the model shows the texts as they were at the start and takes
// each contestant's new texts in RefreshContestant, which the judging window
// calls while the engine waits at the end of that contestant's pair. So the
// window's thread never reads what the engine is writing. During a batch,
// call RefreshContestant and ContestReloaded only from that hand-over (the
// onPairEnd of ShowJudgeForm).
#include <QAbstractTableModel>
#include <QPixmap>
#include <QStringList>
#include <string>
#include <vector>

#include "common/number_format.h"

namespace zelkor {

class TContestInfo;
class TEnvConfig;
class TExamInfo;
class TResultC;

// Captions of the first and last columns.
inline constexpr const char* kNameColumnCaption = "Thí sinh";
inline constexpr const char* kTotalColumnCaption = "Tổng điểm";

class TContestTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Size of the selection mark in the name column.
  static constexpr int kMarkSize = 24;

  TContestTableModel(TContestInfo& contest, const TEnvConfig& env, QObject* parent = nullptr);

  // Rebuilds rows and columns after a load, or after the task set or the
  // contestant set changed.
  void ContestReloaded();
  // Repaints the row of that contestant; a contestant the table does not
  // show yet (the set grew) rebuilds the rows. Unknown names do nothing.
  void RefreshContestant(const std::string& cname);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The contestant of a row and the task of a column (1 .. n); nullptr
  // outside them. Not while a batch runs.
  [[nodiscard]] TResultC* ContestantAt(int row) const;
  [[nodiscard]] TExamInfo* TaskAt(int column) const;
  // The row of a contestant, or -1 when the table does not show it.
  [[nodiscard]] int RowOf(const std::string& cname) const;
  // The column of the task at position `index` of the task set.
  [[nodiscard]] static int GetExamCol(int index) { return index + 1; }
  [[nodiscard]] bool IsTaskColumn(int column) const { return column >= 1 && column <= FTasks; }

  // Flip the contestant's / the task's selection for judging and repaint
  // what shows it. They do not mark the contest as changed.
  void ToggleContestant(int row);
  void ToggleTask(int column);

  // The text of every cell of a row, as shown (for tests and the bench).
  [[nodiscard]] QStringList RowTexts(int row) const;

 private:
  // Texts of a contestant's row read from the contest: name, n results,
  // total, and the selection as "1" or "0" at the end.
  [[nodiscard]] QStringList ReadRow(const TResultC& c) const;
  [[nodiscard]] QString CellText(const TResultC& c, const TExamInfo& task) const;
  [[nodiscard]] QString Score(double value) const;
  [[nodiscard]] QString CellAt(int row, int column) const;
  [[nodiscard]] bool EnabledAt(int row) const;
  void Rebuild();
  void BatchStarting(const TContestInfo* contest);
  void BatchEnded(const TContestInfo* contest);

  TContestInfo& FContest;
  const TEnvConfig& FEnv;
  int FRows = 0;
  int FTasks = 0;
  // The number format, parsed again when the environment's text changes.
  mutable std::string FFormatText;
  mutable TNumberFormat FFormat;
  QPixmap FMarkOff;
  QPixmap FMarkOn;
  // While a batch runs: the rows as last read (see the top of the file).
  bool FFrozen = false;
  std::vector<QStringList> FFrozenRows;
};

}  // namespace zelkor
