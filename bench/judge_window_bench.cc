// How lively the judging window stays while a slow submission is judged: a
// C++ program that takes a while to compile and then runs to its time
// limit. The window is asked to repaint every 5 ms; the figures are the
// gaps between the paints it really made, and the time from a click on
// "Ngừng chấm" (while the program runs) until the batch has ended.
// Target: no gap and no stop longer than 100 ms.
//
// Needs g++ and the evaluators in ~Judgers beside the program. Runs on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "bench/run_timing.h"
#include "startup/program_objects.h"
#include "ui/judge_form.h"

namespace zelkor::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kTargetMs = 100;
constexpr int kStops = 5;

void Write(const fs::path& file, const char* text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// Calls `tick` every 5 ms with the judging window while it is up.
class TFormTicker : public QObject {
 public:
  explicit TFormTicker(std::function<void(TJudgeForm&)> tick) : tick_(std::move(tick)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (auto* form = qobject_cast<TJudgeForm*>(QApplication::activeModalWidget())) tick_(*form);
    });
    timer_.start(5);
  }

 private:
  std::function<void(TJudgeForm&)> tick_;
  QTimer timer_;
};

// Gaps between the paints of the judging window, in ms.
class TPaintGaps : public QObject {
 public:
  void Watch(QWidget& form) {
    if (watched_ == &form) return;
    watched_ = &form;
    form.installEventFilter(this);
    clock_.start();
  }
  std::vector<double> Gaps;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != watched_ || event->type() != QEvent::Paint) return false;
    const qint64 now = clock_.nsecsElapsed();
    if (last_ >= 0) Gaps.push_back(static_cast<double>(now - last_) / 1e6);
    last_ = now;
    return false;
  }

 private:
  QWidget* watched_ = nullptr;
  QElapsedTimer clock_;
  qint64 last_ = -1;
};

void Print(const char* what, const std::vector<double>& ms) {
  std::printf("  %-34s median %7.1f  p99 %7.1f  max %7.1f ms  (%zu)\n", what, Median(ms), Percentile(ms, 0.99),
              ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()), ms.size());
}

int Run(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const fs::path folder = fs::temp_directory_path() / ("zelkor-window-bench-" + std::to_string(::getpid()));
  Write(folder / "tasks" / "SLOW" / "Test01" / "SLOW.INP", "1\n");
  Write(folder / "tasks" / "SLOW" / "Test01" / "SLOW.OUT", "1\n");
  Write(folder / "contestants" / "slow" / "SLOW.cpp",
        "#include <bits/stdc++.h>\nint main() { volatile unsigned long n = 0; for (;;) ++n; }\n");
  TStartupOptions options;
  options.UseConfigurationFile = false;
  TProgramObjects objects(options);
  objects.Environment().ContestHouse = (folder / "house").string() + "/";
  objects.Contest().ExamSet().SetDir((folder / "tasks").string());
  objects.Contest().ResultSet().SetDir((folder / "contestants").string());
  TExamInfo& task = *objects.Contest().ExamSet().Obj("SLOW");
  const std::vector<TJudgePair> pairs{{"slow", "SLOW"}};

  // One whole batch: compilation, then a run to the time limit.
  task.TimeLimit = 3;
  TPaintGaps paints;
  {
    TFormTicker ticker([&](TJudgeForm& form) {
      paints.Watch(form);
      form.update();
    });
    QElapsedTimer batch;
    batch.start();
    (void)ShowJudgeForm(nullptr, objects, pairs, {});
    std::printf("Judging window: one pair, compile + a run to its %.0f s limit, took %.1f s\n", task.TimeLimit,
                static_cast<double>(batch.elapsed()) / 1e3);
  }

  // Stops half a second into the run, with a limit the run never reaches.
  task.TimeLimit = 60;
  std::vector<double> stops;
  for (int i = 0; i < kStops; ++i) {
    QElapsedTimer running, sinceClick;
    TFormTicker ticker([&](TJudgeForm& form) {
      if (sinceClick.isValid()) return;
      if (form.findChild<QLabel*>("labStatus")->text() != QStringLiteral("Chạy bài làm")) return;
      if (!running.isValid()) running.start();
      if (running.elapsed() < 500) return;
      sinceClick.start();
      form.findChild<QPushButton*>("btnStop")->click();
    });
    (void)ShowJudgeForm(nullptr, objects, pairs, {});
    if (sinceClick.isValid()) stops.push_back(static_cast<double>(sinceClick.nsecsElapsed()) / 1e6);
  }
  fs::remove_all(folder);

  Print("gap between repaints", paints.Gaps);
  Print("click on stop until the batch ended", stops);
  double load[1] = {0};
  (void)::getloadavg(load, 1);
  std::printf("  load average %.2f\n", load[0]);
  const bool ok = !paints.Gaps.empty() && stops.size() == kStops &&
                  *std::max_element(paints.Gaps.begin(), paints.Gaps.end()) <= kTargetMs &&
                  *std::max_element(stops.begin(), stops.end()) <= kTargetMs;
  std::printf("  target: every gap and every stop <= %.0f ms: %s\n", kTargetMs, ok ? "met" : "MISSED");
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace zelkor::bench

int main(int argc, char** argv) { return zelkor::bench::Run(argc, argv); }
