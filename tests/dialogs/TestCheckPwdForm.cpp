// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogsTests.h"

#include "app/CheckPwdForm.h"
#include "components/Dialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

using zelmarin::Dialogs;
using zelmarin::ScriptedDialogs;
using zelmarin::TCheckPwdForm;

namespace {

// These look controls up by object name and return null if the form has no such child of that
// type.
QLineEdit* entryOf(TCheckPwdForm& form) { return form.findChild<QLineEdit*>(QStringLiteral("EConfirmPwd")); }
QPushButton* okOf(TCheckPwdForm& form) { return form.findChild<QPushButton*>(QStringLiteral("BtnOK")); }

// Closes a dialog that a faulty build left open, so that a failing test fails instead of hanging.
void watchdog(QDialog& dialog)
{
    // The timer has the dialog as its context, so it is dropped if the dialog is destroyed first.
    // The captured reference is never used after that.
    QTimer::singleShot(5000, &dialog, [&dialog] {
        if (dialog.isVisible())
            dialog.done(QDialog::Rejected);
    });
}

} // namespace

class TestCheckPwdForm : public QObject {
    Q_OBJECT

private slots:
    // Each test function gets a freshly installed scripted backend whose recorded messages start
    // empty.
    void init() { m_dialogs = &ScriptedDialogs::install(); }
    // This resets the modal runner and the dialog backend, so one test's script does not carry
    // into the next.
    void cleanup()
    {
        TCheckPwdForm::setModalRunner({});
        Dialogs::setBackend(nullptr);
    }

    void layout()
    {
        TCheckPwdForm form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Confirm"));
        const Qt::WindowFlags flags = form.windowFlags();
        // The window type must be exactly a tool window. Customize and title hints without a close
        // button or system menu leave a bare title bar.
        QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowTitleHint));
        QVERIFY(!flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowSystemMenuHint));
        QCOMPARE(form.size(), QSize(316, 68));
        QVERIFY(form.isModal());

        QLineEdit* entry = entryOf(form);
        QVERIFY(entry);
        QCOMPARE(entry->echoMode(), QLineEdit::Password);
        const auto buttons = form.findChildren<QPushButton*>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons.first()->text(), QStringLiteral("OK"));
        QVERIFY(buttons.first()->isDefault());
        const auto labels = form.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Please confirm the entered password:"));

        // First in the tab order: the first widget the focus chain reaches that takes Tab.
        QWidget* first = form.nextInFocusChain();
        // The walk follows the chain until it reaches a widget that accepts Tab, and stops if it
        // comes back round to the form.
        while (first != &form && !(first->focusPolicy() & Qt::TabFocus))
            first = first->nextInFocusChain();
        QCOMPARE(first, entry);
    }

    void centredOnScreen()
    {
        TCheckPwdForm form;
        watchdog(form);
        // `open()` shows the form window-modal without blocking, so the test keeps running while
        // it is visible.
        form.open();
        const QRect area = form.screen()->availableGeometry();
        // A difference of 1 pixel is allowed because halving an odd size rounds.
        QVERIFY2(qAbs(form.frameGeometry().center().x() - area.center().x()) <= 1, "not centred horizontally");
        QVERIFY2(qAbs(form.frameGeometry().center().y() - area.center().y()) <= 1, "not centred vertically");
        form.done(QDialog::Accepted);
    }

    void enterPressesOk()
    {
        TCheckPwdForm form;
        watchdog(form);
        form.open();
        QTest::keyClicks(entryOf(form), QStringLiteral("abc"));
        // Return typed in the entry reaches the default OK button and accepts the dialog.
        QTest::keyClick(entryOf(form), Qt::Key_Return);
        QVERIFY(!form.isVisible());
        QCOMPARE(form.result(), int(QDialog::Accepted));
    }

    void escapeDoesNotClose()
    {
        TCheckPwdForm form;
        watchdog(form);
        form.open();
        QTest::keyClicks(entryOf(form), QStringLiteral("abc"));
        // Escape is tried on both the entry and the form. Neither closes the form or clears the
        // typed text, and only OK then closes it.
        QTest::keyClick(entryOf(form), Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QTest::keyClick(&form, Qt::Key_Escape);
        QVERIFY(form.isVisible());
        QCOMPARE(entryOf(form)->text(), QStringLiteral("abc"));
        QTest::mouseClick(okOf(form), Qt::LeftButton);
        QVERIFY(!form.isVisible());
    }

    void eachShowingEmptiesAndFocusesTheEntry()
    {
        TCheckPwdForm form;
        watchdog(form);
        // The second round shows that reopening clears the text typed in the first round and puts
        // the focus back on the entry.
        for (int round = 0; round < 2; ++round) {
            form.open();
            QCOMPARE(entryOf(form)->text(), QString());
            QCOMPARE(form.focusWidget(), entryOf(form));
            QTest::keyClicks(entryOf(form), QStringLiteral("typed"));
            QTest::keyClick(entryOf(form), Qt::Key_Return);
            QVERIFY(!form.isVisible());
        }
    }

    void confirm_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("match");
        // The match is exact: case, leading or trailing blanks and length all count, and an empty
        // entry matches only an empty password.
        QTest::newRow("same") << "secret" << "secret" << true;
        QTest::newRow("letter case differs") << "Secret" << "secret" << false;
        QTest::newRow("empty entry, empty password") << "" << "" << true;
        QTest::newRow("empty entry, password set") << "" << "secret" << false;
        QTest::newRow("trailing blank is not trimmed") << "secret " << "secret" << false;
        QTest::newRow("leading blank is not trimmed") << " secret" << "secret" << false;
        QTest::newRow("non-ASCII") << QStringLiteral("pässwörd€") << QStringLiteral("pässwörd€") << true;
        QTest::newRow("prefix only") << "secre" << "secret" << false;
    }

    void confirm()
    {
        QFETCH(QString, typed);
        QFETCH(QString, password);
        QFETCH(bool, match);
        QWidget owner;
        TCheckPwdForm form;
        watchdog(form);
        // The runner from `typing(typed)` is installed for every form and stays in place until
        // `cleanup` resets it.
        TCheckPwdForm::setModalRunner(TCheckPwdForm::typing(typed));

        // On a match nothing is shown. On a mismatch exactly one error box appears, with a fixed
        // title, fixed text and only an OK button.
        QCOMPARE(form.confirm(&owner, password), match);
        QVERIFY(!form.isVisible());
        if (match) {
            QVERIFY(m_dialogs->messages().isEmpty());
            return;
        }
        QCOMPARE(m_dialogs->messages().size(), 1);
        const Dialogs::Message& shown = m_dialogs->messages().first();
        QCOMPARE(shown.kind, Dialogs::Kind::Error);
        QCOMPARE(shown.title, QStringLiteral("Error"));
        QCOMPARE(shown.text, QStringLiteral("Passwords do not match!"));
        QCOMPARE(shown.buttons, Dialogs::Buttons::Ok);
    }

    void askAgainAfterMismatchWithEmptyEntry()
    {
        TCheckPwdForm form;
        watchdog(form);
        QStringList seenAtShow;
        QStringList answers{QStringLiteral("wrong"), QStringLiteral("right")};
        // Each run opens the form, records the entry's text at that moment, types the next answer
        // and presses Return. Exactly two answers are queued for the two `confirm` calls.
        TCheckPwdForm::setModalRunner([&](TCheckPwdForm& dialog) {
            dialog.open();
            seenAtShow << entryOf(dialog)->text();
            QTest::keyClicks(entryOf(dialog), answers.takeFirst());
            QTest::keyClick(entryOf(dialog), Qt::Key_Return);
        });
        // The first call types "wrong" and fails with one error box, and the second succeeds. Both
        // shows saw an empty entry, so the mismatched text was not kept.
        QVERIFY(!form.confirm(nullptr, QStringLiteral("right")));
        QVERIFY(form.confirm(nullptr, QStringLiteral("right")));
        QCOMPARE(seenAtShow, QStringList({QString(), QString()}));
        QCOMPARE(m_dialogs->messages().size(), 1);
    }

    // The real modal run: the entry is compared however the dialog was closed.
    void realModalRun_data()
    {
        QTest::addColumn<bool>("closeByWindow");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("match");
        QTest::newRow("Enter, right") << false << "pw" << true;
        QTest::newRow("Enter, wrong") << false << "pW" << false;
        QTest::newRow("closed by the window system, right") << true << "pw" << true;
        QTest::newRow("closed by the window system, wrong") << true << "px" << false;
    }

    void realModalRun()
    {
        QFETCH(bool, closeByWindow);
        QFETCH(QString, typed);
        QFETCH(bool, match);
        TCheckPwdForm form;
        watchdog(form);
        bool wasShown = false;
        // No runner is set here, so `confirm` runs the real modal loop. The zero-delay timer fires
        // inside that loop while the form is shown.
        QTimer::singleShot(0, &form, [&] {
            wasShown = form.isVisible();
            QTest::keyClicks(entryOf(form), typed);
            // `close()` takes the window-system path, and the entry must still be compared.
            if (closeByWindow)
                form.close();
            else
                QTest::keyClick(entryOf(form), Qt::Key_Return);
        });
        QCOMPARE(form.confirm(nullptr, QStringLiteral("pw")), match);
        // `wasShown` proves the timer ran inside the modal loop, not after `confirm` had returned.
        QVERIFY(wasShown);
        QCOMPARE(m_dialogs->messages().size(), match ? 0 : 1);
    }

    void entryIsNotKeptAfterConfirmation()
    {
        TCheckPwdForm form;
        TCheckPwdForm::setModalRunner(TCheckPwdForm::typing(QStringLiteral("secret")));
        QVERIFY(form.confirm(nullptr, QStringLiteral("secret")));
        // After a successful `confirm` the entry is empty, so the typed password is not left in
        // the widget.
        QCOMPARE(entryOf(form)->text(), QString());
    }

private:
    // This is set in `init` and points to the backend installed for the current test function.
    ScriptedDialogs* m_dialogs = nullptr;
};

// `main()` calls this; `argc` and `argv` go to `qExec`, which uses them to choose functions and
// output.
int runCheckPwdFormTests(int argc, char** argv)
{
    TestCheckPwdForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestCheckPwdForm.moc"
