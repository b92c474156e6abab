#pragma once
// The named commands of the main window: caption, shortcut, picture and
// enabled state. One QAction per command, shared by the menu bar, the tool
// panel, the context menu of the table and the keyboard.
#include <array>

#include <QObject>

class QAction;
class QIcon;
class QWidget;

namespace zelkor {

enum TCommandId {
  actNewContest, actOpenContest, actSaveContest, actSaveAsContest, actSettings, actExit,
  actReloadExams, actRefreshExams, actSelectAllExams, actDeselectAllExams, actSelectInverseExams, actExamConfig,
  actReloadContestants, actRefreshContestants, actSelectAll, actDeselectAll, actSelectinverse,
  actJudge, actRejudge, actOnlineJudge, actDetails, actExportToExcel, actCompilerConfig, actSecurity, actDeleteMark,
  actHelp, actAbout, actSnapshot, actSnapshotForm,
  kCommandCount
};

// What the enabled rules look at.
struct TCommandFacts {
  bool HasExamDir = false;
  bool HasContestantDir = false;
  bool HasSubmitDir = false;
};

class TMainCommands : public QObject {
  Q_OBJECT

 public:
  // The actions belong to `owner`, so their shortcuts work in its window.
  explicit TMainCommands(QWidget* owner);

  [[nodiscard]] QAction* Action(TCommandId id) const { return actions_[id]; }
  [[nodiscard]] QAction* operator[](TCommandId id) const { return actions_[id]; }

  // Enables the commands by their rules; true when online judging is
  // enabled (the caller starts or stops the submission watcher with it).
  bool UpdateEnabled(const TCommandFacts& facts);

  // The picture of a command, tinted with its group's colour.
  [[nodiscard]] static QIcon Icon(TCommandId id);

 private:
  std::array<QAction*, kCommandCount> actions_{};
};

}  // namespace zelkor
