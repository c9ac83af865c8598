// SPDX-License-Identifier: GPL-3.0-or-later
// GroupedLines beside a plain QPlainTextEdit given the same text with setPlainText: whatever
// the user can read, copy, print, select or scroll must be the same in both.
#include "ComponentTests.h"

#include "components/GroupedLines.h"
#include "ToolOutput.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>
#include <tuple>
#include <vector>

using namespace zelmarin;

namespace {

// Small groups, so that a few hundred lines make many of them.
constexpr LineGroupLimits kSmallGroups{8, 60, 4};

// The sizes below keep the text area's height away from a whole number of lines: within a
// pixel of one, the edit turns a page inside a block of lines by a line more or less than over
// blocks of one line (it places lines by their rounded heights but measures the view's top
// with an unrounded one), which GroupedLines leaves as it is.
QFont fixedFont(int points) { return QFont(QStringLiteral("DejaVu Sans Mono"), points); }

QString sampleText(int lines, const QString& lineBreak)
{
    QStringList all;
    for (int i = 1; i <= lines; ++i)
        all << QStringLiteral("Line %1 of the message%2").arg(i, 3, 10, QLatin1Char('0')).arg(QString(i % 7, u'x'));
    return all.join(lineBreak);
}

// The same text area twice, side by side: one loaded through GroupedLines, one plainly.
struct TwoEdits {
    QPlainTextEdit grouped;
    QPlainTextEdit plain;
    GroupedLines* lines = nullptr;

    explicit TwoEdits(LineGroupLimits limits = kSmallGroups)
    {
        for (QPlainTextEdit* edit : {&grouped, &plain}) {
            edit->setLineWrapMode(QPlainTextEdit::NoWrap);
            // As in the program's text area. A grouped block lays out all of its lines at once,
            // so its edit may learn of a long line, and want a horizontal scroll bar, sooner.
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setFont(fixedFont(9));
            edit->resize(320, 200);
            edit->show();
        }
        lines = new GroupedLines(&grouped, limits);
    }

    void setText(const QString& text)
    {
        lines->setText(text);
        plain.setPlainText(text);
        QCoreApplication::processEvents();
    }

    // Applies the same step to both.
    template <typename Step>
    void both(Step step)
    {
        step(grouped);
        step(plain);
        QCoreApplication::processEvents();
    }
};

void placeCursor(QPlainTextEdit& edit, int position)
{
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(position);
    edit.setTextCursor(cursor);
}

int firstVisiblePosition(const QPlainTextEdit& edit) { return edit.cursorForPosition(QPoint(2, 2)).position(); }

} // namespace

class GroupedLinesTest : public QObject {
    Q_OBJECT
private slots:
    void readsBackAsSetPlainText_data();
    void readsBackAsSetPlainText();
    void scrollsAsSetPlainText_data();
    void scrollsAsSetPlainText();
    void editsAsSetPlainText();
    void tripleClickSelectsOneLine();
    void copyGivesLines();
    void printsTheSamePages();
};

void GroupedLinesTest::readsBackAsSetPlainText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("grouped");
    QTest::newRow("LF") << sampleText(40, QStringLiteral("\n")) << true;
    QTest::newRow("CR LF, ending in a break") << sampleText(40, QStringLiteral("\r\n")) + QStringLiteral("\r\n") << true;
    QTest::newRow("lone CR") << sampleText(40, QStringLiteral("\r")) << true;
    QTest::newRow("paragraph separators") << sampleText(40, QString(QChar::ParagraphSeparator)) << true;
    // setPlainText keeps these lines in one block; grouping them makes more blocks, not fewer.
    QTest::newRow("line separators") << sampleText(40, QString(QChar::LineSeparator)) << false;
    QTest::newRow("blank lines and a trailing one")
        << sampleText(12, QStringLiteral("\n\n")) + QStringLiteral("\n\r\n\n") << true;
    QTest::newRow("no-break spaces") << sampleText(20, QStringLiteral(" \u00a0\n")) << true;
    QTest::newRow("breaks only") << QStringLiteral("\n\r\n\r\r\n\n\n\n\n\n\n") << true;
    QTest::newRow("a long line among short ones")
        << sampleText(10, QStringLiteral("\n")) + QString(500, u'L') + sampleText(10, QStringLiteral("\n")) << true;
    QTest::newRow("too few lines to group") << sampleText(7, QStringLiteral("\r\n")) << false;
    QTest::newRow("empty") << QString() << false;
}

void GroupedLinesTest::readsBackAsSetPlainText()
{
    QFETCH(QString, text);
    QFETCH(bool, grouped);
    TwoEdits edits;
    edits.setText(text);

    QCOMPARE(edits.grouped.toPlainText(), edits.plain.toPlainText());
    QString raw = edits.plain.document()->toRawText();
    raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n')).replace(QChar::LineSeparator, QLatin1Char('\n'));
    QCOMPARE(edits.lines->rawText(), raw);
    QCOMPARE(edits.grouped.document()->lineCount(), edits.plain.document()->lineCount());
    QCOMPARE(edits.grouped.document()->characterCount(), edits.plain.document()->characterCount());
    // What the rest of this test file relies on: many lines do share a block.
    if (grouped)
        QVERIFY(edits.grouped.document()->blockCount() < edits.plain.document()->blockCount());
    else if (!text.contains(QChar::LineSeparator))
        QCOMPARE(edits.grouped.document()->blockCount(), edits.plain.document()->blockCount());

    // Latin-1 text loads the same.
    const QByteArray latin1 = text.toLatin1();
    if (QString::fromLatin1(latin1) == text) {
        edits.lines->setLatin1Text(latin1);
        QCOMPARE(edits.grouped.toPlainText(), edits.plain.toPlainText());
        QCOMPARE(edits.grouped.document()->lineCount(), edits.plain.document()->lineCount());
    }
}

void GroupedLinesTest::scrollsAsSetPlainText_data()
{
    QTest::addColumn<int>("groupLines");
    QTest::newRow("small groups") << kSmallGroups.groupLines;
    QTest::newRow("groups larger than a page") << 100;
}

void GroupedLinesTest::scrollsAsSetPlainText()
{
    QFETCH(int, groupLines);
    TwoEdits edits(LineGroupLimits{8, 100000, groupLines});
    edits.setText(sampleText(400, QStringLiteral("\r\n")));
    // Empty when the two edits show and scroll alike, else what differs.
    auto differences = [&edits] {
        const QScrollBar* grouped = edits.grouped.verticalScrollBar();
        const QScrollBar* plain = edits.plain.verticalScrollBar();
        QStringList differ;
        if (plain->maximum() <= 300)
            differ << QStringLiteral("the plain edit scrolls over too few lines");
        for (const auto& [name, a, b] :
             {std::tuple{"range", grouped->maximum(), plain->maximum()},
              std::tuple{"page", grouped->pageStep(), plain->pageStep()},
              std::tuple{"position", grouped->value(), plain->value()},
              std::tuple{"first line shown", firstVisiblePosition(edits.grouped), firstVisiblePosition(edits.plain)},
              std::tuple{"caret", edits.grouped.textCursor().position(), edits.plain.textCursor().position()},
              std::tuple{"anchor", edits.grouped.textCursor().anchor(), edits.plain.textCursor().anchor()}}) {
            if (a != b)
                differ << QStringLiteral("%1 %2, plainly %3").arg(QLatin1String(name)).arg(a).arg(b);
        }
        return differ.join(QStringLiteral("; "));
    };
    auto same = [&differences](const char* when) {
        const QString differ = differences();
        QVERIFY2(differ.isEmpty(), qPrintable(QLatin1String(when) + QStringLiteral(": ") + differ));
    };
    same("loaded");
    edits.both([](QPlainTextEdit& edit) { QTest::keyClick(&edit, Qt::Key_PageDown); });
    edits.both([](QPlainTextEdit& edit) { QTest::keyClick(&edit, Qt::Key_PageDown); });
    same("two pages down");
    edits.both([](QPlainTextEdit& edit) { edit.resize(260, 170); });
    same("resized");
    edits.both([](QPlainTextEdit& edit) { edit.verticalScrollBar()->setValue(217); });
    same("scroll bar dragged");
    edits.both([](QPlainTextEdit& edit) { QTest::keyClick(&edit, Qt::Key_PageUp); });
    same("a page up");
    edits.both([](QPlainTextEdit& edit) { edit.setFont(fixedFont(12)); });
    same("larger font");
    edits.both([](QPlainTextEdit& edit) { QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier); });
    same("at the end");
    // Page by page back to the top: the new top line falls on every line of a group in turn.
    for (int page = 0; page < 40; ++page) {
        edits.both([](QPlainTextEdit& edit) { QTest::keyClick(&edit, Qt::Key_PageUp); });
        same("pages up");
        if (QTest::currentTestFailed())
            return;
        if (page == 5) {
            edits.both([](QPlainTextEdit& edit) { edit.resize(290, 170); });
            same("resized far down");
        }
    }
    edits.both([](QPlainTextEdit& edit) { QTest::keyClick(&edit, Qt::Key_PageDown, Qt::ShiftModifier); });
    edits.both([](QPlainTextEdit& edit) { QTest::keyClick(&edit, Qt::Key_PageUp, Qt::ShiftModifier); });
    same("selected a page down and back up");

    // A text set plainly over a grouped one scrolls as it should too.
    edits.both([](QPlainTextEdit& edit) { edit.setPlainText(sampleText(350, QStringLiteral("\n"))); });
    edits.both([](QPlainTextEdit& edit) { edit.resize(300, 190); });
    same("replaced");
}

void GroupedLinesTest::editsAsSetPlainText()
{
    struct Case {
        const char* name;
        int line;    // where the caret starts: this line of the text...
        int column;  // ...and this column
        QList<QKeyCombination> keys;
        QString typed;  // typed after the keys
    };
    const QList<Case> cases = {
        {"down and up across groups", 2, 5, {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up}, QStringLiteral("#")},
        {"home and end", 5, 4, {Qt::Key_End, Qt::Key_Left, Qt::Key_Home, Qt::Key_Right}, QStringLiteral("#")},
        {"backspace joins a line to the one above", 6, 0, {Qt::Key_Backspace}, {}},
        {"backspace joins the first line of a group", 8, 0, {Qt::Key_Backspace}, {}},
        {"delete joins the next line", 9, 0, {Qt::Key_End, Qt::Key_Delete}, {}},
        {"return splits a line", 9, 6, {Qt::Key_Return}, QStringLiteral("split")},
        {"a selection over lines is replaced",
         10, 3,
         {QKeyCombination(Qt::ShiftModifier, Qt::Key_Down), QKeyCombination(Qt::ShiftModifier, Qt::Key_Down),
          QKeyCombination(Qt::ShiftModifier, Qt::Key_End)},
         QStringLiteral("instead")},
        {"undo of a joined line", 13, 0, {Qt::Key_Backspace, QKeyCombination(Qt::ControlModifier, Qt::Key_Z)}, {}},
        {"word by word across a line end", 14, 20,
         {QKeyCombination(Qt::ControlModifier, Qt::Key_Right), QKeyCombination(Qt::ControlModifier, Qt::Key_Right),
          QKeyCombination(Qt::ControlModifier, Qt::Key_Right)},
         QStringLiteral("#")},
    };
    const QString text = sampleText(60, QStringLiteral("\n"));
    for (const Case& c : cases) {
        TwoEdits edits;
        edits.setText(text);
        const int start = edits.plain.document()->findBlockByNumber(c.line).position() + c.column;
        edits.both([&c, start](QPlainTextEdit& edit) {
            placeCursor(edit, start);
            for (const QKeyCombination key : c.keys)
                QTest::keyClick(&edit, key.key(), key.keyboardModifiers());
            QTest::keyClicks(&edit, c.typed);
        });
        QVERIFY2(edits.grouped.toPlainText() == edits.plain.toPlainText(), c.name);
        QVERIFY2(edits.grouped.textCursor().position() == edits.plain.textCursor().position(), c.name);
        QVERIFY2(edits.grouped.textCursor().anchor() == edits.plain.textCursor().anchor(), c.name);
        QVERIFY2(edits.grouped.document()->lineCount() == edits.plain.document()->lineCount(), c.name);
    }
}

void GroupedLinesTest::tripleClickSelectsOneLine()
{
    TwoEdits edits;
    const QString text = sampleText(30, QStringLiteral("\n"));
    // Lines inside a group, at a group's end, and the very last line.
    for (const int line : {1, 2, 3, 4, 29}) {
        edits.setText(text);
        const int start = edits.plain.document()->findBlockByNumber(line).position() + 3;
        edits.both([start](QPlainTextEdit& edit) {
            placeCursor(edit, start);
            edit.ensureCursorVisible();
            QCoreApplication::processEvents();
            const QPoint at = edit.cursorRect().center();
            QTest::mouseDClick(edit.viewport(), Qt::LeftButton, {}, at);
            QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, at);
        });
        const QTextCursor plain = edits.plain.textCursor();
        const QTextCursor grouped = edits.grouped.textCursor();
        QVERIFY(plain.hasSelection());
        QCOMPARE(grouped.selectionStart(), plain.selectionStart());
        QCOMPARE(grouped.selectionEnd(), plain.selectionEnd());
    }
}

void GroupedLinesTest::copyGivesLines()
{
    TwoEdits edits;
    edits.setText(sampleText(50, QStringLiteral("\r\n")));
    const int from = edits.plain.document()->findBlockByNumber(3).position() + 5;
    const int to = edits.plain.document()->findBlockByNumber(17).position() + 2;
    QString copied[2];
    int index = 0;
    edits.both([&](QPlainTextEdit& edit) {
        QTextCursor cursor = edit.textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
        edit.copy();
        copied[index++] = QGuiApplication::clipboard()->text();
    });
    QCOMPARE(copied[0], copied[1]);
    QCOMPARE(copied[0].count(QLatin1Char('\n')), 14);
    QVERIFY(!copied[0].contains(QChar::LineSeparator));
}

void GroupedLinesTest::printsTheSamePages()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext (poppler-utils) is needed to read the printout");
    TwoEdits edits;
    edits.setText(sampleText(200, QStringLiteral("\r\n")));
    QTemporaryDir folder;
    QString printed[2];
    int index = 0;
    edits.both([&](QPlainTextEdit& edit) {
        const QString pdf = QDir(folder.path()).filePath(QStringLiteral("page%1.pdf").arg(index));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        edit.print(&printer);
        printed[index++] = testing::toolOutput(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    });
    QVERIFY(printed[1].contains(QStringLiteral("Line 200 of the message")));
    QVERIFY2(printed[1].count(QLatin1Char('\f')) >= 3, "the printout should run over several pages");
    QCOMPARE(printed[0], printed[1]);
}

int runGroupedLinesTest(int argc, char** argv)
{
    GroupedLinesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "GroupedLinesTest.moc"
