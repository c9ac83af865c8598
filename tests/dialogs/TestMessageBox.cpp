// SPDX-License-Identifier: GPL-3.0-or-later
#include "DialogsTests.h"

#include "components/Dialogs.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using zelmarin::Dialogs;

class TestMessageBox : public QObject {
    Q_OBJECT

private slots:
    // A short text must not make a box so narrow that the window manager cuts its title.
    void titleFitsAboveAShortText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("buttons");
        QTest::newRow("plain") << int(Dialogs::Kind::Plain) << int(Dialogs::Buttons::Ok);
        QTest::newRow("information") << int(Dialogs::Kind::Information) << int(Dialogs::Buttons::Ok);
        QTest::newRow("warning") << int(Dialogs::Kind::Warning) << int(Dialogs::Buttons::YesNo);
        QTest::newRow("error") << int(Dialogs::Kind::Error) << int(Dialogs::Buttons::Ok);
    }

    void titleFitsAboveAShortText()
    {
        QFETCH(int, kind);
        QFETCH(int, buttons);
        const auto which = Dialogs::Kind(kind);
        const Dialogs::Message message{which, Dialogs::titleFor(which), QStringLiteral("Cannot write to file!"),
                                       Dialogs::Buttons(buttons)};
        const auto box = Dialogs::createMessageBox(nullptr, message);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QCOMPARE(box->windowTitle(), message.title);
        QCOMPARE(box->text(), message.text);
        QCOMPARE(box->buttons().size(), message.buttons == Dialogs::Buttons::YesNo ? 2 : 1);
        // The title in a large bold face, beside a window icon and three title bar buttons.
        QFont titleFont = box->font();
        titleFont.setBold(true);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
        const int needed = QFontMetrics(titleFont).horizontalAdvance(message.title) + 4 * 24;
        QVERIFY2(box->width() >= needed, qPrintable(QStringLiteral("%1 < %2").arg(box->width()).arg(needed)));
        box->close();
    }

    // Enter presses the button the question names, so that a question whose Yes loses what the
    // user has can leave it to a deliberate Y or click.
    void enterPressesTheDefaultButton_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("defaultAnswer");
        QTest::addColumn<int>("pressed");
        QTest::newRow("OK") << int(Dialogs::Buttons::Ok) << int(Dialogs::Answer::Ok) << int(QMessageBox::Ok);
        QTest::newRow("Yes") << int(Dialogs::Buttons::YesNo) << int(Dialogs::Answer::Yes) << int(QMessageBox::Yes);
        QTest::newRow("No") << int(Dialogs::Buttons::YesNo) << int(Dialogs::Answer::No) << int(QMessageBox::No);
    }

    void enterPressesTheDefaultButton()
    {
        QFETCH(int, buttons);
        QFETCH(int, defaultAnswer);
        QFETCH(int, pressed);
        Dialogs::Message message{Dialogs::Kind::Warning, Dialogs::titleFor(Dialogs::Kind::Warning),
                                 QStringLiteral("Attempt to decrypt anyway?"), Dialogs::Buttons(buttons)};
        message.defaultAnswer = Dialogs::Answer(defaultAnswer);
        const auto box = Dialogs::createMessageBox(nullptr, message);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        QTest::keyClick(box.get(), Qt::Key_Return);
        QVERIFY(box->clickedButton());
        QCOMPARE(box->clickedButton(), box->button(QMessageBox::StandardButton(pressed)));
    }

    // A diagnosis travels with a question and shows beneath its text in the same box.
    void detailShownBeneathTheText()
    {
        Dialogs::Message message{Dialogs::Kind::Warning, Dialogs::titleFor(Dialogs::Kind::Warning),
                                 QStringLiteral("Attempt to decrypt anyway?"), Dialogs::Buttons::YesNo};
        message.detail = QStringLiteral("Line 12 has 41 digits where 42 belong.");
        const auto box = Dialogs::createMessageBox(nullptr, message);
        QCOMPARE(box->text(), message.text);
        QCOMPARE(box->informativeText(), message.detail);
        QCOMPARE(Dialogs::createMessageBox(nullptr, Dialogs::Message{})->informativeText(), QString());
    }
};

int runMessageBoxTests(int argc, char** argv)
{
    TestMessageBox test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestMessageBox.moc"
