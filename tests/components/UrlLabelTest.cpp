// SPDX-License-Identifier: GPL-3.0-or-later
#include "ComponentTests.h"

#include "components/Dialogs.h"
#include "components/UrlLabel.h"

#include <QLabel>
#include <QTest>

using namespace zelmarin;

class UrlLabelTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void looksLikeALink();
    void clickOpensTarget_data();
    void clickOpensTarget();
    void widensWithLongerAddress();
    void hintFollowsShowHint();
};

// Resets the dialog backend after each test, so the scripted one installed by clickOpensTarget
// does not carry into later tests.
void UrlLabelTest::cleanup() { Dialogs::setBackend(nullptr); }

// Checks a fresh label's defaults: 13 pixels tall, a hand cursor, the placeholder hint, a web
// link, a blue underlined caption showing the address, and a width equal to the caption's.
void UrlLabelTest::looksLikeALink()
{
    QWidget form;
    TUrlLabel link(&form);
    QCOMPARE(link.height(), 13);
    QCOMPARE(link.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(link.Hint(), QStringLiteral("Put here the Hint for your site link!"));
    QCOMPARE(link.Choose(), TUrlLabel::ltURL);
    QVERIFY(link.ShowHint());
    QVERIFY(!link.URLorEMAIL().isEmpty());
    QCOMPARE(link.caption()->text(), link.URLorEMAIL());
    QVERIFY(link.caption()->font().underline());
    QCOMPARE(link.caption()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QCOMPARE(link.width(), link.caption()->width());
}

// An e-mail address gains a mailto scheme, a web address that has a scheme opens unchanged, and
// one without a scheme gets http in front.
void UrlLabelTest::clickOpensTarget_data()
{
    QTest::addColumn<TUrlLabel::LinkType>("kind");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::newRow("e-mail") << TUrlLabel::ltEMAIL << QStringLiteral("someone@example.org")
                            << QStringLiteral("mailto:someone@example.org");
    QTest::newRow("web address as written") << TUrlLabel::ltURL << QStringLiteral("https://example.org/a?b=c")
                                            << QStringLiteral("https://example.org/a?b=c");
    QTest::newRow("web address without scheme") << TUrlLabel::ltURL << QStringLiteral("www.example.org")
                                                 << QStringLiteral("http://www.example.org");
}

void UrlLabelTest::clickOpensTarget()
{
    QFETCH(TUrlLabel::LinkType, kind);
    QFETCH(QString, address);
    QFETCH(QString, opened);
    // Installs the scripted backend, which records the addresses it is asked to open; cleanup
    // removes it again.
    ScriptedDialogs& dialogs = ScriptedDialogs::install();
    QWidget form;
    // The form owns the label through the parent, so no delete is needed.
    auto* link = new TUrlLabel(&form);
    link->setChoose(kind);
    link->setURLorEMAIL(address);
    form.show();
    // Clicks are sent only after the window is exposed, so the caption can receive them.
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    // Only the left button opens the target; the right click must leave the list empty.
    QTest::mouseClick(link->caption(), Qt::RightButton);
    QVERIFY(dialogs.openedUrls().isEmpty());
    QTest::mouseClick(link->caption(), Qt::LeftButton);
    QCOMPARE(dialogs.openedUrls().size(), 1);
    QCOMPARE(dialogs.openedUrls().first().toString(), opened);
}

void UrlLabelTest::widensWithLongerAddress()
{
    QWidget form;
    TUrlLabel link(&form);
    link.setURLorEMAIL(QStringLiteral("a@b.c"));
    // Width after a short address, compared below once a longer one is set.
    const int narrow = link.width();
    link.setURLorEMAIL(QStringLiteral("a.much.longer.address@somewhere.example.org"));
    QVERIFY2(link.width() > narrow, qPrintable(QStringLiteral("%1 -> %2").arg(narrow).arg(link.width())));
    // The width tracks the caption's size hint while the height stays fixed at 13.
    QCOMPARE(link.width(), link.caption()->sizeHint().width());
    QCOMPARE(link.height(), 13);
}

void UrlLabelTest::hintFollowsShowHint()
{
    QWidget form;
    TUrlLabel link(&form);
    link.setHint(QStringLiteral("Click here"));
    QCOMPARE(link.toolTip(), QStringLiteral("Click here"));
    QVERIFY(link.caption()->toolTip().isEmpty());  // hovering the caption shows the control's hint
    // Hiding the hint clears the tooltip but keeps the text, which comes back when the hint is
    // shown again.
    link.setShowHint(false);
    QVERIFY(link.toolTip().isEmpty());
    link.setShowHint(true);
    QCOMPARE(link.toolTip(), QStringLiteral("Click here"));
}

int runUrlLabelTest(int argc, char** argv)
{
    // Entry point like the other test classes; it returns QTest::qExec's result.
    UrlLabelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "UrlLabelTest.moc"
