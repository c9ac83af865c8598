// SPDX-License-Identifier: GPL-3.0-or-later
// The general error report: an error from a command is shown and the program goes on.
#include "fixture.h"

#include "app/CommandGuard.h"

#include <QPushButton>

#include <stdexcept>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

// The four kinds of failure a command can end with; each makes fail() throw a different kind of
// value, including a plain int and CommandAborted.
enum class Failure { Runtime, Command, Foreign, Aborted };

void fail(Failure failure)
{
    switch (failure) {
    case Failure::Runtime: throw std::runtime_error("Disk on fire");
    case Failure::Command: throw CommandError(QStringLiteral("I/O error 5"));
    case Failure::Foreign: throw 42;
    case Failure::Aborted: throw CommandAborted();
    }
}

// An event handler outside any command that fails: only the application object can catch it.
class FailingReceiver : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("stray error");
        return QObject::event(event);
    }
};

} // namespace

// Registers Failure with Qt's meta-type system so that QTest::addColumn<Failure> and QFETCH can
// carry it through the data table.
Q_DECLARE_METATYPE(Failure)

class TestErrorReport : public QObject {
    Q_OBJECT

private slots:
    // A fresh fixture for each row, so that the message counts checked below start from none.
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup() { m_fx.reset(); }

    void failingCommand_data()
    {
        QTest::addColumn<Failure>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("standard error") << Failure::Runtime << "Disk on fire";
        QTest::newRow("command error") << Failure::Command << "I/O error 5";
        QTest::newRow("anything else") << Failure::Foreign << "Unknown error";
        // An empty text marks the row where no message may be shown at all: CommandAborted is
        // treated as already reported.
        QTest::newRow("already reported") << Failure::Aborted << "";
    }

    void failingCommand()
    {
        QFETCH(Failure, failure);
        QFETCH(QString, text);
        QWidget window;
        auto* button = new QPushButton(&window);
        int runs = 0;
        // runs is taken by reference and counts the calls; the second click shows that the first
        // failure did not stop the command from running again.
        connectCommand(button, &QPushButton::clicked, &window, [&runs, failure] {
            ++runs;
            fail(failure);
        });
        button->click();
        button->click();

        // Each click ran the command to its failure and the program went on.
        QCOMPARE(runs, 2);
        const QList<Dialogs::Message>& shown = m_fx->dialogs().messages();
        if (text.isEmpty()) {
            QVERIFY(shown.isEmpty());
            return;
        }
        // One message for each of the two clicks, and each one is the same error box with only an
        // OK button.
        QCOMPARE(shown.size(), 2);
        for (const Dialogs::Message& message : shown) {
            QCOMPARE(message.title, QStringLiteral("Zelmarin"));
            QCOMPARE(message.text, text);
            QVERIFY(message.errorIcon);
            QCOMPARE(message.buttons, Dialogs::Buttons::Ok);
        }
    }

    void guardReportsSuccess()
    {
        // runGuarded returns true when the callable finishes and false when it throws; only the
        // throwing call adds a message, hence exactly one.
        QVERIFY(runGuarded(nullptr, [] {}));
        QVERIFY(!runGuarded(nullptr, [] { throw std::runtime_error("no"); }));
        QCOMPARE(m_fx->dialogs().messages().size(), 1);
    }

    void applicationCatchesWhatEscapes()
    {
        FailingReceiver receiver;
        QEvent sent(QEvent::User);
        // sendEvent gives false here because the handler's exception did not get through to this
        // caller.
        QVERIFY(!QCoreApplication::sendEvent(&receiver, &sent));
        // The same through the event loop.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        // Delivers the posted event, which makes the second of the two expected messages.
        QCoreApplication::processEvents();
        QCOMPARE(m_fx->dialogs().messages().size(), 2);
        for (const Dialogs::Message& message : m_fx->dialogs().messages()) {
            QCOMPARE(message.title, QStringLiteral("Zelmarin"));
            QCOMPARE(message.text, QStringLiteral("stray error"));
            QVERIFY(message.errorIcon);
        }
    }

private:
    std::unique_ptr<AppFixture> m_fx;
};

ZELMARIN_TEST_MAIN(TestErrorReport)
#include "test_errorreport.moc"
