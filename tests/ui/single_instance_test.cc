// One window program per user: the hand-over file byte for byte, the lock
// and the socket (also when left behind by a crashed instance), and a real
// second start of `zelkor` handing its parameters to a running first one.
#include <sys/socket.h>
#include <sys/un.h>

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <thread>

#include "platform/error.h"
#include "platform/file_utils.h"
#include "platform/system_info.h"
#include "tests/ui/window_fixture.h"
#include "ui/instance_params.h"
#include "ui/main_window.h"
#include "ui/single_instance.h"

using namespace zelkor;
using namespace zelkor::testing;
using namespace std::chrono_literals;

namespace {

// Builds a string from byte values, each cast to char. Zeros and values above 127 can therefore be
// written out byte by byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A socket file as a crashed instance leaves it: bound, then abandoned.
void LeaveStaleSocket(const std::string& path) {
  // Binding creates the socket file at path; closing without unlinking leaves the file there with
  // nobody listening. snprintf cuts path to the size of sun_path.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  // bind fails if a file already exists at path, so the path must be free beforehand.
  QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
  ::close(fd);
}

}  // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

 private:
  // Created once in initTestCase and kept until the end, so HOME, the XDG folders and TMPDIR stay
  // pointed at the private home for every test.
  std::unique_ptr<TWindowHome> home_;
  std::string folder_;

 private slots:
  void initTestCase() {
    home_ = std::make_unique<TWindowHome>();
    folder_ = PrivateTempDir();
    // The private temporary folder must lie under home_/tmp, which shows that the TMPDIR
    // redirection took effect.
    QVERIFY(folder_.rfind(*home_ / "tmp", 0) == 0);
  }

  // Each row pairs a parameter list with the exact bytes the hand-over file must hold.
  void handOverFileLayout_data() {
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("no parameters: the count alone") << QStringList{} << QByteArray(Bytes({0, 0, 0, 0}).c_str(), 4);
    const std::string entries = Bytes({2, 0, 0, 0,
                                       5, 0, 0, 0, '/', 0, 'L', 0, 'O', 0, 'A', 0, 'D', 0,
                                       7, 0, 0, 0, 'B', 0, 0xE0, 0, 'i', 0, ' ', 0, 0xAD, 0x1E, 0x34, 0xD8, 0x1E, 0xDD});
    QTest::newRow("accents and a character beyond 16 bits")
        << QStringList{"/LOAD", QString::fromUtf8("Bài ậ𝄞")} << QByteArray(entries.data(), static_cast<int>(entries.size()));
  }

  void handOverFileLayout() {
    QFETCH(QStringList, params);
    QFETCH(QByteArray, bytes);
    std::vector<std::string> list;
    for (const QString& p : params) list.push_back(p.toStdString());
    const std::string file = folder_ + kInstanceParamsName;
    WriteInstanceParams(file, list);
    const std::string written = ReadFile(file);
    QCOMPARE(QByteArray(written.data(), static_cast<int>(written.size())), bytes);
    // Reading the file back must give the list that was written, so writer and reader agree on the
    // layout.
    QCOMPARE(ReadInstanceParams(file), list);
  }

  void handOverFileReading_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<bool>("fails");
    auto b = [](std::initializer_list<int> v) {
      const std::string s = Bytes(v);
      return QByteArray(s.data(), static_cast<int>(s.size()));
    };
    // A row with fails=false gives the list decoding must return. Any other row must make decoding
    // throw Error rather than return part of a list.
    QTest::newRow("empty and negative lengths stay empty")
        << b({3, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 'x', 0}) << QStringList{"", "", "x"} << false;
    QTest::newRow("text cut short") << b({1, 0, 0, 0, 4, 0, 0, 0, 'a', 0}) << QStringList{} << true;
    QTest::newRow("count without entries") << b({2, 0, 0, 0}) << QStringList{} << true;
    QTest::newRow("no count") << b({1, 0}) << QStringList{} << true;
  }

  void handOverFileReading() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, params);
    QFETCH(bool, fails);
    // DecodeInstanceParams works on bytes in memory, so these rows need no file.
    const std::string raw(bytes.constData(), static_cast<size_t>(bytes.size()));
    if (fails) {
      QVERIFY_THROWS_EXCEPTION(Error, (void)DecodeInstanceParams(raw));
      return;
    }
    std::vector<std::string> expected;
    for (const QString& p : params) expected.push_back(p.toStdString());
    QCOMPARE(DecodeInstanceParams(raw), expected);
  }

  void handOverMakesTheLoadedFileAbsolute() {
    using V = std::vector<std::string>;
    // Only the name after the first "/LOAD" flag, matched in any case, is made absolute:
    // "a.contest" in "/work/here" becomes "/work/here/a.contest". A later flag's name, a name with
    // no flag and an absolute name stay as they are, and a flag with nothing after it is kept.
    QCOMPARE(HandOverParams({"/load", "a.contest", "/LOAD", "b.contest"}, "/work/here"),
             (V{"/load", "/work/here/a.contest", "/LOAD", "b.contest"}));
    QCOMPARE(HandOverParams({"x.contest", "/LOAD", "/abs/c.contest"}, "/work"),
             (V{"x.contest", "/LOAD", "/abs/c.contest"}));
    QCOMPARE(HandOverParams({"/LOAD"}, "/work"), (V{"/LOAD"}));
  }

  void lockIsExclusiveAndFreedWhenItsHolderGoes() {
    const std::string file = folder_ + "test.lock";
    // Held through a unique_ptr so another thread can release the lock by resetting it.
    auto first = std::make_unique<TInstanceLock>(file);
    QVERIFY(first->Acquire(0ms));
    TInstanceLock second(file);
    const auto start = std::chrono::steady_clock::now();
    // While the lock is held, Acquire waits out the whole timeout before failing, as the
    // elapsed-time check shows.
    QVERIFY(!second.Acquire(100ms));
    QVERIFY(std::chrono::steady_clock::now() - start >= 100ms);
    // The first holder ends 40 ms into the second's wait: the second goes on.
    std::thread ending([&first] {
      std::this_thread::sleep_for(40ms);
      first.reset();
    });
    // The first holder is released about 40 ms into this 100 ms wait, so the wait ends with the
    // lock taken.
    const bool taken = second.Acquire(100ms);
    ending.join();
    QVERIFY(taken);
    // A lock file left behind blocks nobody.
    TInstanceLock third(file);
    // third fails because second, still in scope, holds the lock.
    QVERIFY(!third.Acquire(0ms));
  }

  void staleLockAndSocketDoNotBlockAStart() {
    const std::string folder = *home_ / "tmp/stale/";
    std::filesystem::create_directories(folder);
    // probe is used only to learn the socket path TSingleInstance uses in this folder.
    TSingleInstance probe(folder);
    // A lock file with arbitrary content and an abandoned bound socket stand where a crashed
    // instance left them, and Start must still succeed.
    WriteFile(folder + "ZelkorApplication.lock", "left by a crashed instance");
    LeaveStaleSocket(probe.SocketName());
    TSingleInstance instance(folder);
    QVERIFY(instance.Start(0ms));
    // The spy must exist before HandOver runs, or the signal could be missed.
    QSignalSpy arrived(&instance, &TSingleInstance::HandOverArrived);
    TSingleInstance later(folder);
    // later cannot start while instance holds the lock, so it acts as the second start and hands
    // its parameters over.
    QVERIFY(!later.Start(0ms));
    // HandOver runs on its own thread. Meanwhile arrived.wait turns this thread's event loop,
    // which the running instance needs to receive the hand-over.
    std::thread second([&later] { later.HandOver({"/CLEAN"}); });
    QVERIFY(arrived.wait(5000));
    second.join();
    QCOMPARE(ReadInstanceParams(instance.ParamsFile()), std::vector<std::string>{"/CLEAN"});
  }

  // The test is the running instance with its main window; the real
  // program, started twice more, hands over and ends without a window.
  void secondStartHandsOverToTheFirst() {
    // Program objects with no user configuration file; the decompress folder is moved into the
    // private home.
    auto objects = MakeProgramObjects();
    objects->Environment().DecompressDir = *home_ / "data/unpacked/";
    const std::string contest = *home_ / "handed.contest";
    SaveExampleContest(objects->Contest(), contest);
    TSingleInstance instance(folder_);
    // This test's process becomes the running instance before the real program is started.
    QVERIFY(instance.Start());
    TMainForm form(*objects, {});
    form.show();
    // Each hand-over makes the form read the parameters file.
    connect(&instance, &TSingleInstance::HandOverArrived, &form,
            [&] { form.ReceiveInstanceParams(instance.ParamsFile()); });

    QProcess second;
    second.setWorkingDirectory(QString::fromStdString(*home_ / ""));
    const auto started = std::chrono::steady_clock::now();
    // The blanks around "/Load" and the relative contest name check that the second start trims
    // the flag and joins the name to its working folder, home_.
    second.start(QString::fromStdString(BinDir() + "/zelkor"), {"  /Load ", "handed.contest"});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // Ending within 10 s shows that the second start handed over and quit instead of staying open.
    QVERIFY(std::chrono::steady_clock::now() - started < 10s);
    // QTRY_COMPARE processes events until the title shows the handed contest, that is, until the
    // form has loaded it.
    QTRY_COMPARE(form.windowTitle(), ContestCaption(contest));
    QCOMPARE(form.Params(), (std::vector<std::string>{"/Load", contest}));
    QVERIFY(!PathExists(instance.ParamsFile()));  // read and removed
    // Loading brought in the contest's results; the example contest gives 7.
    QCOMPARE(objects->Contest().ResultSet().Count(), 7);
  }
};

// initTestCase runs once before the other slots, each of which runs as a test.
QTEST_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
