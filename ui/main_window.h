#pragma once
// The main window: the contest that is open, the tool panel, the score and
// help tabs, the menus and the commands, the command line and its
// hand-over from a second start, and closing with unsaved changes.
//
// It keeps only window state (whether the contest changed, the contestant
// and task last clicked, whether rebuilding is held back); the contest
// itself belongs to the program's objects.
#include <string>
#include <vector>

#include <QMainWindow>

#include "judge/judge_engine.h"
#include "ui/main_commands.h"

class QLabel;
class QMenu;
class QSessionManager;
class QTabWidget;
class QTextBrowser;

namespace zelkor {

class TContestTableModel;
class TContestTableView;
class TProgramObjects;
class TToolPanel;

inline constexpr const char* kAppTitle = "Zelkor - Chương trình chấm bài tự động";
inline constexpr const char* kStatusLegend =
    "Zelkor: ✓: Đã chấm; ∄: Không nộp bài; ℱ: Dịch bị lỗi; ⚠: Lỗi nghiêm trọng.";

// The title for a contest file; no file: the plain title.
[[nodiscard]] QString ContestCaption(const std::string& file_name);

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  // The design's client size, also the smallest the window gets.
  static constexpr int kDesignWidth = 640;
  static constexpr int kDesignHeight = 340;

  // `params`: the program's parameters, acted on by ProcessCommandLine.
  TMainForm(TProgramObjects& objects, std::vector<std::string> params, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Replaces the open contest by a contest file (asking first whether to
  // save a changed one); the table is rebuilt once.
  void OpenContestFile(const std::string& file_name);
  // Sets the task folder (results are emptied) or the contestants folder.
  void LoadExamDir(const std::string& dir);
  void LoadContestantDir(const std::string& dir);
  // Acts on "/CLEAN" and "/LOAD file" (any letter case) of the parameters;
  // nothing while a dialog is open.
  void ProcessCommandLine();
  // A later start has handed its parameters over in `file`.
  void ReceiveInstanceParams(const std::string& file);
  // The help tab at an anchor of the help page (empty: its start).
  void ShowHelp(const std::string& anchor);
  // The context menu of the table at a screen point.
  void ShowPopup(const QPoint& global_pos);
  // A folder or file dropped on the table.
  void PathDropped(const QString& path, bool on_name_column);
  // Runs a command as its menu item would.
  void Run(TCommandId id);

  // Rebuilds everything shown from the contest, unless held back while a
  // contest file loads.
  void UpdateAllGUI();
  void AlignColumns();
  void AlignToolBtns();

  [[nodiscard]] bool ContestChanged() const { return contest_changed_; }
  [[nodiscard]] bool GUILocked() const { return gui_locked_; }
  [[nodiscard]] const std::vector<std::string>& Params() const { return params_; }
  [[nodiscard]] TToolPanel* ControlPanel() const { return control_panel_; }
  [[nodiscard]] const TMainCommands& Commands() const { return *commands_; }
  [[nodiscard]] QTextBrowser* HelpView() const { return help_view_; }
  [[nodiscard]] QTabWidget* WorkSpace() const { return work_space_; }
  [[nodiscard]] TContestTableView* MainList() const { return main_list_; }
  [[nodiscard]] TContestTableModel* TableModel() const { return table_model_; }

 signals:
  // The shown contest was rebuilt (once per UpdateAllGUI that ran).
  void ContestViewRebuilt();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void InitializeForm();
  void BuildTabs();
  void BuildToolPanel();
  void BuildMenus();
  void ConnectCommands();
  void SetContestCaption();
  void ContestLoaded();
  void UpdateMenuItems();
  void UpdateCommands();
  void UnsubscribeContest();
  // Asks whether to save a changed contest before it is replaced; false
  // when the save was wanted but did not happen.
  [[nodiscard]] bool SaveBeforeReplace();
  // The close question; true when the window may close.
  [[nodiscard]] bool SaveBeforeClose();
  void CommitData(QSessionManager& manager);

  // Commands (main_window_commands.cc).
  void NewContest();
  void OpenContest();
  void SaveContest();
  void SaveAsContest();
  void ReloadExams();
  void RefreshExams();
  void ReloadContestants();
  void RefreshContestants();
  void SelectExamsBy(int mode);
  void SelectContestantsBy(int mode);
  void Judge();
  void Rejudge();
  // Judges the pairs in the judging window, refreshing each contestant's
  // row as its pair ends; automatic scrolling pauses meanwhile.
  void RunJudging(const std::vector<TJudgePair>& pairs);
  void DeleteMark();
  void Snapshot(QWidget* window);

  TProgramObjects& objects_;
  std::vector<std::string> params_;
  TMainCommands* commands_ = nullptr;
  TToolPanel* control_panel_ = nullptr;
  QTabWidget* work_space_ = nullptr;
  QWidget* tab_summary_ = nullptr;
  TContestTableView* main_list_ = nullptr;
  TContestTableModel* table_model_ = nullptr;
  QTextBrowser* help_view_ = nullptr;
  QLabel* status_text_ = nullptr;
  QMenu* pop_main_list_ = nullptr;
  QMenu* mi_exam_config_ = nullptr;
  QAction* pop_exam_config_ = nullptr;

  bool contest_changed_ = false;
  bool user_abort_ = false;
  bool gui_locked_ = false;
};

}  // namespace zelkor
