#include "ui/judge_details_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QTextEdit>
#include <memory>

#include "common/number_format.h"
#include "ui/judge_details_report.h"

namespace zelkor {

TJudgeDetailsDialog::TJudgeDetailsDialog(TContestInfo& contest, const TEnvConfig& environment,
                                         std::vector<std::string> contestants, std::vector<std::string> tasks,
                                         QWidget* parent)
    : QDialog(parent),
      FContest(contest),
      FNumberFormat(environment.NumberFormat),
      FContestants(std::move(contestants)),
      FTasks(std::move(tasks)),
      FReporter(new QTextEdit(this)),
      FCorrect(new QCheckBox(QStringLiteral("Hiện test đúng"), this)),
      FWrong(new QCheckBox(QStringLiteral("Hiện test sai"), this)),
      FPartial(new QCheckBox(QStringLiteral("Hiện test đúng một phần"), this)),
      FCopy(new QPushButton(QStringLiteral("Copy"), this)),
      FClose(new QPushButton(QStringLiteral("Đóng"), this)) {
  setWindowTitle(QString::fromUtf8(kJudgeDetailsCaption));
  resize(512, 384);
  FReporter->setGeometry(8, 8, 496, 296);
  FReporter->setReadOnly(true);
  FReporter->setLineWrapMode(QTextEdit::NoWrap);
  FReporter->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FReporter->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  FCorrect->setGeometry(16, 312, 160, 24);
  FWrong->setGeometry(180, 312, 160, 24);
  FPartial->setGeometry(344, 312, 160, 24);
  FCopy->setGeometry(4, 348, 104, 32);
  FClose->setGeometry(404, 348, 104, 32);
  FClose->setDefault(true);
  FCopy->setAutoDefault(false);
  connect(FClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCopy, &QPushButton::clicked, this, &TJudgeDetailsDialog::CopyAll);
  // Enter and Escape close the window whichever control has the focus.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  FClose->setFocus();
}

void TJudgeDetailsDialog::Init(TReportOptionSet options) {
  FCorrect->setChecked((options & roCorrect) != 0);
  FWrong->setChecked((options & roWrong) != 0);
  FPartial->setChecked((options & roPartial) != 0);
  for (QCheckBox* box : {FCorrect, FWrong, FPartial}) {
    connect(box, &QCheckBox::toggled, this, &TJudgeDetailsDialog::BuildText);
  }
  BuildText();
}

TReportOptionSet TJudgeDetailsDialog::ReportOptions() const {
  return (FCorrect->isChecked() ? roCorrect : 0u) | (FWrong->isChecked() ? roWrong : 0u) |
         (FPartial->isChecked() ? roPartial : 0u);
}

void TJudgeDetailsDialog::BuildText() {
  // The text is written into a document of its own and only then handed to
  // the view: a document that no view lays out while it grows is written
  // many times faster.
  auto document = std::make_unique<QTextDocument>(FReporter);
  document->setDefaultFont(font());
  TJudgeDetailsReport report(FContest, TNumberFormat(FNumberFormat), font());
  report.Write(*document, FContestants, FTasks, ReportOptions());
  // The view's first document belongs to the view, which deletes it when
  // it gets another; later ones are ours.
  QTextDocument* previous = FReporter->document();
  const bool ours = previous->parent() == FReporter;
  FReporter->setDocument(document.release());
  if (ours) delete previous;
  FReporter->moveCursor(QTextCursor::Start);
}

void TJudgeDetailsDialog::CopyAll() {
  const QTextCursor caret = FReporter->textCursor();
  FReporter->selectAll();
  FReporter->copy();
  FReporter->setTextCursor(caret);
}

bool TJudgeDetailsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      accept();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void ShowJudgeDetails(TContestInfo& contest, TEnvConfig& environment, const std::vector<std::string>& contestants,
                      const std::vector<std::string>& tasks, QWidget* parent) {
  TJudgeDetailsDialog dialog(contest, environment, contestants, tasks, parent);
  dialog.Init(environment.ReportOptions);
  dialog.exec();
  environment.ReportOptions = dialog.ReportOptions();
}

}  // namespace zelkor
