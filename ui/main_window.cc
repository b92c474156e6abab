/*
 * Builds and runs the main window. The constructor lays out the tabs, wraps them with the tool
 * panel, adds the menus, ties each command action to its handler and then starts a new contest.
 * Reloads of the task set or the contestant set reach the window through their OnLoaded callbacks,
 * which refresh the command states and rebuild the table. The destructor and closeEvent clear
 * those callbacks. gui_locked_ holds rebuilding back while OpenContestFile loads, so only one
 * rebuild follows the load. contest_changed_ decides whether a save question is asked before the
 * contest is replaced, before the window closes or before the desktop logs out.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QSessionManager>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "common/env_config.h"
#include "common/name_compare.h"
#include "startup/program_objects.h"
#include "judge/compiler_config.h"
#include "platform/file_utils.h"
#include "ui/contest_commands.h"
#include "ui/contest_table_model.h"
#include "ui/contest_table_view.h"
#include "ui/instance_params.h"
#include "ui/tool_panel.h"
#include "ui/visual_styles.h"

namespace zelkor {
namespace {

// Both overloads read the bytes as UTF-8, so literals and contest names with non-ASCII letters
// show as written.
QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// Tool slots in order: the command and its priority, or a gap.
struct TToolSlot {
  // For a gap, BuildTabPanel reads only this flag; the command and priority of a gap slot are
  // never used, so actHelp there is only filler.
  bool gap;
  TCommandId command;
  int priority;
};
// BuildToolPanel reads these slots in order, so their position here is their order on the panel.
// Each priority is passed to TToolPanel::AddButton unchanged.
constexpr TToolSlot kToolSlots[] = {
    {false, actReloadExams, 1},      {false, actReloadContestants, 2}, {false, actRefreshExams, 13},
    {false, actRefreshContestants, 5}, {true, actHelp, 0},               {false, actNewContest, 6},
    {false, actOpenContest, 7},      {false, actSaveContest, 8},       {true, actHelp, 0},
    {false, actJudge, 3},            {false, actOnlineJudge, 12},      {false, actExportToExcel, 4},
    {true, actHelp, 0},              {true, actHelp, 0},               {false, actCompilerConfig, 9},
    {false, actSecurity, 11},        {false, actSettings, 10},         {true, actHelp, 0},
    {false, actHelp, 0},
};
// There are 19 slots: 14 buttons and 5 gaps. Adding or removing a slot means changing this count
// as well.
static_assert(std::size(kToolSlots) == 19);

// Two names are equal when CompareNames returns 0. ProcessCommandLine uses this to match its
// switches.
bool SameName(const std::string& a, const char* b) { return CompareNames(a, b) == 0; }

}  // namespace

// An empty name gives kAppTitle alone. "a.contest" gives kAppTitle, then " ✓", then "a.contest",
// with no space after the mark.
QString ContestCaption(const std::string& file_name) {
  if (file_name.empty()) return Q(kAppTitle);
  return Q(kAppTitle) + QStringLiteral(" ✓") + Q(file_name);
}

TMainForm::TMainForm(TProgramObjects& objects, std::vector<std::string> params, QWidget* parent)
    : QMainWindow(parent), objects_(objects), params_(std::move(params)) {
  gui_locked_ = false;
  // InitializeForm reads both the contest and the environment, so objects_ must already hold them.
  InitializeForm();
}

// The contest is not owned by this window, so its OnLoaded callbacks are cleared here; otherwise
// they would still point at a destroyed form.
TMainForm::~TMainForm() { UnsubscribeContest(); }

void TMainForm::InitializeForm() {
  // The commands must exist before anything else, because the tool panel, the menus and the
  // connections all look up their actions in commands_.
  commands_ = new TMainCommands(this);
  // BuildTabs must run before BuildToolPanel, which takes the tab widget back out of the central
  // slot and places it under the panel.
  BuildTabs();
  BuildToolPanel();
  BuildMenus();
  ConnectCommands();

  status_text_ = new QLabel(Q(kStatusLegend), this);
  statusBar()->addWidget(status_text_, 1);
  statusBar()->setFixedHeight(24);
  statusBar()->setSizeGripEnabled(true);
  // An empty name gives the plain title, which stays until a contest file is opened or saved.
  setWindowTitle(ContestCaption(""));
  contest_changed_ = false;

  // Any reload of either set refreshes the command states and the whole view through
  // ContestLoaded. UnsubscribeContest undoes this.
  objects_.Contest().ExamSet().OnLoaded = [this](TExamSet&) { ContestLoaded(); };
  objects_.Contest().ResultSet().OnLoaded = [this](TResultSet&) { ContestLoaded(); };
  help_view_->setSource(QUrl(Q(HelpFileURL())));

  TEnvConfig& env = objects_.Environment();
  // A saved style name that is empty or unknown falls back to kDefaultStyleName, and the corrected
  // name is written back to the environment.
  const std::string style = FindStyleName(env.StyleName);
  env.StyleName = style.empty() ? kDefaultStyleName : style;
  ApplyVisualStyle(env.StyleName);

  // The menu bar's height is added to the design height, e.g. 340 + 24 = 364 for a 24-pixel bar.
  // The resulting size is also the minimum.
  resize(kDesignWidth, kDesignHeight + menuBar()->sizeHint().height());
  setMinimumSize(size());
  // contest_changed_ was set to false just above, so SaveBeforeReplace asks nothing here and
  // NewContest only resets the contest.
  NewContest();
  control_panel_->setVisible(env.ToolBarVisible);
  AlignToolBtns();
  // This runs after NewContest, so the command states match the empty contest.
  UpdateCommands();
#if QT_CONFIG(sessionmanager)
  // A logout request from the session manager goes through CommitData, which asks the same save
  // question as closing the window.
  connect(qApp, &QGuiApplication::commitDataRequest, this, &TMainForm::CommitData);
#endif
}

void TMainForm::BuildTabs() {
  work_space_ = new QTabWidget(this);
  work_space_->setObjectName(QStringLiteral("WorkSpace"));
  tab_summary_ = new QWidget(work_space_);
  tab_summary_->setObjectName(QStringLiteral("tabSummary"));
  table_model_ = new TContestTableModel(objects_.Contest(), objects_.Environment(), this);
  main_list_ = new TContestTableView(tab_summary_);
  main_list_->setObjectName(QStringLiteral("MainList"));
  main_list_->setModel(table_model_);
  auto* summary_layout = new QVBoxLayout(tab_summary_);
  summary_layout->setContentsMargins(0, 0, 0, 0);
  summary_layout->addWidget(main_list_);
  connect(main_list_, &TContestTableView::ContextMenuAt, this, &TMainForm::ShowPopup);
  connect(main_list_, &TContestTableView::PathDropped, this, &TMainForm::PathDropped);
  // A details request from the table goes through Run, so it does exactly what the context menu's
  // details item does.
  connect(main_list_, &TContestTableView::DetailsRequested, this, [this] { Run(actDetails); });
  help_view_ = new QTextBrowser(work_space_);
  help_view_->setObjectName(QStringLiteral("WebBrowser1"));
  help_view_->setOpenExternalLinks(true);
  work_space_->addTab(tab_summary_, Q("Bảng điểm"));
  work_space_->addTab(help_view_, Q("Hướng dẫn"));
  setCentralWidget(work_space_);
}

void TMainForm::BuildToolPanel() {
  control_panel_ = new TToolPanel(this);
  for (const TToolSlot& slot : kToolSlots) {
    if (slot.gap)
      control_panel_->AddGap();
    else
      control_panel_->AddButton(commands_->Action(slot.command), slot.priority);
  }
  // The panel sits between the menu bar and the tabs, across the window.
  QWidget* tabs = takeCentralWidget();
  auto* body = new QWidget(this);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(control_panel_);
  // A stretch of 1 gives the tabs all the height the panel does not use.
  layout->addWidget(tabs, 1);
  setCentralWidget(body);
}

void TMainForm::BuildMenus() {
  const TMainCommands& c = *commands_;
  QMenu* contest = menuBar()->addMenu(Q("Kỳ thi"));
  contest->addActions({c[actNewContest], c[actOpenContest], c[actSaveContest], c[actSaveAsContest]});
  contest->addSeparator();
  contest->addAction(c[actSettings]);
  contest->addSeparator();
  contest->addAction(c[actExit]);

  QMenu* exams = menuBar()->addMenu(Q("Bài thi"));
  exams->addActions({c[actReloadExams], c[actRefreshExams]});
  exams->addSeparator();
  exams->addActions({c[actSelectAllExams], c[actDeselectAllExams], c[actSelectInverseExams]});
  exams->addSeparator();
  // This is a submenu, not an action. UpdateMenuItems fills it with one item per task on each
  // rebuild.
  mi_exam_config_ = exams->addMenu(TMainCommands::Icon(actExamConfig), Q("Cấu hình bài thi"));
  mi_exam_config_->setObjectName(QStringLiteral("miExamConfig"));

  QMenu* contestants = menuBar()->addMenu(Q("Thí sinh"));
  contestants->addActions({c[actReloadContestants], c[actRefreshContestants]});
  contestants->addSeparator();
  contestants->addActions({c[actSelectAll], c[actDeselectAll], c[actSelectinverse]});

  QMenu* judge = menuBar()->addMenu(Q("Chấm bài"));
  judge->addActions({c[actJudge], c[actOnlineJudge], c[actExportToExcel]});
  judge->addSeparator();
  judge->addActions({c[actCompilerConfig], c[actSecurity]});

  QMenu* help = menuBar()->addMenu(Q("Hướng dẫn"));
  help->addAction(c[actHelp]);
  help->addSeparator();
  help->addAction(c[actAbout]);

  // The context menu of the table; ShowPopup decides which of its items are visible.
  pop_main_list_ = new QMenu(this);
  pop_main_list_->setObjectName(QStringLiteral("PopMainList"));
  pop_main_list_->addActions({c[actExamConfig], c[actDeleteMark], c[actRejudge], c[actDetails]});
}

void TMainForm::SetContestCaption() { setWindowTitle(ContestCaption(objects_.Contest().FileName())); }

void TMainForm::AlignToolBtns() { control_panel_->AlignToolBtns(); }

void TMainForm::UpdateCommands() {
  const TContestInfo& contest = objects_.Contest();
  TCommandFacts facts;
  // A folder counts as present when its Dir() is not empty.
  facts.HasExamDir = !contest.ExamSet().Dir().empty();
  facts.HasContestantDir = !contest.ResultSet().Dir().empty();
  facts.HasSubmitDir = !objects_.Environment().SubmitDir.empty();
  commands_->UpdateEnabled(facts);
}

void TMainForm::ContestLoaded() {
  UpdateCommands();
  UpdateAllGUI();
}

void TMainForm::UpdateAllGUI() {
  // While OpenContestFile holds gui_locked_, the OnLoaded callbacks from the loading sets skip the
  // rebuild. OpenContestFile rebuilds once after unlocking.
  if (gui_locked_) return;
  UpdateMenuItems();
  table_model_->ContestReloaded();
  emit ContestViewRebuilt();
}

void TMainForm::AlignColumns() {
  if (gui_locked_) return;
  main_list_->AlignColumns();
}

void TMainForm::UpdateMenuItems() {
  // clear drops the previous items, and their connections with them, before one item per task is
  // added.
  mi_exam_config_->clear();
  const TExamSet& exams = objects_.Contest().ExamSet();
  const QIcon icon = mi_exam_config_->icon();
  for (int i = 0; i < exams.Count(); ++i) {
    const std::string name = exams.ObjI(i)->Name();
    QAction* item = mi_exam_config_->addAction(icon, Q(name));
    // The task name is captured by value, so each item selects its own task even after the set
    // changes.
    connect(item, &QAction::triggered, this, [this, name] {
      main_list_->SetActiveE(name);
      Run(actExamConfig);
    });
  }
  // An empty task set hides the submenu instead of showing it empty.
  mi_exam_config_->menuAction()->setVisible(!mi_exam_config_->isEmpty());
}

void TMainForm::UnsubscribeContest() {
  objects_.Contest().ExamSet().OnLoaded = nullptr;
  objects_.Contest().ResultSet().OnLoaded = nullptr;
}

void TMainForm::OpenContestFile(const std::string& file_name) {
  // If the save was refused or failed, the open contest stays.
  if (!SaveBeforeReplace()) return;
  // The earlier lock state is restored, not just cleared, so a caller that already held the lock
  // still holds it afterwards.
  const bool was_locked = gui_locked_;
  gui_locked_ = true;
  TContestInfo& contest = objects_.Contest();
  bool loaded = false;
  // Any exception from Reset or FileLoad counts as a failed load. The contest is then left reset
  // with no file name, and the caption shows the plain title.
  try {
    contest.Reset();
    loaded = contest.FileLoad(file_name);
  } catch (const std::exception&) {
    loaded = false;
  }
  contest.SetFileName(loaded ? file_name : std::string());
  SetContestCaption();
  gui_locked_ = was_locked;
  UpdateCommands();
  UpdateAllGUI();
  AlignColumns();
  // A freshly loaded file counts as unchanged, and so does the reset contest after a failed load.
  contest_changed_ = false;
}

void TMainForm::LoadExamDir(const std::string& dir) {
  TContestInfo& contest = objects_.Contest();
  // If the folder fails, the task set is emptied, any error from that is ignored, and LastExamDir
  // keeps its earlier value.
  try {
    contest.ExamSet().SetDir(dir);
    objects_.Environment().LastExamDir = dir;
  } catch (const std::exception&) {
    try {
      contest.ExamSet().SetDir("");
    } catch (const std::exception&) {
    }
  }
  // Results are cleared whether the folder loaded or not, since they belonged to the former tasks.
  ClearAllResults(contest);
  AlignColumns();
  contest_changed_ = true;
}

void TMainForm::LoadContestantDir(const std::string& dir) {
  TContestInfo& contest = objects_.Contest();
  try {
    contest.ResultSet().SetDir(dir);
    objects_.Environment().LastContestantDir = dir;
  } catch (const std::exception&) {
    contest.ResultSet().SetDir("");
  }
  // Columns follow the tasks, so they are realigned here only when no task folder is set.
  if (contest.ExamSet().Dir().empty()) AlignColumns();
  contest_changed_ = true;
}

void TMainForm::ProcessCommandLine() {
  // While a modal dialog is open, nothing is done and params_ stays as it is for a later call.
  if (QApplication::activeModalWidget() != nullptr) return;
  bool acted = false;
  for (const std::string& param : params_) {
    // Only the first /CLEAN counts. It rebuilds the compilers and the environment from their
    // defaults, then applies the default style and the tool-panel visibility.
    if (!SameName(param, "/CLEAN")) continue;
    objects_.Compilers().BuildDefault();
    objects_.Environment().BuildDefault();
    ApplyVisualStyle(kDefaultStyleName);
    control_panel_->setVisible(objects_.Environment().ToolBarVisible);
    acted = true;
    break;
  }
  for (size_t i = 0; i < params_.size(); ++i) {
    // Only the first /LOAD counts, and it takes the next parameter as the file. For example,
    // {"/load", "a.contest"} opens a.contest if that is an existing file. A /LOAD in last place,
    // or one that names no file, does nothing.
    if (!SameName(params_[i], "/LOAD")) continue;
    if (i + 1 < params_.size()) {
      const QFileInfo file(Q(params_[i + 1]));
      if (file.isFile()) {
        OpenContestFile(file.absoluteFilePath().toStdString());
        acted = true;
      }
    }
    break;
  }
  // OpenContestFile has already rebuilt the view; this rebuild also covers the case where only
  // /CLEAN was given.
  if (acted) UpdateAllGUI();
}

void TMainForm::ReceiveInstanceParams(const std::string& file) {
  // The window comes forward even when the hand-over file does not exist.
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
  if (!PathExists(file)) return;
  try {
    params_ = ReadInstanceParams(file);
    // If the file cannot be deleted, or reading it throws, params_ ends up empty and
    // ProcessCommandLine acts on nothing. The earlier parameters are replaced in every case.
    if (!DeletePath(file)) params_.clear();
  } catch (const std::exception&) {
    params_.clear();
  }
  ProcessCommandLine();
}

void TMainForm::ShowHelp(const std::string& anchor) {
  work_space_->setCurrentWidget(help_view_);
  std::string address = HelpFileURL();
  // For example, the anchor "judge" gives the help URL followed by "#judge".
  if (!anchor.empty()) address += "#" + anchor;
  help_view_->setSource(QUrl(Q(address)));
}

void TMainForm::ShowPopup(const QPoint& global_pos) {
  // The task-settings item shows only when a task is active and no contestant is, as when a task's
  // column header is clicked.
  commands_->Action(actExamConfig)->setVisible(main_list_->ActiveC().empty() && !main_list_->ActiveE().empty());
  pop_main_list_->popup(global_pos);
}

bool TMainForm::SaveBeforeReplace() {
  if (!contest_changed_) return true;
  const auto answer = QMessageBox::question(this, Q(kAppTitle), Q("Bạn có muốn ghi lại kỳ thi hiện tại không?"),
                                            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  // Choosing No, or closing the box, goes on without saving. user_abort_ is reset first, so a
  // cancelled Save As or a failed write makes this return false.
  if (answer != QMessageBox::Yes) return true;
  user_abort_ = false;
  SaveContest();
  return !user_abort_;
}

bool TMainForm::SaveBeforeClose() {
  if (!contest_changed_) return true;
  const auto answer =
      QMessageBox::question(this, Q(kAppTitle), Q("Bạn có muốn ghi lại kỳ thi này không?"),
                            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
  if (answer == QMessageBox::Cancel) return false;
  if (answer == QMessageBox::No) return true;
  user_abort_ = false;
  SaveContest();
  // Success is read from contest_changed_, which SaveContest clears only when the contest was
  // actually written.
  return !contest_changed_;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (!SaveBeforeClose()) {
    event->ignore();
    return;
  }
  // The callbacks are cleared only after the close is accepted.
  UnsubscribeContest();
  event->accept();
}

// The desktop asks before logging out: the same question decides.
void TMainForm::CommitData(QSessionManager& manager) {
#if QT_CONFIG(sessionmanager)
  // With nothing unsaved, the logout goes ahead without a question. When no interaction is
  // allowed, no dialog can be shown, so the logout is not held up.
  if (!contest_changed_) return;
  if (!manager.allowsInteraction()) return;
  const bool may_end = SaveBeforeClose();
  // Interaction is released once the question has been answered. A refused close, from Cancel or a
  // failed save, then cancels the logout.
  manager.release();
  if (!may_end) manager.cancel();
#else
  (void)manager;
#endif
}

}  // namespace zelkor
