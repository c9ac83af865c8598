// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypt Window and Decrypt Window of a message with one large attachment, and the armored
// text pasted into the empty text area followed by Decrypt Window, each beside one plain
// QPlainTextEdit::setPlainText of the same armored text into a text area of the same size and
// font. Headless; the settings, the working folder and the dialogs are the benchmark's own.
// Also times browsing the shown text in both. Prints each run, then a markdown table with the
// best times and their ratios.
//
//   zelmarin_bench_window [attachment MiB, default 20] [runs, default 3] [--windows-only]
//
// --windows-only leaves out the plain load, for profiling the commands on their own.
#include "BenchFolders.h"
#include "app/Application.h"
#include "app/FormMain.h"
#include "components/Dialogs.h"

#include <QDir>
#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace zelmarin;

namespace {

template <typename T>
T* control(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QLatin1String(name));
    if (!found) {
        std::fprintf(stderr, "no control %s\n", name);
        std::exit(1);
    }
    return found;
}

// Runs one step and lets the event loop finish what it left (layout, painting) before the
// clock stops: the user waits for both.
template <typename Step>
double secondsOf(Step step)
{
    QElapsedTimer clock;
    clock.start();
    step();
    QCoreApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e9;
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(20240607);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / qsizetype(sizeof(quint32)));
    return bytes;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a user does in a long text once it is shown: to the end, twenty pages back up, and a
// narrower and wider text area (each width lays the text out anew).
void browse(QPlainTextEdit& edit)
{
    auto key = [&edit](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers);
        QCoreApplication::sendEvent(&edit, &press);
        QCoreApplication::sendEvent(&edit, &release);
        QCoreApplication::processEvents();
    };
    key(Qt::Key_End, Qt::ControlModifier);
    for (int page = 0; page < 20; ++page)
        key(Qt::Key_PageUp);
    const QSize size = edit.size();
    edit.resize(size.width() - 40, size.height());
    QCoreApplication::processEvents();
    edit.resize(size);
    QCoreApplication::processEvents();
}

// Resident memory from /proc (Linux); -1 elsewhere.
qint64 statusKilobytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

qint64 residentBytes() { return statusKilobytes("VmRSS:") * 1024; }
qint64 peakBytes() { return statusKilobytes("VmHWM:") * 1024; }

// Starts the peak over from the memory in use now.
void resetPeakMemory()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly))
        clearRefs.write("5");
}

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "window benchmark: %s\n", what);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    const QDir rootDir = zelmarin::bench::prepareFolders(root);
    const int mib = argc > 1 ? std::atoi(argv[1]) : 20;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool withPlain = !(argc > 3 && QByteArrayView(argv[3]) == "--windows-only");
    if (mib <= 0)
        fail("the attachment size must be a positive number of MiB");
    if (!root.isValid())
        fail("no temporary folder");
    zelmarin::Application app(argc, argv);
    ScriptedDialogs& dialogs = zelmarin::bench::isolateSettings(rootDir);

    const QByteArray attachment = randomBytes(qsizetype(mib) * 1024 * 1024);
    const QString attachmentPath = rootDir.filePath(QStringLiteral("attachment.bin"));
    {
        QFile file(attachmentPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(attachment) != attachment.size())
            fail("cannot write the attachment");
    }

    TFormMain window;
    window.show();
    QCoreApplication::processEvents();
    auto* memo = control<QPlainTextEdit>(window, "Memo1");
    control<QToolButton>(window, "DoubleCheckBtn")->setChecked(false);
    control<QLineEdit>(window, "EPassWord")->setText(QStringLiteral("benchmark password"));
    QToolButton* encryptButton = control<QToolButton>(window, "Button1");
    QToolButton* decryptButton = control<QToolButton>(window, "Button2");

    // The plain text area: a sibling of the same size and font, shown the same way.
    QPlainTextEdit plain;
    plain.setFont(memo->font());
    plain.setLineWrapMode(QPlainTextEdit::NoWrap);
    plain.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    plain.resize(memo->size());
    plain.show();
    QCoreApplication::processEvents();

    std::vector<double> encryptTimes, decryptTimes, plainTimes, browseTimes, plainBrowseTimes;
    QString armored;
    int armoredLines = 0;
    std::vector<double> pasteTimes;
    std::vector<qint64> pastePeaks;
    std::printf("run | Encrypt Window s | Decrypt Window s | plain setPlainText s | browse s | browse plain s | "
                "paste + Decrypt Window s | peak memory of paste + decrypt\n");
    for (int run = 0; run < runs; ++run) {
        if (window.AddFiles({attachmentPath}) != 1)
            fail("cannot attach the file");
        window.ShowFilesPanel();
        QCoreApplication::processEvents();
        // The question about large attachments: go on.
        dialogs.setNextAnswer(Dialogs::Answer::Yes);
        const double encrypt = secondsOf([&] { encryptButton->click(); });
        if (window.attachmentCount() != 0 || memo->document()->isEmpty())
            fail("Encrypt Window did not show the armored text");
        armored = memo->toPlainText();
        armoredLines = int(armored.count(QLatin1Char('\n'))) + 1;
        const double browsed = secondsOf([&] { browse(*memo); });

        double plainLoad = 1.0;
        double plainBrowsed = 0.0;
        if (withPlain) {
            plainLoad = secondsOf([&] { plain.setPlainText(armored); });
            if (plain.document()->blockCount() != armoredLines)
                fail("the plain text area does not hold the armored text");
            plainBrowsed = secondsOf([&] { browse(plain); });
            // Both areas have the same size: their scroll bars must agree line for line.
            if (plain.verticalScrollBar()->maximum() != memo->verticalScrollBar()->maximum()
                || plain.verticalScrollBar()->value() != memo->verticalScrollBar()->value())
                std::printf("note: scroll bars differ: %d of %d in the window, %d of %d plain\n",
                            memo->verticalScrollBar()->value(), memo->verticalScrollBar()->maximum(),
                            plain.verticalScrollBar()->value(), plain.verticalScrollBar()->maximum());
        }

        const double decrypt = secondsOf([&] { decryptButton->click(); });
        if (window.attachmentCount() != 1 || readFile(window.attachment(0)->StoredFile) != attachment)
            fail("Decrypt Window did not give the attachment back");
        // One message per run: the question about large attachments.
        if (dialogs.messages().size() != run + 1)
            fail("a command showed an unexpected message");

        // The recipient's way: the armored text pasted into the empty text area (Ctrl+V), then
        // Decrypt Window. Peak memory counts from just before the paste.
        window.Clear2Click();
        memo->clear();
        QGuiApplication::clipboard()->setText(armored);
        QCoreApplication::processEvents();
        const qint64 before = residentBytes();
        resetPeakMemory();
        const double pasted = secondsOf([&] {
            memo->setFocus();
            QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
            QCoreApplication::sendEvent(memo, &press);
        });
        if (memo->document()->characterCount() - 1 != armored.size())
            fail("the paste did not put the armored text into the text area");
        const double pasteDecrypt = pasted + secondsOf([&] { decryptButton->click(); });
        const qint64 peak = peakBytes();
        if (window.attachmentCount() != 1 || readFile(window.attachment(0)->StoredFile) != attachment)
            fail("Decrypt Window after the paste did not give the attachment back");
        if (dialogs.messages().size() != run + 1)
            fail("the paste or the decrypt showed an unexpected message");
        QGuiApplication::clipboard()->clear();

        std::printf("%d | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f (paste %.3f) | %.0f MiB over %.0f MiB\n", run + 1,
                    encrypt, decrypt, plainLoad, browsed, plainBrowsed, pasteDecrypt, pasted,
                    double(peak - before) / 1048576.0, double(before) / 1048576.0);
        pasteTimes.push_back(pasteDecrypt);
        pastePeaks.push_back(peak - before);
        std::fflush(stdout);
        encryptTimes.push_back(encrypt);
        decryptTimes.push_back(decrypt);
        plainTimes.push_back(plainLoad);
        browseTimes.push_back(browsed);
        plainBrowseTimes.push_back(plainBrowsed);

        window.Clear2Click();
        memo->clear();
        plain.clear();
        QCoreApplication::processEvents();
    }

    const double encrypt = *std::min_element(encryptTimes.begin(), encryptTimes.end());
    const double decrypt = *std::min_element(decryptTimes.begin(), decryptTimes.end());
    const double plainLoad = *std::min_element(plainTimes.begin(), plainTimes.end());
    const double browsed = *std::min_element(browseTimes.begin(), browseTimes.end());
    const double plainBrowsed = *std::min_element(plainBrowseTimes.begin(), plainBrowseTimes.end());
    std::printf("\nEncrypt Window and Decrypt Window, %d MiB attachment (armored text of %lld characters in %d lines),"
                " best of %d\n\n",
                mib, static_cast<long long>(armored.size()), armoredLines, runs);
    std::printf("| figure | time | plain text area | ratio | target |\n");
    std::printf("|---|---:|---:|---:|---|\n");
    std::printf("| Encrypt Window | %.3f s | %.3f s | %.2f | |\n", encrypt, plainLoad, encrypt / plainLoad);
    std::printf("| Decrypt Window | %.3f s | %.3f s | %.2f | |\n", decrypt, plainLoad, decrypt / plainLoad);
    std::printf("| Encrypt Window + Decrypt Window | %.3f s | %.3f s | %.2f | <= 0.5 |\n", encrypt + decrypt, plainLoad,
                (encrypt + decrypt) / plainLoad);
    const double pasteDecrypt = *std::min_element(pasteTimes.begin(), pasteTimes.end());
    const qint64 pastePeak = *std::max_element(pastePeaks.begin(), pastePeaks.end());
    std::printf("| Decrypt Window after pasting the armored text (Ctrl+V, then Decrypt Window) | %.3f s | %.3f s | %.2f | "
                "<= 0.5 |\n",
                pasteDecrypt, plainLoad, pasteDecrypt / plainLoad);
    std::printf("| Decrypt Window after pasting: peak memory above the window before the paste | %.0f MiB "
                "(%.1f x the armored text's %.0f MiB) | | | |\n",
                double(pastePeak) / 1048576.0, double(pastePeak) / (double(armored.size()) * 2.0),
                double(armored.size()) * 2.0 / 1048576.0);
    if (withPlain)
        std::printf("| browsing the armored text (to the end, 20 pages up, narrower and wider) | %.3f s | %.3f s | %.2f | "
                    "|\n",
                    browsed, plainBrowsed, browsed / plainBrowsed);
    return 0;
}
