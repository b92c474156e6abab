#pragma once
// The judging details window "Chi tiết chấm": the report of the contestants
// and tasks asked for (ui/judge_details_report.h) in a read-only rich-text
// view, with filters for correct, wrong and partly correct tests, a Copy
// button (formatted and plain text) and "Đóng". Enter and Escape close it.
// The filters come from the environment's ReportOptions and go back there
// however the window was closed; they are kept for the run only.
//
// A large report opens at once with its opening part; the whole text is
// written a slice of contestants at a time between the window's events
// (each slice looks its contestants up by name afresh) and then replaces
// the opening, keeping the scroll position.
#include <QDialog>
#include <QTextDocument>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "common/env_config.h"

class QCheckBox;
class QPushButton;
class QTextEdit;

namespace zelkor {

class TContestInfo;
class TJudgeDetailsReport;

inline constexpr const char* kJudgeDetailsCaption = "Chi tiết chấm";

class TJudgeDetailsDialog : public QDialog {
  Q_OBJECT

 public:
  // The name lists are shown in the order given; the dialog keeps copies.
  TJudgeDetailsDialog(TContestInfo& contest, const TEnvConfig& environment, std::vector<std::string> contestants,
                      std::vector<std::string> tasks, QWidget* parent = nullptr);
  ~TJudgeDetailsDialog() override;

  // Sets the filters from the options without rebuilding, then builds the text.
  void Init(TReportOptionSet options);
  // The set of the ticked filters.
  [[nodiscard]] TReportOptionSet ReportOptions() const;
  // Copies the whole text to the clipboard; the caret stays where it was.
  void CopyAll();
  // A large report shows its opening part first and completes between the
  // window's events; these write the rest at once / say whether it is done.
  void FinishText();
  [[nodiscard]] bool IsComplete() const;

  [[nodiscard]] QTextEdit* Reporter() const { return FReporter; }
  [[nodiscard]] QCheckBox* CorrectBox() const { return FCorrect; }
  [[nodiscard]] QCheckBox* WrongBox() const { return FWrong; }
  [[nodiscard]] QCheckBox* PartialBox() const { return FPartial; }
  [[nodiscard]] QPushButton* CopyButton() const { return FCopy; }
  [[nodiscard]] QPushButton* CloseButton() const { return FClose; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Paragraphs shown at once before the rest of a large report is written.
  static constexpr int kFirstShownParagraphs = 3000;
  // Contestants written per turn of the event loop.
  static constexpr size_t kSliceContestants = 8;

  void BuildText();
  void WriteSlice();
  void ContinueText();
  void ShowBuilt(bool atStart);
  void Show(std::unique_ptr<QTextDocument> document, bool atStart);

  TContestInfo& FContest;
  std::string FNumberFormat;
  std::vector<std::string> FContestants;
  std::vector<std::string> FTasks;
  QTextEdit* FReporter;
  QCheckBox* FCorrect;
  QCheckBox* FWrong;
  QCheckBox* FPartial;
  QPushButton* FCopy;
  QPushButton* FClose;
  std::unique_ptr<TJudgeDetailsReport> FReport;
  std::unique_ptr<QTextDocument> FBuilding;
  TReportOptionSet FOptionsBuilt = 0;
  size_t FNext = 0;
  QTimer FBuildTimer;
};

// Shows the details modally, then writes the filters back into the
// environment's ReportOptions.
void ShowJudgeDetails(TContestInfo& contest, TEnvConfig& environment, const std::vector<std::string>& contestants,
                      const std::vector<std::string>& tasks, QWidget* parent);

}  // namespace zelkor
