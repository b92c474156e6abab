// The judging window on real contests: the example contest judged through
// it gives the table zelkor-cli gives; stopping in the middle; an engine
// that cannot start; and the window's liveliness while a slow program is
// compiled and runs to its time limit.
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <sstream>

#include "startup/program_objects.h"
#include "tests/test_support.h"
#include "ui/contest_table_model.h"
#include "ui/contest_table_view.h"
#include "ui/judge_form.h"

namespace zelkor {

using testing::SourceDir;
using testing::TempDir;
using testing::WriteFile;

namespace {

QStringList Words(const QString& text) { return text.split(QLatin1Char(' '), Qt::SkipEmptyParts); }

// A C++ program that takes a while to compile and never ends.
constexpr const char* kSlowSource =
    "#include <bits/stdc++.h>\n"
    "int main() { volatile unsigned long n = 0; for (;;) ++n; }\n";

// Calls `tick` every few milliseconds with the judging window while it is
// up, from the window's own thread.
class TFormWatcher : public QObject {
 public:
  explicit TFormWatcher(std::function<void(TJudgeForm&)> tick) : FTick(std::move(tick)) {
    FTimer.setInterval(5);
    connect(&FTimer, &QTimer::timeout, this, [this] {
      if (auto* form = qobject_cast<TJudgeForm*>(QApplication::activeModalWidget())) FTick(*form);
    });
    FTimer.start();
  }

 private:
  std::function<void(TJudgeForm&)> FTick;
  QTimer FTimer;
};

// Records when a widget was painted.
class TPaintClock : public QObject {
 public:
  TPaintClock() { FClock.start(); }
  void Watch(QWidget& widget) {
    if (FWatched == &widget) return;
    FWatched = &widget;
    widget.installEventFilter(this);
  }
  [[nodiscard]] const std::vector<qint64>& Times() const { return FTimes; }
  [[nodiscard]] qint64 LongestGap() const {
    qint64 gap = 0;
    for (size_t i = 1; i < FTimes.size(); ++i) gap = std::max(gap, FTimes[i] - FTimes[i - 1]);
    return gap;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == FWatched && event->type() == QEvent::Paint) FTimes.push_back(FClock.elapsed());
    return false;
  }

 private:
  QElapsedTimer FClock;
  QWidget* FWatched = nullptr;
  std::vector<qint64> FTimes;
};

rlim_t CoreLimit() {
  struct rlimit limit {};
  ::getrlimit(RLIMIT_CORE, &limit);
  return limit.rlim_cur;
}

}  // namespace

class JudgeFormTest : public QObject {
  Q_OBJECT

 private:
  void Open(const std::string& tasks, const std::string& contestants) {
    Contest().ExamSet().SetDir(tasks);
    Contest().ResultSet().SetDir(contestants);
    FModel->ContestReloaded();
  }
  // A task SLOW with one test and its time limit, and one contestant whose
  // program runs forever.
  void OpenSlowContest(double timeLimit) {
    WriteFile(FDir->path() / "tasks" / "SLOW" / "Test01" / "SLOW.INP", "1\n");
    WriteFile(FDir->path() / "tasks" / "SLOW" / "Test01" / "SLOW.OUT", "1\n");
    WriteFile(FDir->path() / "contestants" / "slow" / "SLOW.cpp", kSlowSource);
    Open(*FDir / "tasks", *FDir / "contestants");
    Contest().ExamSet().Obj("SLOW")->TimeLimit = timeLimit;
  }
  // Every contestant on every task, in name order.
  std::vector<TJudgePair> AllPairs() {
    std::vector<TJudgePair> pairs;
    for (const TResultC& c : Contest().ResultSet())
      for (const TExamInfo& e : Contest().ExamSet()) pairs.push_back({c.Name(), e.Name()});
    return pairs;
  }
  bool Judge(const std::vector<TJudgePair>& pairs) {
    return ShowJudgeForm(nullptr, *FObjects, pairs, [this](const std::string& cname) {
      FPairEnds.push_back(cname);
      FModel->RefreshContestant(cname);
    });
  }
  TContestInfo& Contest() { return FObjects->Contest(); }

  std::unique_ptr<TempDir> FDir;
  std::unique_ptr<TProgramObjects> FObjects;
  std::unique_ptr<TContestTableModel> FModel;
  std::vector<std::string> FPairEnds;

 private slots:
  void init() {
    FDir = std::make_unique<TempDir>();
    TStartupOptions options;
    options.UseConfigurationFile = false;
    FObjects = std::make_unique<TProgramObjects>(options);
    FObjects->Environment().ContestHouse = *FDir / "house/";
    FModel = std::make_unique<TContestTableModel>(Contest(), FObjects->Environment());
    FPairEnds.clear();
  }
  void cleanup() {
    FModel.reset();
    FObjects.reset();
    FDir.reset();
  }

  void elapsedTimeText_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("start") << qint64(0) << "Thời gian chấm: 00:00:00";
    QTest::newRow("1h 2m 3s") << qint64(3723999) << "Thời gian chấm: 01:02:03";
    QTest::newRow("a day wraps") << qint64(86405000) << "Thời gian chấm: 00:00:05";
  }
  void elapsedTimeText() {
    QFETCH(qint64, ms);
    QFETCH(QString, text);
    QCOMPARE(JudgingTimeText(ms), text);
  }

  void exampleContestGivesTheTableOfTheCommandLine() {
    const std::string tasks = SourceDir() + "/examples/tasks", contestants = SourceDir() + "/examples/contestants";
    Open(tasks, contestants);
    TContestTableView view;
    view.setModel(FModel.get());
    view.show();
    // The window as it is while judging.
    bool seen = false;
    TFormWatcher watcher([&](TJudgeForm& form) {
      if (!form.Running() || seen) return;
      seen = true;
      QCOMPARE(form.size(), QSize(384, 144));
      QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
      QCOMPARE(form.findChild<QPushButton*>("btnStop")->text(), QStringLiteral("Ngừng chấm"));
      QCOMPARE(CoreLimit(), rlim_t(0));
      // Dragged by its frame.
      QWidget* frame = form.findChild<QWidget*>("QDX_GroupBox1");
      const QPoint corner = form.pos(), grip(100, 10);
      QTest::mousePress(frame, Qt::LeftButton, {}, grip);
      QMouseEvent move(QEvent::MouseMove, QPointF(grip + QPoint(30, 20)), QPointF(frame->mapToGlobal(grip + QPoint(30, 20))),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(frame, &move);
      QTest::mouseRelease(frame, Qt::LeftButton, {}, grip + QPoint(30, 20));
      QCOMPARE(form.pos(), corner + QPoint(30, 20));
    });
    const rlim_t core = CoreLimit();
    const std::vector<TJudgePair> pairs = AllPairs();
    QVERIFY(Judge(pairs));
    QVERIFY(seen);
    QCOMPARE(CoreLimit(), core);
    // Each pair's end was handed over once, in order.
    QCOMPARE(FPairEnds.size(), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) QCOMPARE(FPairEnds[i], pairs[i].CName);

    TempDir home;
    const testing::CliRun cli = testing::RunCli(home, {"judge", "--tasks", tasks, "--contestants", contestants});
    QCOMPARE(cli.status, 0);
    std::istringstream lines(cli.out);
    std::string line;
    std::getline(lines, line);  // the captions
    for (int row = 0; row < FModel->rowCount(); ++row) {
      QVERIFY(std::getline(lines, line));
      QCOMPARE(Words(FModel->RowTexts(row).join(' ')), Words(QString::fromStdString(line)));
    }
    QVERIFY(!std::getline(lines, line));
    // Something was really judged: the example has full marks somewhere.
    QVERIFY(FModel->RowTexts(0).join(' ').contains(QStringLiteral("✓ 3.00")));
  }

  void escapeStopsInTheMiddle() {
    Open(SourceDir() + "/examples/tasks", SourceDir() + "/examples/contestants");
    bool escaped = false;
    const bool judged = ShowJudgeForm(nullptr, *FObjects, AllPairs(), [&](const std::string& cname) {
      FPairEnds.push_back(cname);
      if (escaped) return;
      escaped = true;
      QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
    });
    QVERIFY(!judged);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The first pair ended; the next one, where the stop was seen, left no
    // result, and nothing after it was judged.
    QCOMPARE(FPairEnds, std::vector<std::string>{"an"});
    int results = 0;
    for (const TResultC& c : Contest().ResultSet()) results += c.Count();
    QCOMPARE(results, 1);
    QVERIFY(Contest().ResultSet().Obj("an")->Obj("DAYSO") != nullptr);
  }

  void secondBatchWhileOneRunsIsRefused() {
    Open(SourceDir() + "/examples/tasks", SourceDir() + "/examples/contestants");
    int refused = 0;
    QVERIFY(ShowJudgeForm(nullptr, *FObjects, {{"an", "TONG"}, {"binh", "TONG"}}, [&](const std::string& cname) {
      FPairEnds.push_back(cname);
      const std::vector<TJudgePair> again{{"chi", "TONG"}};
      refused += !ShowJudgeForm(nullptr, *FObjects, again, [&](const std::string&) { FPairEnds.push_back("?"); });
    }));
    QCOMPARE(refused, 2);
    QCOMPARE(FPairEnds, (std::vector<std::string>{"an", "binh"}));
    QCOMPARE(Contest().ResultSet().Obj("chi")->Count(), 0);
  }

  void engineErrorIsShownThenTheWindowCloses() {
    Open(SourceDir() + "/examples/tasks", SourceDir() + "/examples/contestants");
    // The workspace cannot be made below a plain file.
    WriteFile(FDir->path() / "file", "");
    FObjects->Environment().ContestHouse = *FDir / "file/house/";
    QString shown;
    QTimer closer;
    connect(&closer, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      shown = box->text();
      box->button(QMessageBox::Ok)->click();
    });
    closer.start(10);
    QVERIFY(!Judge(AllPairs()));
    QVERIFY(!shown.isEmpty());
    QVERIFY(FPairEnds.empty());
    QVERIFY(QApplication::activeModalWidget() == nullptr);
  }

  // The window's thread is never held up by judging: while a program is
  // compiled and then runs to its time limit, the window is repainted every
  // few milliseconds. A window that waited for the engine would go without
  // a paint for the whole compilation or run.
  void windowRepaintsWhileASlowProgramIsJudged() {
    const double timeLimit = 2.0;
    OpenSlowContest(timeLimit);
    TPaintClock paints;
    TFormWatcher watcher([&](TJudgeForm& form) {
      paints.Watch(form);
      form.update();
    });
    QElapsedTimer batch;
    batch.start();
    QVERIFY(Judge({{"slow", "SLOW"}}));
    const qint64 took = batch.elapsed();
    const TResultE* result = Contest().ResultSet().Obj("slow")->Obj("SLOW");
    QVERIFY(result != nullptr);
    QCOMPARE(result->state, jsJudged);
    QCOMPARE(QString::fromStdString(result->ObjI(0)->EvaluationText), QStringLiteral("Chạy quá thời gian"));
    QVERIFY(took >= qint64(timeLimit * 1000));
    qInfo("batch %lld ms, %zu paints, longest gap between paints %lld ms", took, paints.Times().size(),
          paints.LongestGap());
    QVERIFY(paints.Times().size() >= 20);
    QVERIFY2(paints.LongestGap() < 500, "the judging window went without a repaint");
  }

  // Stopping while a program runs ends the batch long before the program's
  // time limit, leaves no result for the pair and puts back what the batch
  // changed in the process.
  void stopAnswersWhileAProgramRuns() {
    OpenSlowContest(30.0);
    struct rlimit before {};
    ::getrlimit(RLIMIT_CORE, &before);
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    QElapsedTimer sinceStop;
    bool buttonAnswered = false;
    TFormWatcher watcher([&](TJudgeForm& form) {
      if (sinceStop.isValid()) return;
      if (form.findChild<QLabel*>("labStatus")->text() != QStringLiteral("Chạy bài làm")) return;
      QCOMPARE(form.windowOpacity(), TJudgeForm::kJudgingOpacity);
      auto* stop = form.findChild<QPushButton*>("btnStop");
      sinceStop.start();
      QTest::mouseClick(stop, Qt::LeftButton);
      buttonAnswered = !stop->isEnabled();
    });
    QVERIFY(!Judge({{"slow", "SLOW"}}));
    const qint64 latency = sinceStop.elapsed();
    QVERIFY(sinceStop.isValid());
    QVERIFY(buttonAnswered);
    qInfo("stopped %lld ms after the click", latency);
    QVERIFY(latency < 5000);
    QVERIFY(Contest().ResultSet().Obj("slow")->Obj("SLOW") == nullptr);
    QVERIFY(FPairEnds.empty());
    QCOMPARE(CoreLimit(), before.rlim_cur);
    QCOMPARE(::getpriority(PRIO_PROCESS, 0), nice);
  }
};

}  // namespace zelkor

QTEST_MAIN(zelkor::JudgeFormTest)
#include "judge_form_test.moc"
