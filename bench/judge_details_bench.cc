// How quickly the judging details of a large contest open: 500 contestants
// x 10 tasks x 30 tests, everything asked for, every filter ticked. The
// figure is the time from creating the window until it has been shown and
// painted once with the opening part of the text, and the time of a rebuild
// after a filter click; the time until the whole text is in the view (it is
// written between the window's events, the window answering meanwhile) is
// printed too.
// Target: well under a second (at most 500 ms) to open and to rebuild.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTextEdit>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/run_timing.h"
#include "startup/program_objects.h"
#include "ui/judge_details_dialog.h"
#include "ui/judge_details_report.h"
#include <QTextDocument>

namespace zelkor::bench {
namespace {

constexpr int kContestants = 500;
constexpr int kTasks = 10;
constexpr int kTests = 30;
constexpr double kTargetMs = 500;
constexpr int kRounds = 5;

std::string Numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%03d", prefix, i);
  return text;
}

// Tasks with their tests and a judged result of every contestant on every
// task: correct, partly correct and wrong tests mixed, each with a message.
void FillContest(TContestInfo& contest, std::vector<std::string>& contestants, std::vector<std::string>& tasks) {
  for (int e = 0; e < kTasks; ++e) {
    tasks.push_back(Numbered("task", e));
    TExamInfo& exam = contest.ExamSet().ObjF(tasks.back());
    for (int t = 0; t < kTests; ++t) exam.ObjF(Numbered("test", t));
  }
  for (int c = 0; c < kContestants; ++c) {
    contestants.push_back(Numbered("contestant", c));
    TResultC& result = contest.ResultSet().ObjF(contestants.back());
    for (const std::string& task : tasks) {
      TResultE& taskResult = result.ObjF(task);
      taskResult.state = jsJudged;
      for (int t = 0; t < kTests; ++t) {
        TResultT& test = taskResult.ObjF(Numbered("test", t));
        test.Evaluation = (c + t) % 3 == 0 ? 0 : (c + t) % 3 == 1 ? 1 : 0.5;
        test.EvaluationText = test.Evaluation == 0 ? "Sai kết quả" : "Chạy trong 0.01 giây";
      }
      taskResult.UpdateScore();
    }
    result.UpdateScore();
  }
}

// Turns the event loop until the whole report is in the view.
void WaitComplete(TJudgeDetailsDialog& dialog) {
  while (!dialog.IsComplete()) QApplication::processEvents();
}

double OpenMs(TProgramObjects& objects, const std::vector<std::string>& contestants,
              const std::vector<std::string>& tasks, double& rebuildMs, double& completeMs, int& characters) {
  QElapsedTimer timer;
  timer.start();
  TJudgeDetailsDialog dialog(objects.Contest(), objects.Environment(), contestants, tasks);
  dialog.Init(roCorrect | roWrong | roPartial);
  dialog.show();
  dialog.repaint();
  QApplication::processEvents();
  const double openMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  WaitComplete(dialog);
  completeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  characters = dialog.Reporter()->document()->characterCount();
  timer.restart();
  dialog.WrongBox()->click();
  dialog.repaint();
  QApplication::processEvents();
  rebuildMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  WaitComplete(dialog);
  return openMs;
}

int Run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TStartupOptions options;
  options.UseConfigurationFile = false;
  TProgramObjects objects(options);
  std::vector<std::string> contestants;
  std::vector<std::string> tasks;
  FillContest(objects.Contest(), contestants, tasks);
  {
    QElapsedTimer timer;
    timer.start();
    QTextDocument document;
    TJudgeDetailsReport report(objects.Contest(), TNumberFormat(), QApplication::font());
    report.Write(document, contestants, tasks, roCorrect | roWrong | roPartial);
    std::printf("  writing the text alone: %.0f ms\n", static_cast<double>(timer.nsecsElapsed()) / 1e6);
  }
  std::vector<double> opens;
  std::vector<double> rebuilds;
  std::vector<double> completes;
  int characters = 0;
  for (int round = 0; round < kRounds; ++round) {
    double rebuild = 0;
    double complete = 0;
    opens.push_back(OpenMs(objects, contestants, tasks, rebuild, complete, characters));
    rebuilds.push_back(rebuild);
    completes.push_back(complete);
  }
  const double open = Median(opens);
  const double rebuild = Median(rebuilds);
  std::printf("judging details of %d contestants x %d tasks x %d tests (%d characters)\n", kContestants, kTasks,
              kTests, characters);
  std::printf("  open and paint: median %.0f ms, worst %.0f ms\n", open, *std::max_element(opens.begin(), opens.end()));
  std::printf("  rebuild after a filter click: median %.0f ms\n", rebuild);
  std::printf("  whole text in the view (written between events): median %.0f ms\n", Median(completes));
  const bool ok = open <= kTargetMs && rebuild <= kTargetMs;
  std::printf("target %.0f ms: %s\n", kTargetMs, ok ? "met" : "MISSED");
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace zelkor::bench

int main(int argc, char** argv) { return zelkor::bench::Run(argc, argv); }
