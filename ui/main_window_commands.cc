// The commands of the main window that need no dialog of their own.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QTabWidget>
#include <QUrl>

#include "common/env_config.h"
#include "startup/program_objects.h"
#include "ui/contest_commands.h"
#include "ui/contest_table_model.h"
#include "ui/contest_table_view.h"
#include "ui/judge_form.h"
#include "ui/main_window.h"

namespace zelkor {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Q(const char* s) { return QString::fromUtf8(s); }

// AskContestFile selects index 0 by default; index 1 shows every file.
const char* const kContestFilter[] = {"Kỳ thi (*.contest)", "Tất cả (*.*)"};

// A contest file dialog: open an existing file or choose where to save.
QString AskContestFile(QWidget* owner, const char* title, bool save, const std::string& start) {
  // The current contest file name is used as the starting point; an empty one leaves the starting
  // folder to Qt.
  QFileDialog dialog(owner, Q(title), Q(start));
  dialog.setNameFilters({Q(kContestFilter[0]), Q(kContestFilter[1])});
  dialog.selectNameFilter(Q(kContestFilter[0]));
  // In the save dialog, a name typed without a suffix gets ".contest" added.
  dialog.setDefaultSuffix(QStringLiteral("contest"));
  if (save) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  // Cancelling, or selecting nothing, gives an empty string, which every caller takes to mean no
  // choice was made.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

std::string AskFolder(QWidget* owner, const char* title, const std::string& start) {
  // Cancelling gives an empty string, and the callers then load nothing.
  return QFileDialog::getExistingDirectory(owner, Q(title), Q(start)).toStdString();
}

bool IsContestFile(const QString& path) {
  // The suffix is compared in any letter case, so "A.ZIP" counts as a contest file. In
  // PathDropped, any other file goes to the desktop instead.
  const QString suffix = QFileInfo(path).suffix();
  return suffix.compare(QLatin1String("contest"), Qt::CaseInsensitive) == 0 ||
         suffix.compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// This triggers the shared action, so whatever handler ConnectCommands attached runs just as it
// would from the menu.
void TMainForm::Run(TCommandId id) { commands_->Action(id)->trigger(); }

void TMainForm::ConnectCommands() {
  const TMainCommands& c = *commands_;
  // `this` is the context of every connection, so the handlers are disconnected when the window is
  // destroyed.
  auto on = [this, &c](TCommandId id, auto handler) { connect(c[id], &QAction::triggered, this, handler); };
  on(actNewContest, [this] { NewContest(); });
  on(actOpenContest, [this] { OpenContest(); });
  on(actSaveContest, [this] { SaveContest(); });
  on(actSaveAsContest, [this] { SaveAsContest(); });
  on(actExit, [this] { close(); });
  on(actReloadExams, [this] { ReloadExams(); });
  on(actRefreshExams, [this] { RefreshExams(); });
  on(actSelectAllExams, [this] { SelectExamsBy(smAll); });
  on(actDeselectAllExams, [this] { SelectExamsBy(smNone); });
  on(actSelectInverseExams, [this] { SelectExamsBy(smInverse); });
  on(actReloadContestants, [this] { ReloadContestants(); });
  on(actRefreshContestants, [this] { RefreshContestants(); });
  on(actSelectAll, [this] { SelectContestantsBy(smAll); });
  on(actDeselectAll, [this] { SelectContestantsBy(smNone); });
  on(actSelectinverse, [this] { SelectContestantsBy(smInverse); });
  on(actJudge, [this] { Judge(); });
  on(actRejudge, [this] { Rejudge(); });
  on(actDeleteMark, [this] { DeleteMark(); });
  on(actHelp, [this] { ShowHelp(""); });
  on(actSnapshot, [this] { Snapshot(this); });
  // activeWindow can be null, for example when the application is not in front; Snapshot returns
  // in that case.
  on(actSnapshotForm, [this] { Snapshot(QApplication::activeWindow()); });
}

void TMainForm::NewContest() {
  if (!SaveBeforeReplace()) return;
  objects_.Contest().Reset();
  UpdateAllGUI();
  AlignColumns();
  SetContestCaption();
}

void TMainForm::OpenContest() {
  // The dialog starts at the current file. An empty choice keeps the open contest, with no save
  // question.
  const QString file = AskContestFile(this, "Mở kỳ thi", false, objects_.Contest().FileName());
  if (file.isEmpty()) return;
  OpenContestFile(file.toStdString());
  AlignColumns();
}

void TMainForm::SaveContest() {
  TContestInfo& contest = objects_.Contest();
  // A contest with no file name yet goes through Save As, which picks a name and then calls back
  // into this function.
  if (contest.FileName().empty()) {
    SaveAsContest();
  } else {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool saved = contest.FileSave(contest.FileName());
    QApplication::restoreOverrideCursor();
    // user_abort_ is how SaveBeforeReplace, SaveBeforeClose and SaveAsContest learn whether the
    // write failed.
    user_abort_ = !saved;
    if (!saved)
      QMessageBox::warning(this, Q(kAppTitle), Q(contest.LastError()));
  }
  // After Save As, user_abort_ holds its outcome, so the changed flag is cleared only when a file
  // was actually written.
  if (!user_abort_) contest_changed_ = false;
}

void TMainForm::SaveAsContest() {
  TContestInfo& contest = objects_.Contest();
  const QString file = AskContestFile(this, "Ghi kỳ thi", true, contest.FileName());
  if (file.isEmpty()) {
    user_abort_ = true;
    return;
  }
  const std::string former = contest.FileName();
  // The name is set before saving because SaveContest writes to FileName(). If the save fails, the
  // former name is put back, so the caption and the next save keep using it.
  contest.SetFileName(file.toStdString());
  user_abort_ = false;
  SaveContest();
  if (user_abort_)
    contest.SetFileName(former);
  else
    SetContestCaption();
}

void TMainForm::ReloadExams() {
  const std::string dir = AskFolder(this, "Chọn thư mục chứa bài thi", objects_.Environment().LastExamDir);
  // Cancelling the folder dialog loads nothing, but the columns are still realigned.
  if (!dir.empty()) LoadExamDir(dir);
  AlignColumns();
}

void TMainForm::RefreshExams() {
  TContestInfo& contest = objects_.Contest();
  try {
    // If refreshing throws, the task set is emptied and any error from that is ignored. Either
    // way, the results are then synced with whatever tasks remain.
    contest.ExamSet().Refresh();
  } catch (const std::exception&) {
    try {
      contest.ExamSet().SetDir("");
    } catch (const std::exception&) {
    }
  }
  contest.ResultSet().SyncE(contest.ExamSet());
  AlignColumns();
  contest_changed_ = true;
}

void TMainForm::ReloadContestants() {
  const std::string dir =
      AskFolder(this, "Chọn thư mục chứa bài làm", objects_.Environment().LastContestantDir);
  if (!dir.empty()) LoadContestantDir(dir);
}

void TMainForm::RefreshContestants() {
  TResultSet& results = objects_.Contest().ResultSet();
  try {
    // If refreshing throws, the contestants folder is cleared. The contest counts as changed in
    // both cases.
    results.Refresh();
  } catch (const std::exception&) {
    results.SetDir("");
  }
  contest_changed_ = true;
}

void TMainForm::SelectExamsBy(int mode) {
  // The int is cast back to TSelectMode. ConnectCommands passes only smAll, smNone and smInverse.
  SelectExams(objects_.Contest(), static_cast<TSelectMode>(mode));
  table_model_->ContestReloaded();
}

void TMainForm::SelectContestantsBy(int mode) {
  SelectContestants(objects_.Contest(), static_cast<TSelectMode>(mode));
  table_model_->ContestReloaded();
}

void TMainForm::Judge() {
  // The score tab is brought to the front first. Rejudge does not switch tabs, since it is run
  // from the table's context menu.
  work_space_->setCurrentWidget(tab_summary_);
  RunJudging(JudgePairs(objects_.Contest()));
}

void TMainForm::Rejudge() {
  // The pairs to judge again come from the contestant and the task that are active in the table.
  RunJudging(RejudgePairs(objects_.Contest(), main_list_->ActiveC(), main_list_->ActiveE()));
}

void TMainForm::RunJudging(const std::vector<TJudgePair>& pairs) {
  const bool scrolling = main_list_->AutoScroll();
  // The guard below restores the earlier auto-scroll setting when this function leaves, whether
  // ShowJudgeForm returns normally or throws.
  main_list_->SetAutoScroll(false);
  // Restores scrolling and marks the contest changed, also after an error.
  struct TAfterJudging {
    TMainForm& form;
    bool scrolling;
    ~TAfterJudging() {
      form.main_list_->SetAutoScroll(scrolling);
      form.contest_changed_ = true;
    }
  } after{*this, scrolling};
  // ShowJudgeForm calls this back with a contestant's name each time one of that contestant's
  // pairs ends, and only that row is refreshed.
  ShowJudgeForm(this, objects_, pairs, [this](const std::string& cname) { table_model_->RefreshContestant(cname); });
}

void TMainForm::DeleteMark() {
  contest_changed_ = true;
  const std::string cname = main_list_->ActiveC();
  DeleteMarks(objects_.Contest(), cname, main_list_->ActiveE());
  // With no active contestant, the whole table is rebuilt. Otherwise only that contestant's row is
  // refreshed and brought into view.
  if (cname.empty()) {
    table_model_->ContestReloaded();
  } else {
    table_model_->RefreshContestant(cname);
    main_list_->ShowContestant(cname);
  }
}

void TMainForm::PathDropped(const QString& path, bool on_name_column) {
  const QFileInfo info(path);
  // For example, a folder dropped on the name column becomes the contestants folder, and anywhere
  // else the task folder. "a.zip" opens as a contest, while "a.txt" is opened by the desktop's
  // default program.
  if (info.isDir()) {
    if (on_name_column)
      LoadContestantDir(path.toStdString());
    else
      LoadExamDir(path.toStdString());
  } else if (IsContestFile(path)) {
    OpenContestFile(info.absoluteFilePath().toStdString());
  } else {
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
  }
}

// The window's outer rectangle, as the screen shows it, to the clipboard.
void TMainForm::Snapshot(QWidget* window) {
  // This only happens with actSnapshotForm when there is no active window.
  if (window == nullptr) return;
  QScreen* screen = window->screen();
  const QRect frame = window->frameGeometry();
  // Window id 0 grabs straight from the screen, so what the screen shows inside the frame
  // rectangle is copied, including any window that overlaps it.
  const QPixmap image = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  QApplication::clipboard()->setImage(image.toImage());
}

}  // namespace zelkor
