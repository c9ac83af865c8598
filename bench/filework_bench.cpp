// SPDX-License-Identifier: GPL-3.0-or-later
// The window's long work beside zelmarin-cli's, in one run: Encrypt to File and Decrypt File
// of one large attachment (time, and the peak memory above the idle window), then thousands
// of small files attached, encrypted to a file and decrypted, with the desktop's icon theme
// and without one. Headless; folders, settings and dialogs are the benchmark's own.
//
//   zelmarin_bench_filework [MiB, default 1536] [small files, default 2000] [zelmarin-cli path]
#include "BenchFolders.h"
#include "app/Application.h"
#include "app/FormMain.h"
#include "components/Dialogs.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

using namespace zelmarin;

namespace {

const QString kPassword = QStringLiteral("bench password");

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    std::exit(1);
}

// A figure of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field)) + 1).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Seconds the step takes, the peak resident memory above what the process held before it, and
// the longest the window's thread went without running its event loop (a timer due every 10 ms
// on it): what a desktop's "is it still answering" ping would wait at most.
struct Measure {
    double seconds;
    double peakMiB;
    double stallSeconds;
};

Measure measure(const std::function<void()>& step)
{
    // Resets the peak to what is resident now (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    clear.close();
    const qint64 idle = statusKiB("VmRSS:");
    QElapsedTimer clock;
    clock.start();
    qint64 lastTick = 0, longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - lastTick);
        lastTick = now;
    });
    tick.start(10);
    step();
    const qint64 end = clock.nsecsElapsed();
    tick.stop();
    longest = std::max(longest, end - lastTick);
    return {double(end) / 1e9, double(statusKiB("VmHWM:") - idle) / 1024.0, double(longest) / 1e9};
}

double runCli(const QString& cli, const QStringList& arguments)
{
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(cli, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        fail(qPrintable(QStringLiteral("zelmarin-cli failed: ") + QString::fromLocal8Bit(process.readAllStandardError())));
    return double(clock.nsecsElapsed()) / 1e9;
}

void writePatterned(const QString& path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail("cannot write the attachment");
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = char((i * 131 + i / 4093) & 0xFF);
    for (qint64 done = 0; done < bytes; done += chunk.size())
        file.write(chunk.constData(), std::min<qint64>(chunk.size(), bytes - done));
}

void click(TFormMain& window, const char* name) { window.findChild<QToolButton*>(QLatin1String(name))->click(); }

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    const QDir rootDir = zelmarin::bench::prepareFolders(root);
    const qint64 mib = argc > 1 ? std::atoll(argv[1]) : 1536;
    const int smallFiles = argc > 2 ? std::atoi(argv[2]) : 2000;
    zelmarin::Application app(argc, argv);
    // Each row as it is measured: a long run shows how far it has come.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    ScriptedDialogs& dialogs = zelmarin::bench::isolateSettings(rootDir);
    const QString cli = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString passwordFile = rootDir.filePath(QStringLiteral("password"));
    {
        QFile file(passwordFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(kPassword.toUtf8()) < 0)
            fail("cannot write the password file");
    }

    TFormMain window;
    window.show();
    QCoreApplication::processEvents();
    window.findChild<QLineEdit*>(QStringLiteral("EPassWord"))->setText(kPassword);
    window.findChild<QToolButton*>(QStringLiteral("DoubleCheckBtn"))->setChecked(false);

    std::printf("| work | window | zelmarin-cli | ratio | window's peak above idle | longest unanswered |\n"
                "|---|---:|---:|---:|---:|---:|\n");
    const QString big = rootDir.filePath(QStringLiteral("big.bin"));
    writePatterned(big, mib << 20);
    const Measure attach = measure([&] { window.AddFiles({big}); });
    std::printf("| attach %lld MiB | %.2f s | | | %.1f MiB | %.3f s |\n", mib, attach.seconds, attach.peakMiB,
                attach.stallSeconds);

    const QString zlm = rootDir.filePath(QStringLiteral("window.zlm"));
    dialogs.setNextFile(zlm);
    const Measure encrypt = measure([&] { click(window, "ToolButton2"); });
    double cliEncrypt = 0;
    if (!cli.isEmpty())
        cliEncrypt = runCli(cli, {QStringLiteral("encrypt"), QStringLiteral("--password-file"), passwordFile,
                                  QStringLiteral("--zlm"), QStringLiteral("--attach"), big, QStringLiteral("-o"),
                                  rootDir.filePath(QStringLiteral("cli.zlm"))});
    std::printf("| Encrypt to File, %lld MiB | %.2f s | %.2f s | %.2f | %.1f MiB | %.3f s |\n", mib, encrypt.seconds,
                cliEncrypt, cliEncrypt > 0 ? encrypt.seconds / cliEncrypt : 0.0, encrypt.peakMiB, encrypt.stallSeconds);

    dialogs.setNextFile(zlm);
    const Measure decrypt = measure([&] { click(window, "ToolButton3"); });
    if (window.attachmentCount() != 1)
        fail("Decrypt File did not bring the attachment back");
    double cliDecrypt = 0;
    if (!cli.isEmpty()) {
        QDir().mkpath(rootDir.filePath(QStringLiteral("cli-out")));
        cliDecrypt = runCli(cli, {QStringLiteral("decrypt"), QStringLiteral("--password-file"), passwordFile,
                                  QStringLiteral("--output-dir"), rootDir.filePath(QStringLiteral("cli-out")), zlm});
    }
    std::printf("| Decrypt File, %lld MiB | %.2f s | %.2f s | %.2f | %.1f MiB | %.3f s |\n", mib, decrypt.seconds,
                cliDecrypt, cliDecrypt > 0 ? decrypt.seconds / cliDecrypt : 0.0, decrypt.peakMiB, decrypt.stallSeconds);
    window.Clear2Click();
    QFile::remove(big);
    QFile::remove(zlm);
    QFile::remove(rootDir.filePath(QStringLiteral("cli.zlm")));
    QDir(rootDir.filePath(QStringLiteral("cli-out"))).removeRecursively();

    // The commands whose result is armored text, at the largest message the text area shows
    // (its armor, about 2.1 times the message, just under 128 MB).
    const QString armorable = rootDir.filePath(QStringLiteral("armorable.bin"));
    writePatterned(armorable, 55 << 20);
    window.AddFiles({armorable});
    const struct {
        const char* button;
        const char* name;
    } armorCommands[] = {{"Button1", "Encrypt Window"},
                         {"Button2", "Decrypt Window"},
                         {"ToolButton18", "Encrypt to Clipboard"},
                         {"ToolButton20", "Decrypt from Clipboard"}};
    for (const auto& command : armorCommands) {
        if (std::strcmp(command.button, "Button1") == 0)
            dialogs.setNextAnswer(Dialogs::Answer::Yes);  // Encrypt Window asks about large attachments
        const Measure step = measure([&] { click(window, command.button); });
        std::printf("| %s, 55 MiB | %.2f s | | | %.1f MiB | %.3f s |\n", command.name, step.seconds, step.peakMiB,
                    step.stallSeconds);
    }
    if (window.attachmentCount() != 1)
        fail("the armored commands did not bring the attachment back");
    window.Clear2Click();
    QFile::remove(armorable);

    // Thousands of small files, with the desktop's icon theme and with none that has icons.
    QStringList small;
    QDir().mkpath(rootDir.filePath(QStringLiteral("small")));
    for (int i = 0; i < smallFiles; ++i) {
        const QString path = rootDir.filePath(QStringLiteral("small/note%1.%2").arg(i).arg(i % 3 == 0 ? "txt" : i % 3 == 1 ? "pdf" : "jpg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(i)) < 0)
            fail("cannot write a small file");
        small << path;
    }
    const QString theme = QIcon::themeName();
    for (const bool withTheme : {true, false}) {
        QIcon::setThemeName(withTheme ? theme : QStringLiteral("zelmarin-bench-no-such-theme"));
        const char* label = withTheme ? "with the icon theme" : "without an icon theme";
        const Measure added = measure([&] {
            window.AddFiles(small);
            window.repaint();
            QCoreApplication::processEvents();
        });
        if (window.attachmentCount() != smallFiles)
            fail("not every small file was attached");
        const QString many = rootDir.filePath(QStringLiteral("many.zlm"));
        dialogs.setNextFile(many);
        const Measure encryptMany = measure([&] { click(window, "ToolButton2"); });
        dialogs.setNextFile(many);
        const Measure decryptMany = measure([&] {
            click(window, "ToolButton3");
            window.repaint();
            QCoreApplication::processEvents();
        });
        if (window.attachmentCount() != smallFiles)
            fail("not every small file came back");
        std::printf("| attach %d small files, %s | %.2f s | | | %.1f MiB | %.3f s |\n", smallFiles, label, added.seconds,
                    added.peakMiB, added.stallSeconds);
        std::printf("| Encrypt to File, %d small files, %s | %.2f s | | | %.1f MiB | %.3f s |\n", smallFiles, label,
                    encryptMany.seconds, encryptMany.peakMiB, encryptMany.stallSeconds);
        std::printf("| Decrypt File, %d small files, %s | %.2f s | | | %.1f MiB | %.3f s |\n", smallFiles, label,
                    decryptMany.seconds, decryptMany.peakMiB, decryptMany.stallSeconds);
        window.Clear2Click();
        QFile::remove(many);
    }
    return 0;
}
