// The contest table with 1,000 contestants x 20 tasks: how long the view
// takes to rebuild, to repaint what it shows, to scroll (row by row and page
// by page, through the whole table) and to refresh one row at a pair's end.
// Every cell is read from the contest while it is painted. Target: the work
// of every repaint (the thread's CPU time, p99) inside one frame (16 ms), so
// scrolling never lags; the wall time is shown beside it.
//
// Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QScrollBar>
#include <QWindow>
#include <time.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/run_timing.h"
#include "common/contest_info.h"
#include "common/env_config.h"
#include "ui/contest_table_model.h"
#include "ui/contest_table_view.h"

namespace zelkor::bench {
namespace {

constexpr int kContestants = 1000;
constexpr int kTasks = 20;
constexpr double kFrameMs = 16.0;

namespace fs = std::filesystem;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// Milliseconds of CPU the calling thread has used: the work of a repaint,
// whatever else the machine runs at the time.
double ThreadCpuMs() {
  timespec now {};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Wall and CPU time of one step.
class TStep {
 public:
  TStep() : wall_(Clock::now()), cpu_(ThreadCpuMs()) {}
  [[nodiscard]] double Wall() const { return Ms(wall_); }
  [[nodiscard]] double Cpu() const { return ThreadCpuMs() - cpu_; }

 private:
  Clock::time_point wall_;
  double cpu_;
};

// 20 task folders with one test each, and 1,000 contestants with a result
// on every task in every state.
void FillContest(TContestInfo& contest, const fs::path& tasks) {
  char name[32];
  for (int t = 0; t < kTasks; ++t) {
    std::snprintf(name, sizeof name, "TASK%02d", t);
    fs::create_directories(tasks / name / "Test01");
  }
  contest.ExamSet().SetDir(tasks.string());
  std::mt19937 random(7);
  for (int c = 0; c < kContestants; ++c) {
    std::snprintf(name, sizeof name, "contestant%04d", c);
    TResultC& result = contest.ResultSet().ObjF(name);
    for (const TExamInfo& task : contest.ExamSet()) {
      TResultE& e = result.ObjF(task.Name());
      e.state = static_cast<TJudgeState>(random() % 6);
      e.Evaluation = static_cast<double>(random() % 1000) / 100.0;
    }
    result.UpdateScore();
  }
}

// Counts the cell texts the view reads, to show that repaints paint.
class TCountingModel : public TContestTableModel {
 public:
  using TContestTableModel::TContestTableModel;
  QVariant data(const QModelIndex& index, int role) const override {
    if (role == Qt::DisplayRole) ++Reads;
    return TContestTableModel::data(index, role);
  }
  mutable long Reads = 0;
};

struct TFigures {
  std::vector<double> wall;
  std::vector<double> cpu;
  void Add(const TStep& step) {
    wall.push_back(step.Wall());
    cpu.push_back(step.Cpu());
  }
  void Print(const char* what) const {
    std::printf("  %-28s CPU median %6.2f p99 %6.2f ms | wall median %6.2f p99 %6.2f max %7.2f ms (%zu)\n", what,
                Median(cpu), Percentile(cpu, 0.99), Median(wall), Percentile(wall, 0.99),
                *std::max_element(wall.begin(), wall.end()), wall.size());
  }
  [[nodiscard]] bool Within(double ms) const { return Percentile(cpu, 0.99) <= ms; }
};

TFigures ScrollThrough(TContestTableView& view, int step) {
  TFigures figures;
  QScrollBar* bar = view.verticalScrollBar();
  for (int value = 0; value <= bar->maximum(); value += step) {
    const TStep step;
    bar->setValue(value);
    view.viewport()->repaint();
    figures.Add(step);
  }
  return figures;
}

int Run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const fs::path folder = fs::temp_directory_path() / ("zelkor-table-bench-" + std::to_string(::getpid()));
  TContestInfo contest;
  TEnvConfig env;
  FillContest(contest, folder);

  TCountingModel model(contest, env);
  TContestTableView view;
  view.resize(1280, 800);
  view.show();
  while (view.windowHandle() == nullptr || !view.windowHandle()->isExposed())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  const TStep rebuildStep;
  view.setModel(&model);
  model.ContestReloaded();
  view.viewport()->repaint();
  const double rebuild = rebuildStep.Cpu();

  TFigures repaint;
  const long readsBefore = model.Reads;
  for (int i = 0; i < 100; ++i) {
    const TStep step;
    view.viewport()->repaint();
    repaint.Add(step);
  }
  const long readsPerRepaint = (model.Reads - readsBefore) / 100;
  const TFigures rows = ScrollThrough(view, 1);
  const TFigures pages = ScrollThrough(view, view.verticalScrollBar()->pageStep());
  TFigures refresh;
  for (int c = 0; c < kContestants; c += 10) {
    const std::string cname = model.ContestantAt(c)->Name();
    const TStep step;
    model.RefreshContestant(cname);
    view.ShowContestant(cname);
    view.viewport()->repaint();
    refresh.Add(step);
  }
  fs::remove_all(folder);

  std::printf("Contest table: %d contestants x %d tasks, view 1280 x 800\n", kContestants, kTasks);
  std::printf("  %-28s CPU %6.2f ms\n", "rebuild and first paint", rebuild);
  repaint.Print("repaint");
  rows.Print("scroll one row + repaint");
  pages.Print("scroll one page + repaint");
  refresh.Print("pair end: refresh + show row");
  std::printf("  cells read per repaint: %ld\n", readsPerRepaint);
  const bool ok = readsPerRepaint > 0 && repaint.Within(kFrameMs) && rows.Within(kFrameMs) && pages.Within(kFrameMs) &&
                  refresh.Within(kFrameMs) && rebuild <= 10 * kFrameMs;
  double load[1] = {0};
  (void)::getloadavg(load, 1);
  std::printf("  load average %.2f\n", load[0]);
  std::printf("  target: CPU p99 of every repaint <= %.0f ms, rebuild <= %.0f ms: %s\n", kFrameMs, 10 * kFrameMs,
              ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace zelkor::bench

int main(int argc, char** argv) { return zelkor::bench::Run(argc, argv); }
