// SPDX-License-Identifier: GPL-3.0-or-later
// The strength meter under the password box and the passphrase generator beside it.
#include "fixture.h"

#include "app/CheckPwdForm.h"
#include "app/PassphraseForm.h"
#include "strength/Passphrase.h"
#include "strength/PasswordStrength.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include <memory>
#include <unordered_set>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

// What a screen reader is told of the meter: the bar's name and description, and its value.
struct Heard {
    QString name;
    QString description;
    double value = 0;
};

// Asks Qt's accessibility layer for the widget's interface, the layer a screen reader reads. With
// no interface it returns a default Heard (empty strings, value 0). With no value interface only
// the value stays 0. An empty description can therefore also mean that nothing is exposed at all.
Heard heard(QWidget* bar)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(bar);
    if (!face)
        return {};
    Heard result{face->text(QAccessible::Name), face->text(QAccessible::Description), 0};
    if (QAccessibleValueInterface* value = face->valueInterface())
        result.value = value->currentValue().toDouble();
    return result;
}

// QString::split keeps empty parts by default, so an empty passphrase still yields one empty
// element. Word counts are only meaningful for a non-empty passphrase.
QStringList wordsOf(const QString& passphrase)
{
    return passphrase.split(QLatin1Char(strength::kWordSeparator));
}

} // namespace

class TestPasswordHelp : public QObject {
    Q_OBJECT

private slots:
    // Each test function gets a fresh fixture and main window, so the password box starts empty.
    // The wait for exposure matters because the isVisible checks and simulated key clicks need a
    // window that is really on screen.
    void init()
    {
        m_fx = std::make_unique<AppFixture>();
        m_window = m_fx->makeWindow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    // The modal runners are static and their lambdas capture a finished test's locals by
    // reference, so they are cleared before anything else. The window goes before the fixture that
    // made it.
    void cleanup()
    {
        TPassphraseForm::setModalRunner({});
        TCheckPwdForm::setModalRunner({});
        m_window.reset();
        m_fx.reset();
    }

    void meterFollowsTheTyping()
    {
        if (!strength::haveEstimator())
            QSKIP("this build has no strength estimate");
        QLineEdit* box = password();
        auto* bar = control<QProgressBar>(*m_window, "PwdStrengthBar");
        auto* text = control<QLabel>(*m_window, "PwdStrengthText");
        QVERIFY(bar && text);
        // Nothing while the box is empty.
        QVERIFY(!bar->isVisible() && !text->isVisible());
        QCOMPARE(heard(bar).description, QString());

        box->setFocus();
        // Keys are sent one at a time, so the meter is updated per keystroke rather than by a
        // single setText.
        QTest::keyClicks(box, QStringLiteral("passwor"));
        QVERIFY(bar->isVisible() && text->isVisible());
        QCOMPARE(heard(bar).name, QStringLiteral("Password strength"));
        QCOMPARE(heard(bar).description, QStringLiteral("Weak: a graphics card finds this in under a second"));
        QCOMPARE(text->toolTip(), heard(bar).description);
        // Kept so the later strong reading can be shown to move the bar's value upward.
        const double weakValue = heard(bar).value;

        // Each key changes what is heard; the strong verdict comes with the last words.
        QTest::keyClicks(box, QStringLiteral("d gumball outlet ravage smog yodel"));
        const Heard strong = heard(bar);
        QVERIFY2(strong.description.startsWith(QStringLiteral("Strong: a graphics card finds this in about ")),
                 qPrintable(strong.description));
        QVERIFY(strong.description.endsWith(QStringLiteral("years")));
        QVERIFY(strong.value > weakValue);
        // The whole sentence where it fits; in a narrow window the time comes right after the
        // verdict, so that what is cut off is never the time.
        const QString duration = strong.description.mid(strong.description.indexOf(QStringLiteral("about ")));
        // The current width allows either form. At 360 pixels the check after the loop demands the
        // shortened one, since the full sentence starts "Strong: a graphics card".
        for (const int width : {m_window->width(), 360}) {
            m_window->resize(width, m_window->height());
            // Lets the resize and the label's relayout run before its text is read.
            QApplication::processEvents();
            QVERIFY2(text->text() == strong.description
                         || text->text().startsWith(QStringLiteral("Strong: ") + duration.left(8)),
                     qPrintable(text->text()));
        }
        QVERIFY2(text->text().startsWith(QStringLiteral("Strong: ") + duration.left(8)), qPrintable(text->text()));

        // Back to empty: nothing shown, nothing said.
        box->selectAll();
        // Empties the box through a key event, the same path a user takes, rather than calling
        // clear().
        QTest::keyClick(box, Qt::Key_Backspace);
        QVERIFY(!bar->isVisible() && !text->isVisible());
        QCOMPARE(heard(bar).description, QString());
        QCOMPARE(text->text(), QString());
    }

    // Each row pairs a password with whether the meter must call it weak. The rows cover common
    // words, keyboard patterns, repetition, short random text, mixed characters and a word
    // passphrase.
    void meterGivesTheCommandLinesVerdicts_data()
    {
        // The same passwords as the estimate's own table; zelmarin-cli warns exactly for the weak.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("weak");
        QTest::newRow("common") << "iloveyou" << true;
        QTest::newRow("keyboard walk") << "1qaz2wsx3edc" << true;
        QTest::newRow("repeated") << QString(64, QLatin1Char('a')) << true;
        QTest::newRow("eight letters") << "kqzmtrvb" << true;
        QTest::newRow("twelve mixed") << "Xk3mP9qL2vNw" << false;
        QTest::newRow("five words") << "gumball outlet ravage smog yodel" << false;
    }

    void meterGivesTheCommandLinesVerdicts()
    {
        if (!strength::haveEstimator())
            QSKIP("this build has no strength estimate");
        QFETCH(QString, typed);
        QFETCH(bool, weak);
        password()->setText(typed);
        // Reads the description straight from the widget property instead of through heard(). The
        // two comparisons below require exactly one of the two prefixes.
        const QString said = control<QProgressBar>(*m_window, "PwdStrengthBar")->accessibleDescription();
        QCOMPARE(said.startsWith(QStringLiteral("Weak: ")), weak);
        QCOMPARE(said.startsWith(QStringLiteral("Strong: ")), !weak);
    }

    void generatedPassphraseIsConfirmedLikeATypedOne()
    {
        QString offered;
        // Stands in for the dialog's modal run: it opens the form, records the drawn passphrase,
        // then accepts it with Use.
        TPassphraseForm::setModalRunner([&offered](TPassphraseForm& form) {
            form.open();
            offered = form.passphrase();
            control<QPushButton>(form, "BtnUse")->click();
        });
        int confirmations = 0;
        // Counts each time confirmation is asked for and answers with whatever the password box
        // then holds, so a generated passphrase is confirmed just as a typed one would be.
        TCheckPwdForm::setModalRunner([&](TCheckPwdForm& form) {
            ++confirmations;
            TCheckPwdForm::typing(password()->text())(form);
        });
        // Double-checking is switched on first, so that taking a generated passphrase has to go
        // through confirmation.
        control<QToolButton>(*m_window, "DoubleCheckBtn")->setChecked(true);
        control<QToolButton>(*m_window, "GeneratePwdBtn")->click();
        QCOMPARE(wordsOf(offered).size(), strength::kDefaultWords);
        QCOMPARE(password()->text(), offered);
        QCOMPARE(QApplication::focusWidget(), password());
        // Taken, not yet confirmed: the first command asks for it again, the second does not.
        memo()->setPlainText(QStringLiteral("hello"));
        control<QToolButton>(*m_window, "Button1")->click();
        QCOMPARE(confirmations, 1);
        QVERIFY(memo()->toPlainText().contains(QStringLiteral("START CUT/COPY HERE")));
        control<QToolButton>(*m_window, "Button2")->click();
        QCOMPARE(confirmations, 1);
        QCOMPARE(memo()->toPlainText(), QStringLiteral("hello"));
    }

    void cancelledGeneratorLeavesThePasswordAlone()
    {
        password()->setText(QStringLiteral("typed before"));
        TPassphraseForm::setModalRunner([](TPassphraseForm& form) {
            form.open();
            control<QPushButton>(form, "BtnCancel")->click();
        });
        control<QToolButton>(*m_window, "GeneratePwdBtn")->click();
        QCOMPARE(password()->text(), QStringLiteral("typed before"));
    }

    void generatorDrawsCopiesAndCounts()
    {
        // Built directly rather than through a modal runner, so its controls can be driven step by
        // step.
        TPassphraseForm form(m_window.get());
        form.open();
        auto* spin = control<QSpinBox>(form, "WordsSpin");
        auto* strengthText = control<QLabel>(form, "StrengthLabel");
        QCOMPARE(spin->minimum(), 4);
        QCOMPARE(spin->maximum(), 10);
        QCOMPARE(spin->value(), 5);
        // 7,776 words give log2(7776) ≈ 12.925 bits each. Five words give 5 × 12.925 ≈ 64.6 bits,
        // the figure shown.
        QCOMPARE(strengthText->text(),
                 QStringLiteral("5 words from a list of 7,776: 64.6 bits. A graphics card finds this in about 56,000 "
                                "years, one processor core in about 26 million years."));
        QVERIFY(control<QLabel>(form, "AdviceLabel")->text().contains(QStringLiteral("by telephone")));

        const std::unordered_set<std::string_view> list(strength::kEffWordList.begin(), strength::kEffWordList.end());
        QSet<QString> seen;
        // The counts cover the minimum, the maximum and a middle value. Each change must draw a
        // new passphrase of exactly that many words from the list.
        for (const int count : {4, 10, 7}) {
            spin->setValue(count);
            const QStringList words = wordsOf(form.passphrase());
            QCOMPARE(words.size(), count);
            for (const QString& word : words)
                QVERIFY2(list.contains(word.toStdString()), qPrintable(word));
            QVERIFY(strengthText->text().startsWith(QString::number(count) + QStringLiteral(" words")));
            seen.insert(form.passphrase());
        }
        control<QPushButton>(form, "BtnDrawAgain")->click();
        seen.insert(form.passphrase());
        // Three counts plus one redraw must give four different passphrases. The redraw must
        // therefore differ from the seven-word one drawn before it.
        QCOMPARE(seen.size(), 4);

        control<QPushButton>(form, "BtnCopy")->click();
        const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(copied->text(), form.passphrase());
        // Besides the text, the copy carries KDE's password-manager hint MIME type with the value
        // "secret". Clipboard managers that honour this hint keep the entry out of their history.
        QCOMPARE(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
        // Every direct child widget needs an object name. A failure reports the class of the
        // unnamed widget.
        for (const QWidget* child : form.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            QVERIFY2(!child->objectName().isEmpty(), child->metaObject()->className());
    }

private:
    // Looks the control up by object name on each call, so it always refers to the current window.
    QLineEdit* password() const { return control<QLineEdit>(*m_window, "EPassWord"); }
    QPlainTextEdit* memo() const { return control<QPlainTextEdit>(*m_window, "Memo1"); }

    // Declared before m_window, so even without cleanup() the window is destroyed before the
    // fixture.
    std::unique_ptr<AppFixture> m_fx;
    std::unique_ptr<TFormMain> m_window;
};

ZELMARIN_TEST_MAIN(TestPasswordHelp)
#include "test_passwordhelp.moc"
