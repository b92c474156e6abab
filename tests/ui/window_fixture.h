#pragma once
// What the window tests share: a private home for the program (its
// configuration, data and temporary folders), the program-wide objects
// without the user's configuration file, the example contest as a contest
// file, and answering the modal dialogs a command opens.
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QLineEdit>

#include "common/contest_info.h"
#include "common/env_config.h"
#include "startup/program_objects.h"
#include "tests/test_support.h"

namespace zelkor::testing {

class TWindowHome {
 public:
  // Points HOME, the XDG folders and TMPDIR into a fresh folder; call before
  // anything asks for the program's folders.
  TWindowHome() {
    for (const char* sub : {"home", "config", "data", "tmp", "runtime"})
      std::filesystem::create_directories(dir_.path() / sub);
    std::filesystem::permissions(dir_.path() / "runtime", std::filesystem::perms::owner_all);
    setenv("HOME", (dir_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
    setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

// The program-wide objects as the window program has them, but without
// reading or writing the user's configuration file.
inline std::unique_ptr<TProgramObjects> MakeProgramObjects() {
  TStartupOptions options;
  options.UseConfigurationFile = false;
  options.ParamsGiven = true;
  options.JudgersFolder = BinDir() + "/~Judgers";
  return std::make_unique<TProgramObjects>(options);
}

// The example contest (tasks and contestants of examples/) saved as a
// contest file at `file`; the contest is empty again afterwards.
inline void SaveExampleContest(TContestInfo& contest, const std::string& file) {
  contest.ExamSet().SetDir(SourceDir() + "/examples/tasks");
  contest.ResultSet().SetDir(SourceDir() + "/examples/contestants");
  if (!contest.FileSave(file)) throw std::runtime_error("cannot save " + file + ": " + contest.LastError());
  contest.Reset();
}

// Answers the modal dialogs that open from now on, one step per dialog:
// a message box gets its button `answer`; a file dialog is cancelled when
// `answer` is QMessageBox::Cancel, else accepted with `file`.
struct TDialogStep {
  QMessageBox::StandardButton answer;
  QString file;
};

class TDialogAnswerer : public QObject {
 public:
  explicit TDialogAnswerer(std::vector<TDialogStep> steps) : steps_(std::move(steps)) {
    connect(&timer_, &QTimer::timeout, this, &TDialogAnswerer::Poll);
    timer_.start(20);
  }
  [[nodiscard]] size_t Answered() const { return next_; }
  [[nodiscard]] size_t Unexpected() const { return unexpected_; }
  // The texts of the message boxes answered, in order.
  [[nodiscard]] const QStringList& Texts() const { return texts_; }

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || modal == last_) return;
    if (next_ >= steps_.size()) {
      // A dialog nobody expected: note it and close it, so the test fails
      // instead of waiting for ever.
      if (auto* box = qobject_cast<QMessageBox*>(modal)) texts_ << box->text();
      last_ = modal;
      ++unexpected_;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QDialog*>(w); dialog != nullptr && dialog->isVisible()) dialog->reject();
      return;
    }
    const TDialogStep& step = steps_[next_];
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      texts_ << box->text();
      last_ = modal;
      ++next_;
      box->button(step.answer)->click();
    } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
      last_ = modal;
      ++next_;
      if (step.answer == QMessageBox::Cancel) {
        dialog->reject();
      } else {
        // Typed into the name field as a user would: selectFile depends on
        // the dialog's folder listing, which fills in the background.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name != nullptr) name->setText(step.file);
        static_cast<QDialog*>(dialog)->accept();
      }
    }
  }

  std::vector<TDialogStep> steps_;
  size_t next_ = 0;
  size_t unexpected_ = 0;
  QPointer<QWidget> last_;
  QStringList texts_;
  QTimer timer_;
};

}  // namespace zelkor::testing
