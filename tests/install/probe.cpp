// SPDX-License-Identifier: GPL-3.0-or-later
// Loaded into the installed window program with LD_PRELOAD (check-program.sh). Once the window
// is up it does what a user does after opening a .zlm file from the file manager: types the
// password, presses Enter, looks at the text and the attachment, then opens the full guide from
// the Help window. It ends the program with 0 when all of that went as expected and 1 otherwise,
// each failure on standard error. What to expect comes from the environment:
//   ZELMARIN_PROBE_PASSWORD, ZELMARIN_PROBE_TEXT, ZELMARIN_PROBE_ATTACHMENT,
//   ZELMARIN_PROBE_HELP (the help file the program must find), ZELMARIN_PROBE_DESKTOP_ID.
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kTimeoutMs = 60000;

QStringList& failures()
{
    static QStringList list;
    return list;
}

void expect(bool ok, const QString& what)
{
    if (!ok)
        failures() << what;
}

QString env(const char* name) { return qEnvironmentVariable(name); }

void finish()
{
    for (const QString& failure : failures())
        std::fprintf(stderr, "probe: %s\n", qPrintable(failure));
    if (failures().isEmpty())
        std::fprintf(stdout, "probe: the installed program decrypted the file and found its help\n");
    std::fflush(nullptr);
    QCoreApplication::exit(failures().isEmpty() ? 0 : 1);
}

QWidget* topLevel(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

// Nothing in this walk should ask the user anything; a box that appears is recorded and
// closed (from a timer, as it runs its own event loop), so the probe reports it instead of
// waiting on it.
void closeUnexpectedDialogs()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    const auto* box = qobject_cast<QMessageBox*>(modal);
    expect(false, QStringLiteral("unexpected dialog: %1").arg(box ? box->text() : modal->objectName()));
    modal->close();
}

void checkDecryptedWindow(QWidget& window)
{
    auto* status = window.findChild<QLabel*>(QStringLiteral("StatusPendingFile"));
    auto* password = window.findChild<QLineEdit*>(QStringLiteral("EPassWord"));
    auto* memo = window.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
    auto* files = window.findChild<QListWidget*>(QStringLiteral("LVFiles"));
    if (!status || !password || !memo || !files) {
        expect(false, QStringLiteral("the window lacks its status panel, password box, text area or list"));
        return;
    }
    const QString fileName = QFileInfo(QApplication::arguments().value(1)).fileName();
    expect(status->isVisible() && status->text().contains(fileName),
           QStringLiteral("the status bar does not name %1: '%2'").arg(fileName, status->text()));
    expect(window.focusWidget() == password, QStringLiteral("the password box does not have the focus"));

    QTest::keyClicks(password, env("ZELMARIN_PROBE_PASSWORD"));
    QTest::keyClick(password, Qt::Key_Return);

    expect(memo->toPlainText() == env("ZELMARIN_PROBE_TEXT"),
           QStringLiteral("the text area holds '%1'").arg(memo->toPlainText()));
    expect(files->count() == 1 && files->item(0)->text() == env("ZELMARIN_PROBE_ATTACHMENT"),
           QStringLiteral("the attachment list has %1 rows").arg(files->count()));
    expect(!status->isVisible(), QStringLiteral("the status bar still names the file after decrypting it"));
}

void checkHelp(QWidget& window)
{
    auto* quickStart = window.findChild<QWidget*>(QStringLiteral("FHelp"));
    auto* moreHelp = quickStart ? quickStart->findChild<QPushButton*>(QStringLiteral("BitBtn1")) : nullptr;
    if (!moreHelp) {
        expect(false, QStringLiteral("the Help window or its More Help button is missing"));
        return;
    }
    moreHelp->click();
    auto* viewer = quickStart->findChild<QWidget*>(QStringLiteral("HelpViewer"));
    auto* browser = viewer ? viewer->findChild<QTextBrowser*>(QStringLiteral("Browser")) : nullptr;
    if (!browser) {
        expect(false, QStringLiteral("no help viewer opened"));
        return;
    }
    const QString shown = QFileInfo(browser->source().toLocalFile()).canonicalFilePath();
    const QString wanted = QFileInfo(env("ZELMARIN_PROBE_HELP")).canonicalFilePath();
    expect(!wanted.isEmpty() && shown == wanted, QStringLiteral("the help viewer shows '%1'").arg(shown));
    expect(viewer->isVisible() && !browser->toPlainText().isEmpty(), QStringLiteral("the help viewer is empty"));
}

void run()
{
    QWidget* window = topLevel(QStringLiteral("FormMain"));
    if (!window || !window->isVisible()) {
        expect(false, QStringLiteral("no main window"));
        finish();
        return;
    }
    expect(QGuiApplication::desktopFileName() == env("ZELMARIN_PROBE_DESKTOP_ID"),
           QStringLiteral("desktop file name '%1'").arg(QGuiApplication::desktopFileName()));
    expect(!window->windowIcon().isNull(), QStringLiteral("the window has no icon"));
    checkDecryptedWindow(*window);
    checkHelp(*window);
    finish();
}

void start()
{
    auto* watch = new QTimer(qApp);
    QObject::connect(watch, &QTimer::timeout, qApp, closeUnexpectedDialogs);
    watch->start(100);
    // Queued: the program builds and shows its window before its event loop runs.
    QTimer::singleShot(0, qApp, run);
    QTimer::singleShot(kTimeoutMs, qApp, [] {
        expect(false, QStringLiteral("timed out"));
        finish();
    });
}

} // namespace

// Runs as the program's QCoreApplication is made.
Q_COREAPP_STARTUP_FUNCTION(start)
