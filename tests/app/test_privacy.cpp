// SPDX-License-Identifier: GPL-3.0-or-later
// What the program does as a process so that no plaintext outlives it: working folders that a
// killed run left are removed by the next start (and only those), core dumps are off, a
// hang-up that was ignored at start (nohup) stays ignored, and the quit key of a terminal
// does not end it.
//
// Some cases need a second, real process: this program started again with --hold-work-dir
// makes a working folder as the window does and waits to be killed; with --hold-window it
// runs the main window as the program does, holding one attachment.
#include "fixture.h"

#include "app/TerminationSignals.h"
#include "app/WorkFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

constexpr char kHoldWorkDir[] = "--hold-work-dir";
constexpr char kHoldWindow[] = "--hold-window";

[[maybe_unused]] bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > milliseconds)
            return false;
        QTest::qWait(20);
    }
    return true;
}

QString ownerFile(const QString& dir) { return QDir(dir).filePath(QLatin1String(WorkFiles::kOwnerFileName)); }

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A second process that holds a working folder in `parent` until it is killed.
class HoldingProcess {
public:
    explicit HoldingProcess(const QString& parent)
    {
        m_process.start(QCoreApplication::applicationFilePath(), {QLatin1String(kHoldWorkDir), parent});
        if (m_process.waitForStarted() && m_process.waitForReadyRead(10000))
            m_dir = QString::fromUtf8(m_process.readLine()).trimmed();
    }
    ~HoldingProcess() { kill(); }

    QString dir() const { return m_dir; }
    qint64 pid() const { return m_process.processId(); }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        // SIGKILL, or TerminateProcess on Windows: the run gets no chance to clean up.
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
    QString m_dir;
};

} // namespace

class TestPrivacy : public QObject {
    Q_OBJECT

private slots:
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    void leftoverOfAKilledRunIsRemoved();
    void leftoversOfAKilledRunOnly();
    void programRemovesLeftoversAtStart();
    void programKeepsNoCoreDumps();
    void ignoredHangUpStaysIgnored();
    void quitKeyClosesTheWindowAsExitDoes_data();
    void quitKeyClosesTheWindowAsExitDoes();

private:
    // The owner record of a run that has ended: a real process, killed; its folder is left.
    QByteArray deadRecord(const QString& parent, QString* leftDir = nullptr)
    {
        HoldingProcess child(parent);
        const QByteArray record = readAll(ownerFile(child.dir()));
        child.kill();
        if (leftDir)
            *leftDir = child.dir();
        return record;
    }

    QString makeMarkedDir(const QString& parent, const QByteArray& record)
    {
        const QString dir = WorkFiles::createUniqueDir(parent);
        if (dir.isEmpty() || !writeFile(ownerFile(dir), record))
            return {};
        return dir;
    }

    std::unique_ptr<AppFixture> m_fx;
};

// The part that holds on every system: a live run's folder stays, a killed run's folder goes.
void TestPrivacy::leftoverOfAKilledRunIsRemoved()
{
    const QString parent = m_fx->tempPath();
    HoldingProcess child(parent);
    QVERIFY(!child.dir().isEmpty());
    QVERIFY(writeFile(QDir(child.dir()).filePath(QStringLiteral("blo1.tmp")), "plaintext"));
    const QString ownDir = WorkFiles::createWorkDir(parent);
    QVERIFY(!ownDir.isEmpty());
    const QString unmarked = WorkFiles::createUniqueDir(parent);
    QVERIFY(!unmarked.isEmpty());

    QCOMPARE(WorkFiles::removeLeftoverDirs(parent), 0);
    QVERIFY(QFileInfo::exists(QDir(child.dir()).filePath(QStringLiteral("blo1.tmp"))));

    child.kill();
    QCOMPARE(WorkFiles::removeLeftoverDirs(parent), 1);
    QVERIFY(!QFileInfo::exists(child.dir()));
    QVERIFY(QFileInfo(ownDir).isDir());
    QVERIFY(QFileInfo(unmarked).isDir());
}

void TestPrivacy::leftoversOfAKilledRunOnly()
{
#ifndef Q_OS_UNIX
    QSKIP("needs kill -9");
#else
    const QString parent = m_fx->tempPath();
    HoldingProcess child(parent);
    QVERIFY(!child.dir().isEmpty());
    QCOMPARE(QFileInfo(child.dir()).absolutePath(), QFileInfo(parent).absoluteFilePath());
    const QByteArray childRecord = readAll(ownerFile(child.dir()));
    QVERIFY(childRecord.contains("pid=" + QByteArray::number(child.pid())));
    QVERIFY(writeFile(QDir(child.dir()).filePath(QStringLiteral("blo1.tmp")), "plaintext"));
    const QString ownDir = WorkFiles::createWorkDir(parent);
    QVERIFY(!ownDir.isEmpty());

    // Both runs are alive: nothing is removed.
    QCOMPARE(WorkFiles::removeLeftoverDirs(parent), 0);
    QVERIFY(QFileInfo::exists(QDir(child.dir()).filePath(QStringLiteral("blo1.tmp"))));

    child.kill();

    // Around the killed run's folder, folders that are not its to take.
    const QString victim = m_fx->makeFile(QStringLiteral("victim.txt"), QByteArray("keep me"));
    QVERIFY(QFile::link(victim, QDir(child.dir()).filePath(QStringLiteral("link-out"))));
    QVERIFY(QDir(child.dir()).mkdir(QStringLiteral("blo1")));
    QVERIFY(QFile::link(m_fx->makeFolder(QStringLiteral("outside")), QDir(child.dir()).filePath(QStringLiteral("blo1/dir-out"))));
    QVERIFY(writeFile(m_fx->sourcePath(QStringLiteral("outside/inner.txt")), "keep me too"));

    const QString unmarked = WorkFiles::createUniqueDir(parent);
    QVERIFY(!unmarked.isEmpty());
    const QString elsewhere = m_fx->makeFolder(QStringLiteral("elsewhere"));
    QVERIFY(writeFile(ownerFile(elsewhere), childRecord));
    const QString throughLink = QDir(parent).filePath(QStringLiteral("blo7777.tmp"));
    QVERIFY(QFile::link(elsewhere, throughLink));
    const QString linkedOwner = WorkFiles::createUniqueDir(parent);
    QVERIFY(QFile::link(ownerFile(elsewhere), ownerFile(linkedOwner)));
    // Our own id with the dead run's start time: the id was handed on, the run is gone.
    QByteArray reused = childRecord;
    reused.replace("pid=" + QByteArray::number(child.pid()), "pid=" + QByteArray::number(QCoreApplication::applicationPid()));
    const QString pidReused = makeMarkedDir(parent, reused);
    QVERIFY(!pidReused.isEmpty());
    QByteArray otherHost = childRecord;
    otherHost.replace("host=", "host=elsewhere.");
    const QString ofOtherHost = makeMarkedDir(parent, otherHost);
    QVERIFY(!ofOtherHost.isEmpty());
    // A run in another sandbox (pid namespace): its process ids cannot be looked up here.
    QByteArray otherSandbox = childRecord;
    otherSandbox.replace("pidns=", "pidns=elsewhere");
    const QString ofOtherSandbox = makeMarkedDir(parent, otherSandbox);
    QVERIFY(!ofOtherSandbox.isEmpty());
    QString othersDir;
    if (::geteuid() == 0) {
        othersDir = makeMarkedDir(parent, childRecord);
        for (const QString& path : {ownerFile(othersDir), othersDir})
            QCOMPARE(::lchown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }

    QCOMPARE(WorkFiles::removeLeftoverDirs(parent), 2);
    QVERIFY(!QFileInfo::exists(child.dir()));
    QVERIFY(!QFileInfo::exists(pidReused));
    for (const QString& kept : {ownDir, unmarked, linkedOwner, ofOtherHost, ofOtherSandbox, elsewhere})
        QVERIFY2(QFileInfo(kept).isDir(), qPrintable(kept));
    QVERIFY(QFileInfo(throughLink).isSymLink());
    QCOMPARE(readAll(ownerFile(elsewhere)), childRecord);
    QCOMPARE(readAll(victim), QByteArray("keep me"));
    QCOMPARE(readAll(m_fx->sourcePath(QStringLiteral("outside/inner.txt"))), QByteArray("keep me too"));
    if (othersDir.isEmpty())
        qInfo("not root: the case of another user's folder was left out");
    else
        QVERIFY(QFileInfo::exists(ownerFile(othersDir)));
#endif
}

void TestPrivacy::programRemovesLeftoversAtStart()
{
#if !defined(ZELMARIN_APP_PATH) || !defined(Q_OS_LINUX)
    QSKIP("needs the program and Linux");
#else
    // A temporary folder others can write to: the runs kept their folders in the private
    // folder inside it, and earlier versions in the folder itself.
    QCOMPARE(::chmod(QFile::encodeName(m_fx->tempPath()).constData(), 01777), 0);
    const QString runtime = m_fx->makeRuntimeFolder();
    QString inOwnTemp;
    const QByteArray record = deadRecord(WorkFiles::tempParent(), &inOwnTemp);
    QCOMPARE(QFileInfo(inOwnTemp).absolutePath(), QDir(m_fx->tempPath()).filePath(WorkFiles::privateFolderName()));
    const QString inTemp = makeMarkedDir(m_fx->tempPath(), record);
    const QString inRuntime = makeMarkedDir(runtime, record);
    QVERIFY(QFileInfo::exists(inOwnTemp));
    QVERIFY(!inTemp.isEmpty());
    QVERIFY(!inRuntime.isEmpty());

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_fx->tempPath());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_fx->sourcePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(ZELMARIN_APP_PATH), QStringList());
    QVERIFY(program.waitForStarted());
    const bool removed = waitFor([&] {
        return !QFileInfo::exists(inOwnTemp) && !QFileInfo::exists(inTemp) && !QFileInfo::exists(inRuntime);
    });
    program.kill();
    program.waitForFinished();
    QVERIFY(removed);
#endif
}

void TestPrivacy::programKeepsNoCoreDumps()
{
#if !defined(ZELMARIN_APP_PATH) || !defined(Q_OS_LINUX)
    QSKIP("needs the program and Linux");
#else
    // Allow core files for the child, so that only the program itself can switch them off.
    rlimit saved{};
    QCOMPARE(::getrlimit(RLIMIT_CORE, &saved), 0);
    rlimit allowed = saved;
    allowed.rlim_cur = saved.rlim_max;
    if (allowed.rlim_cur == 0)
        QSKIP("core files cannot be allowed for this user");
    QCOMPARE(::setrlimit(RLIMIT_CORE, &allowed), 0);

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_fx->tempPath());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    // /proc/<pid> of a process that is not dumpable belongs to root; under root that tells
    // nothing, so there the program runs as nobody, from a copy nobody may run (the build
    // folder may lie where only root can go).
    QString binary = QFileInfo(QStringLiteral(ZELMARIN_APP_PATH)).canonicalFilePath();
    if (::geteuid() == 0) {
        const QString root = QDir::cleanPath(m_fx->sourcePath(QString()) + QStringLiteral("/.."));
        const QString copy = m_fx->sourcePath(QStringLiteral("zelmarin"));
        QVERIFY(QFile::copy(binary, copy));
        const auto everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(copy, everyone));
        QVERIFY(QFile::setPermissions(QFileInfo(copy).absolutePath(), everyone));
        QVERIFY(QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeOther));
        binary = QFileInfo(copy).canonicalFilePath();
        program.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                                  QStringLiteral("--clear-groups"), binary});
    } else {
        program.start(binary, QStringList());
    }
    QVERIFY(program.waitForStarted());
    const QString proc = QStringLiteral("/proc/%1/").arg(program.processId());
    auto coreLimit = [&] {
        for (const QString& line : QString::fromLatin1(readAll(proc + QStringLiteral("limits"))).split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("Max core file size")))
                return line.simplified();
        return QString();
    };
    const QString noCore = QStringLiteral("Max core file size 0 0 bytes");
    struct stat status {};
    auto statusOwner = [&] {
        return ::stat(QFile::encodeName(proc + QStringLiteral("status")).constData(), &status) == 0 ? int(status.st_uid) : -1;
    };
    // The switch is the first thing main() does; the program has run it once it is itself
    // (after setpriv) and both show, or it never will.
    const bool running = waitFor([&] { return QFileInfo(proc + QStringLiteral("exe")).canonicalFilePath() == binary; });
    waitFor([&] { return coreLimit() == noCore && statusOwner() == 0; }, 5000);
    const QString coreLine = coreLimit();
    const int owner = statusOwner();
    QString uidLine;
    for (const QString& line : QString::fromLatin1(readAll(proc + QStringLiteral("status"))).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Uid:")))
            uidLine = line.simplified();
    const uid_t programUid = uid_t(uidLine.section(QLatin1Char(' '), 1, 1).toUInt());
    program.terminate();
    program.waitForFinished();
    QCOMPARE(::setrlimit(RLIMIT_CORE, &saved), 0);

    QVERIFY(running);
    QCOMPARE(coreLine, noCore);
    // Not root, or the owner below would say nothing.
    QVERIFY2(!uidLine.isEmpty() && programUid != 0, qPrintable(uidLine));
    QCOMPARE(owner, 0);
#endif
}

void TestPrivacy::ignoredHangUpStaysIgnored()
{
#ifndef Q_OS_UNIX
    QSKIP("no SIGHUP");
#else
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction saved {};
    QCOMPARE(::sigaction(SIGHUP, &ignore, &saved), 0);

    const auto window = m_fx->makeWindow();
    window->show();
    auto* handlers = new TerminationSignals(window.get());
    std::raise(SIGHUP);
    QTest::qWait(100);
    const bool shownAfterHangUp = window->isVisible();
    // SIGTERM still ends the program as Exit does.
    std::raise(SIGTERM);
    const bool closedOnTerm = waitFor([&] { return !window->isVisible(); }, 5000);
    delete handlers;
    struct sigaction after {};
    ::sigaction(SIGHUP, nullptr, &after);
    ::sigaction(SIGHUP, &saved, nullptr);

    QVERIFY(shownAfterHangUp);
    QVERIFY(closedOnTerm);
    // Taking the handlers down leaves it as it was found.
    QVERIFY(after.sa_handler == SIG_IGN);
#endif
}

void TestPrivacy::quitKeyClosesTheWindowAsExitDoes_data()
{
    QTest::addColumn<bool>("holdsAttachment");
    QTest::newRow("the program") << false;
    QTest::newRow("a window holding an attachment") << true;
}

void TestPrivacy::quitKeyClosesTheWindowAsExitDoes()
{
#if !defined(ZELMARIN_APP_PATH) || !defined(Q_OS_LINUX)
    QSKIP("needs the program and Linux");
#else
    QFETCH(bool, holdsAttachment);
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), m_fx->tempPath());
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_fx->sourcePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(environment);
    if (holdsAttachment)
        program.start(QCoreApplication::applicationFilePath(),
                      {QLatin1String(kHoldWindow), m_fx->makeFile(QStringLiteral("secret.txt"), QByteArray("plaintext"))});
    else
        program.start(QStringLiteral(ZELMARIN_APP_PATH), QStringList());
    QVERIFY(program.waitForStarted());
    const auto pid = pid_t(program.processId());
    QString stored;
    if (holdsAttachment) {
        QVERIFY(program.waitForReadyRead(10000));
        stored = QString::fromUtf8(program.readLine()).trimmed();
        QCOMPARE(readAll(stored), QByteArray("plaintext"));
    }
    // The window is up once it catches SIGTERM (SigCgt: bit n-1 for signal n).
    const QString status = QStringLiteral("/proc/%1/status").arg(pid);
    const auto caught = [&status](int signal) {
        for (const QByteArray& line : readAll(status).split('\n'))
            if (line.startsWith("SigCgt:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1) & 1) != 0;
        return false;
    };
    QVERIFY(waitFor([&] { return caught(SIGTERM); }));

    // Ctrl-\ quits as Exit does: the window closes and its folder goes with it.
    QCOMPARE(::kill(pid, SIGQUIT), 0);
    QVERIFY(program.waitForFinished(10000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    if (holdsAttachment)
        QVERIFY(!QFileInfo::exists(QFileInfo(stored).absolutePath()));
#endif
}

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArrayView(argv[1]) == kHoldWorkDir) {
        const QString dir = zelmarin::WorkFiles::createWorkDir(QFile::decodeName(argv[2]));
        std::printf("%s\n", QFile::encodeName(dir).constData());
        std::fflush(stdout);
        if (dir.isEmpty())
            return 1;
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    zelmarin::Application app(argc, argv);
    if (argc == 3 && QByteArrayView(argv[1]) == kHoldWindow) {
        // As main() of the program sets the window up.
        TFormMain window;
        new TerminationSignals(&window);
        window.show();
        if (window.AddFiles({QFile::decodeName(argv[2])}) != 1)
            return 1;
        std::printf("%s\n", QFile::encodeName(window.attachment(0)->StoredFile).constData());
        std::fflush(stdout);
        return app.exec();
    }
    TestPrivacy test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_privacy.moc"
