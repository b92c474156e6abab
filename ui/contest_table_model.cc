/*
 * Serves the contest table to a Qt view by reading cells straight from the contest's result and
 * task sets. FRows and FTasks are fixed at each Rebuild, so the view's counts change only through
 * a model reset. TJudgingNotifier's batch signals switch the model into a frozen mode:
 * BatchStarting copies every row's texts into FFrozenRows, and CellAt and EnabledAt then answer
 * from those copies. RefreshContestant replaces one copy at a time, and BatchEnded drops the
 * copies and resets the model. The toggles do nothing while frozen.
 */
#include "ui/contest_table_model.h"

#include <QPainter>
#include <QPainterPath>

#include "common/contest_info.h"
#include "common/env_config.h"
#include "ui/judging_notifier.h"

namespace zelkor {
namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

// The selection mark: an empty box, or a filled box with a tick.
QPixmap MarkPixmap(bool on) {
  // With n = 24, the box is inset by 4.5 pixels on each side and is 15 x 15; the tick coordinates
  // below fit this size.
  const int n = TContestTableModel::kMarkSize;
  QPixmap pixmap(n, n);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box(4.5, 4.5, n - 9, n - 9);
  painter.setPen(QPen(on ? QColor(0x2e, 0x7d, 0x32) : QColor(0x80, 0x80, 0x80), 1.5));
  painter.setBrush(on ? QColor(0x43, 0xa0, 0x47) : QColor(0xff, 0xff, 0xff, 0x40));
  painter.drawRoundedRect(box, 3, 3);
  if (on) {
    QPainterPath tick;
    tick.moveTo(7.5, 12.5);
    tick.lineTo(10.5, 15.5);
    tick.lineTo(16.5, 8.5);
    painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  }
  return pixmap;
}

}  // namespace

TContestTableModel::TContestTableModel(TContestInfo& contest, const TEnvConfig& env, QObject* parent)
    : QAbstractTableModel(parent),
      FContest(contest),
      FEnv(env),
      FMarkOff(MarkPixmap(false)),
      FMarkOn(MarkPixmap(true)) {
  // Listens to every batch; both slots compare the contest pointer, so batches on other contests
  // are ignored.
  TJudgingNotifier& notifier = TJudgingNotifier::Instance();
  connect(&notifier, &TJudgingNotifier::BatchStarting, this, &TContestTableModel::BatchStarting);
  connect(&notifier, &TJudgingNotifier::BatchEnded, this, &TContestTableModel::BatchEnded);
  // No reset is announced here, because no view is attached yet.
  Rebuild();
}

void TContestTableModel::ContestReloaded() {
  beginResetModel();
  Rebuild();
  endResetModel();
}

void TContestTableModel::Rebuild() {
  // FTasks is refreshed in both modes. While frozen, every row's copy is read anew, so the copies
  // match the set's current count.
  FTasks = FContest.ExamSet().Count();
  if (!FFrozen) {
    FRows = FContest.ResultSet().Count();
    return;
  }
  FFrozenRows.clear();
  for (const TResultC& c : FContest.ResultSet()) FFrozenRows.push_back(ReadRow(c));
  FRows = static_cast<int>(FFrozenRows.size());
}

void TContestTableModel::RefreshContestant(const std::string& cname) {
  const int row = FContest.ResultSet().IndexOf(cname);
  if (row < 0) return;
  // A count different from FRows means the set changed size, so the whole model is reset instead
  // of one row; for example, FRows of 10 and a set of 11 trigger ContestReloaded.
  if (FContest.ResultSet().Count() != FRows) {
    ContestReloaded();
    return;
  }
  if (FFrozen) FFrozenRows[static_cast<size_t>(row)] = ReadRow(*FContest.ResultSet().ObjI(row));
  // The repainted range runs from the name column through every task to the total column FTasks +
  // 1.
  emit dataChanged(index(row, 0), index(row, FTasks + 1));
}

void TContestTableModel::BatchStarting(const TContestInfo* contest) {
  // A second start while already frozen is ignored, so the copies taken at the first start stay.
  if (contest != &FContest || FFrozen) return;
  FFrozen = true;
  FFrozenRows.clear();
  FFrozenRows.reserve(static_cast<size_t>(FRows));
  // Only the FRows rows the view knows are copied. A missing contestant gets an empty list, which
  // CellAt shows as empty cells and EnabledAt as unselected.
  for (int row = 0; row < FRows; ++row) {
    const TResultC* c = FContest.ResultSet().ObjI(row);
    FFrozenRows.push_back(c != nullptr ? ReadRow(*c) : QStringList());
  }
}

void TContestTableModel::BatchEnded(const TContestInfo* contest) {
  if (contest != &FContest || !FFrozen) return;
  FFrozen = false;
  FFrozenRows.clear();
  // The engine may have added contestants; show the contest as it is now.
  ContestReloaded();
}

int TContestTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TContestTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : FTasks + 2;
}

TResultC* TContestTableModel::ContestantAt(int row) const {
  // Rows at or beyond FRows give nullptr even when the set already holds more contestants, so the
  // view's count is respected.
  return row < FRows ? FContest.ResultSet().ObjI(row) : nullptr;
}

TExamInfo* TContestTableModel::TaskAt(int column) const {
  return IsTaskColumn(column) ? FContest.ExamSet().ObjI(column - 1) : nullptr;
}

int TContestTableModel::RowOf(const std::string& cname) const {
  const int row = FContest.ResultSet().IndexOf(cname);
  // A contestant in the set but beyond FRows gives -1, like a name the view has not been told of.
  return row < FRows ? row : -1;
}

QString TContestTableModel::Score(double value) const {
  // The parsed format is cached in mutable fields and parsed again only when the environment's
  // text differs from the cached text. When the text changes to empty, kDefaultNumberFormat is
  // parsed instead.
  if (FFormatText != FEnv.NumberFormat) {
    FFormatText = FEnv.NumberFormat;
    FFormat = TNumberFormat(FFormatText.empty() ? std::string(kDefaultNumberFormat) : FFormatText);
  }
  return Text(FFormat.Format(value));
}

QString TContestTableModel::CellText(const TResultC& c, const TExamInfo& task) const {
  const TResultE* e = c.Obj(task.Name());
  // No result entry and a not-yet-judged entry both show empty; only a judged entry carries a
  // number.
  if (e == nullptr) return {};
  switch (e->state) {
    case jsNotyetJudged:
      return {};
    case jsJudged:
      return QStringLiteral("✓ ") + Score(e->Evaluation);
    case jsCompileError:
      return QStringLiteral("ℱ");
    case jsNoSource:
      return QStringLiteral("∄");
    case jsFailure:
      return QStringLiteral("⚠");
    default:
      return QStringLiteral("?");
  }
}

QStringList TContestTableModel::ReadRow(const TResultC& c) const {
  QStringList texts;
  // One text each for the name, the tasks, the total and the selection flag: with 4 tasks a row
  // has 7 texts. The flag comes last, so EnabledAt can read it from a frozen row.
  texts.reserve(FTasks + 3);
  texts << Text(c.Name());
  for (int k = 0; k < FTasks; ++k) {
    const TExamInfo* task = FContest.ExamSet().ObjI(k);
    texts << (task != nullptr ? CellText(c, *task) : QString());
  }
  texts << Score(c.Evaluation) << (c.Enabled ? QStringLiteral("1") : QStringLiteral("0"));
  return texts;
}

QString TContestTableModel::CellAt(int row, int column) const {
  if (FFrozen) {
    const QStringList& texts = FFrozenRows[static_cast<size_t>(row)];
    // A frozen row holds one more text than there are columns, so column indexes 0 .. FTasks + 1
    // never reach the flag. The size test covers the empty lists made for missing contestants.
    return column < texts.size() ? texts[column] : QString();
  }
  const TResultC* c = ContestantAt(row);
  if (c == nullptr) return {};
  if (column == 0) return Text(c->Name());
  if (column == FTasks + 1) return Score(c->Evaluation);
  const TExamInfo* task = TaskAt(column);
  return task != nullptr ? CellText(*c, *task) : QString();
}

bool TContestTableModel::EnabledAt(int row) const {
  if (FFrozen) {
    const QStringList& texts = FFrozenRows[static_cast<size_t>(row)];
    return !texts.isEmpty() && texts.back() == QLatin1String("1");
  }
  const TResultC* c = ContestantAt(row);
  return c != nullptr && c->Enabled;
}

QVariant TContestTableModel::data(const QModelIndex& index, int role) const {
  // Cells outside the counts fixed at the last rebuild are rejected before anything is read.
  if (!index.isValid() || index.row() >= FRows || index.column() > FTasks + 1) return {};
  switch (role) {
    case Qt::DisplayRole:
      return CellAt(index.row(), index.column());
    case Qt::DecorationRole:
      // The mark appears only in the name column; the view's delegate finds the mark's rectangle
      // from this decoration.
      if (index.column() == 0) return EnabledAt(index.row()) ? FMarkOn : FMarkOff;
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == 0) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TContestTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers fall back to the base class, although the view hides them.
  if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
  if (role != Qt::DisplayRole || section < 0 || section > FTasks + 1) return {};
  if (section == 0) return QString::fromUtf8(kNameColumnCaption);
  if (section == FTasks + 1) return QString::fromUtf8(kTotalColumnCaption);
  const TExamInfo* task = TaskAt(section);
  return task != nullptr ? Text(task->ColumnHeader()) : QString();
}

Qt::ItemFlags TContestTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TContestTableModel::ToggleContestant(int row) {
  // Refused while frozen, because frozen rows would not show the flipped flag. Only the decoration
  // role of the name cell is announced.
  TResultC* c = FFrozen ? nullptr : ContestantAt(row);
  if (c == nullptr) return;
  c->Enabled = !c->Enabled;
  emit dataChanged(index(row, 0), index(row, 0), {Qt::DecorationRole});
}

void TContestTableModel::ToggleTask(int column) {
  // Refused while frozen; only this header section is announced as changed.
  TExamInfo* task = FFrozen ? nullptr : TaskAt(column);
  if (task == nullptr) return;
  task->Enabled = !task->Enabled;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

QStringList TContestTableModel::RowTexts(int row) const {
  QStringList texts;
  // Goes through CellAt, so during a batch it returns the frozen texts, without the selection
  // flag.
  for (int column = 0; column < FTasks + 2; ++column) texts << CellAt(row, column);
  return texts;
}

}  // namespace zelkor
