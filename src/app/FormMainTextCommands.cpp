// SPDX-License-Identifier: GPL-3.0-or-later
// The text area's commands: clear, open and save a text file, print, and the editing
// commands of the text-tool row and the text area's context menu.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/FileMessages.h"
#include "app/PrintDialog.h"
#include "app/WaitCursor.h"
#include "components/ClipboardFileNames.h"
#include "components/GroupedLines.h"
#include "crypto/codepage.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QSaveFile>
#include <QTextCursor>
#include <QUrl>

#include <string>
#include <string_view>

namespace zelmarin {

namespace {

// A character takes at most three bytes in UTF-8 (a pair of characters, four), and one
// byte in Windows-1252: a larger file cannot fit the text area however it is read.
constexpr qint64 kMaxTextFileBytes = 3 * static_cast<qint64>(TFormMain::kMaxTextLength);


QString shownPath(const QString& path) { return QDir::toNativeSeparators(path); }

[[noreturn]] void tooLarge(const QString& path)
{
    throw CommandError(QStringLiteral("The file \"%1\" is too large for the text area.").arg(shownPath(path)));
}

// UTF-8 (with or without a byte order mark) when the bytes are valid UTF-8, else the
// Windows-1252 text files of older systems.
QString decodeTextFile(const QByteArray& bytes)
{
    const std::string utf8 = FromWireBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    // The mark is no part of the text (the decoder may have dropped it already). Only the UTF-8
    // reading can give this character: in Windows-1252 the mark reads "ï»¿".
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QString readTextFile(const QString& path)
{
    // A device or pipe could be read for ever; only a file on disk is a text file.
    if (!QFileInfo(path).isFile())
        throw CommandError(QStringLiteral("\"%1\" is not a file that can be read.").arg(shownPath(path)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw CommandError(cannotReadFile(path, file.errorString()));
    if (file.size() > kMaxTextFileBytes)
        tooLarge(path);
    // Read no more than can be used, in case the file grows meanwhile.
    const QByteArray bytes = file.read(kMaxTextFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        throw CommandError(cannotReadFile(path, file.errorString()));
    if (bytes.size() > kMaxTextFileBytes)
        tooLarge(path);
    QString text = decodeTextFile(bytes);
    if (text.size() > TFormMain::kMaxTextLength)
        tooLarge(path);
    return text;
}

// Written to a temporary file that replaces the old one only when complete, so a failed
// save never leaves an earlier file cut short. Unbuffered, so that a write the disk cuts short
// is seen here rather than lost in a flush that still commits.
void writeTextFile(const QString& path, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Unbuffered) || file.write(bytes) != bytes.size() || !file.commit())
        throw CommandError(cannotWriteFile(path, file.errorString()));
}

// A file manager puts the names of the files it copies on the clipboard as text too, as
// addresses or paths, one to a line. Such text is no text of the user's own.
bool onlyNamesOf(const QString& text, const QStringList& files)
{
    QStringList known;
    for (const QString& file : files)
        known << QDir::cleanPath(file);
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const QString name = line.trimmed().toString();
        if (name.isEmpty())
            continue;
        const QUrl url(name);
        const QString path = url.isLocalFile() ? url.toLocalFile() : QDir::fromNativeSeparators(name);
        if (!known.contains(QDir::cleanPath(path)))
            return false;
    }
    return true;
}

QString printJobTitle()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale;
    return locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(now.time(), QLocale::LongFormat);
}

} // namespace

void TFormMain::BtnNewClick() { Memo1->clear(); }

void TFormMain::OpenBtnClick()
{
    const QString path = Dialogs::openFile(this, OpenDialog1);
    if (path.isEmpty())
        return;
    // Kept even when reading fails: it is the name the dialog and Save offer next.
    OpenDialog1.initialName = path;
    const WaitCursor wait;
    // Large files load a group of lines to a text block, as long messages do.
    m_memoLines->setText(readTextFile(path));
}

void TFormMain::SaveBtnClick()
{
    // The name of the file last opened, never the one last saved to.
    SaveDialog1.initialName = OpenDialog1.initialName;
    const QString path = Dialogs::saveFile(this, SaveDialog1);
    if (path.isEmpty())
        return;
    const WaitCursor wait;
    writeTextFile(path, Memo1->toPlainText());
}

void TFormMain::PrintBtnClick()
{
    if (!PrintDialog1)
        PrintDialog1 = std::make_shared<QPrinter>(QPrinter::HighResolution);
    if (!PrintDialog::run(this, *PrintDialog1))
        return;
    PrintDialog1->setDocName(printJobTitle());
    const WaitCursor wait;
    Memo1->print(PrintDialog1.get());
    if (PrintDialog1->printerState() == QPrinter::Error)
        throw CommandError(QStringLiteral("The text could not be printed."));
}

void TFormMain::CutClick() { Memo1->cut(); }

void TFormMain::CopyClick()
{
    if (Memo1->textCursor().hasSelection() && !FFilesActive)
        Memo1->copy();
    else
        CopySelectedFile();
}

void TFormMain::PasteClick()
{
    // Files first; text only when the clipboard names none, even if none could be attached.
    if (!PasteFiles())
        Memo1->paste();
}

void TFormMain::insertPastedText(const QMimeData& source)
{
    const QString text = source.text();
    if (const QStringList files = fileNamesFromMimeData(&source); !files.isEmpty() && onlyNamesOf(text, files)) {
        attachNamedFiles(files);
        return;
    }
    if (text.isEmpty())
        return;
    const QTextCursor cursor = Memo1->textCursor();
    const qsizetype kept = Memo1->document()->characterCount() - 1 - (cursor.selectionEnd() - cursor.selectionStart());
    // Line ends counted as they come, so that a text the commands would refuse is refused here too.
    if (kept + text.size() > kMaxTextLength) {
        Dialogs::message(this, kTooLargeToDisplay);
        return;
    }
    const WaitCursor wait;
    m_memoLines->insertText(text);
}

void TFormMain::UndoClick() { Memo1->undo(); }

void TFormMain::Delete1Click()
{
    // Through the document, so the clipboard is not involved and Undo brings the text back.
    QTextCursor cursor = Memo1->textCursor();
    cursor.removeSelectedText();
}

void TFormMain::SelectAllClick() { Memo1->selectAll(); }

} // namespace zelmarin
