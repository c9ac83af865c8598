// SPDX-License-Identifier: GPL-3.0-or-later
// Encrypt Window, Encrypt to Clipboard, Decrypt Window and Decrypt from Clipboard; the wiring
// of all six encrypt and decrypt commands of the toolbar, the password confirmation and the
// colour of the text area.
#include "app/FormMain.h"

#include "app/ArmorChoice.h"
#include "app/CheckPwdForm.h"
#include "app/CommandGuard.h"
#include "app/FileMessages.h"
#include "app/OnExit.h"
#include "app/WaitCursor.h"
#include "app/WorkFiles.h"
#include "components/GroupedLines.h"
#include "components/ReadableColor.h"
#include "crypto/armor.h"
#include "crypto/codepage.h"
#include "crypto/container.h"
#include "crypto/diagnosis.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QToolButton>

#include <functional>
#include <utility>

namespace zelmarin {

namespace {

// Encrypt Window warns from here on (bytes of all attachments together).
constexpr quint64 kLargeFilesBytes = 300000;
const QString kLargeFilesQuestion =
    QStringLiteral("The files you have chosen to encrypt may take some time due to their large size. It would be "
                   "much quicker to use the 'Encrypt to Clipboard' feature.\r\rDo you wish to continue?");
const QString kClipboardRefused =
    QStringLiteral("The text size is too large for the clipboard! You could try zipping any file attachments.");
const QColor kEncryptedColor(128, 0, 0);
const QString kDecryptingMessage = QStringLiteral("Decrypting...");

// The clipboard may refuse a text this large, or another program may take it over at once;
// only a text that can be read back counts as delivered.
bool putOnClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    return clipboard->text() == text;
}

// Whether a button's last click came from the mouse. A shortcut, Space on the button and a
// screen reader's press all count as the keyboard.
class ClickSource : public QObject {
public:
    explicit ClickSource(QAbstractButton* button)
        : QObject(button)
    {
        button->installEventFilter(this);
    }
    bool byMouse() const { return m_byMouse; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonRelease: m_byMouse = true; break;
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::Shortcut: m_byMouse = false; break;
        default: break;
        }
        return false;
    }

private:
    bool m_byMouse = false;
};

} // namespace

void TFormMain::connectCryptoCommand(QToolButton* button, bool resultInText, const std::function<void()>& command)
{
    const ClickSource* source = resultInText ? new ClickSource(button) : nullptr;
    connect(button, &QToolButton::clicked, this, [this, source, command] {
        // A control disabled or hidden on the way (the text area while it is reloaded, the list
        // while it is emptied) passes the focus on, and a dialog gives it back only to a control
        // that can still take it: the keyboard would be left on some button.
        const QPointer<QWidget> before = focusWidget();
        const bool toText = source && (before == Memo1 || !source->byMouse());
        runGuarded(this, command);
        QWidget* target = toText || !before || !before->isEnabled() || !before->isVisible() ? Memo1 : before.data();
        if (target != focusWidget())
            target->setFocus(Qt::OtherFocusReason);
    });
}

void TFormMain::wireCryptoCommands()
{
    m_memoLines = new GroupedLines(Memo1);
    m_memoNormalColor = Memo1->palette().color(QPalette::Active, QPalette::Text);

    // The program never sets the password box itself, so every change is the user's.
    connect(EPassWord, &QLineEdit::textChanged, this, [this] { FPwdChanged = true; });
    connect(Memo1, &QPlainTextEdit::textChanged, this, [this] { Memo1Change(); });

    // After Encrypt Window and Decrypt Window the keyboard is in the text area when the user
    // was there or used a key, so that Ctrl+A, Ctrl+C takes the result at once.
    connectCryptoCommand(Button1, true, [this] { EncryptText(false); });
    connectCryptoCommand(ToolButton18, false, [this] { EncryptText(true); });
    connectCryptoCommand(Button2, true, [this] { DecryptText(false); });
    connectCryptoCommand(ToolButton20, false, [this] { DecryptText(true); });
    connectCryptoCommand(ToolButton2, false, [this] { EncryptToFile(); });
    connectCryptoCommand(ToolButton3, false, [this] { DecryptFromFile(); });
    connectCommand(EPassWord, &QLineEdit::returnPressed, this, [this] { EPassWordReturn(); });
}

bool TFormMain::CheckPwd()
{
    if (!FPwdChanged || !DoubleCheckBtn->isChecked())
        return true;
    if (!CheckPwdForm->confirm(this, EPassWord->text()))
        return false;
    FPwdChanged = false;
    return true;
}

bool TFormMain::nothingToEncrypt() const { return LVFiles->count() == 0 && Memo1->document()->isEmpty(); }

void TFormMain::setKeyFromPassword()
{
    QByteArray utf8 = EPassWord->text().toUtf8();
    const SecretBytes wire =
        ToWireBytes(std::span(reinterpret_cast<const std::uint8_t*>(utf8.constData()), std::size_t(utf8.size())));
    // Qt's own copy is not ours to allocate; it is wiped by hand.
    SecureWipe(utf8.data(), std::size_t(utf8.size()));
    Blowfish1.SetKey(wire);
}

void TFormMain::setMemoColor(const QColor& color)
{
    QPalette palette = Memo1->palette();
    // On a dark background a lighter tint of the colour, so the text stays readable.
    const QColor shown = readableTextColor(color, palette.color(QPalette::Active, QPalette::Base));
    palette.setColor(QPalette::Active, QPalette::Text, shown);
    palette.setColor(QPalette::Inactive, QPalette::Text, shown);
    Memo1->setPalette(palette);
}

void TFormMain::Memo1Change()
{
    // Maroon and blue mark text just made by a command; once edited it is the user's again.
    if (Memo1->palette().color(QPalette::Active, QPalette::Text) != m_memoNormalColor)
        setMemoColor(m_memoNormalColor);
}

void TFormMain::caretToStart()
{
    QTextCursor cursor = Memo1->textCursor();
    cursor.movePosition(QTextCursor::Start);
    Memo1->setTextCursor(cursor);
}

bool TFormMain::showArmoredText(GroupedLines::Prepared armored)
{
    if (armored.text.isEmpty())
        return false;
    {
        const DisabledWhile disabled(Memo1);
        // Armored text is a million lines for 20 MB: line by line the load would take seconds.
        m_memoLines->setPrepared(std::move(armored));
    }
    setMemoColor(kEncryptedColor);
    return true;
}

void TFormMain::EncryptText(bool ToClipboard)
{
    if (nothingToEncrypt() || !CheckPwd())
        return;
    // Yes empties the window into the armored text.
    if (!ToClipboard && TotalFilesSize() > kLargeFilesBytes
        && Dialogs::askToReplace(this, Dialogs::Kind::Information, kLargeFilesQuestion) != Dialogs::Answer::Yes)
        return;
    setKeyFromPassword();
    SecretBytes container;
    QByteArray armored;
    bool tooLarge = false;
    QString scratch;
    const OnExit removeScratch([&scratch] {
        if (!scratch.isEmpty())
            WorkFiles::removeFile(scratch);
    });
    const auto accept = [&](std::uint64_t armorBytes) {
        if (ToClipboard)
            return true;
        // The text area holds no more than kMaxTextLength: a longer armor is refused before any work.
        tooLarge = armorBytes > std::uint64_t(kMaxTextLength);
        if (tooLarge)
            return false;
        // Sized, so that a text larger than the in-memory folder holds goes through the disk.
        scratch = NewWorkFile(armorBytes);
        if (scratch.isEmpty())
            throw CommandError(cannotCreateFileIn(m_attachmentStore.workDir()));
        return true;
    };
    // The text for the text area goes through a file of the working folder and is loaded from
    // there, made ready for the text area, on the work's thread; empty when it does not come
    // back whole.
    GroupedLines::Prepared shown;
    const LineGroupLimits limits = m_memoLines->limits();
    const auto throughScratch = [&scratch, &shown, &limits](QByteArray& text) {
        {
            QFile out(scratch);
            const bool written =
                out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly | QIODevice::Unbuffered)
                && WorkFiles::writeAll(out, {reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size())});
            if (!written)
                throw CommandError(cannotWriteFile(scratch, out.errorString()));
        }
        const qsizetype size = text.size();
        text.clear();
        QFile in(scratch);
        if (in.open(QIODevice::ReadOnly))
            text = in.readAll();
        if (text.size() == size)
            shown = GroupedLines::prepareLatin1(text, limits);
        text.clear();
    };
    const bool built = encipherWindow(container, armored, accept,
                                      ToClipboard ? std::function<void(QByteArray&)>() : throughScratch);
    if (tooLarge)
        Dialogs::message(this, kTooLargeToDisplay);
    if (!built)
        return;
    bool delivered = false;
    {
        // Only now, with every byte safely in the armor, is the window emptied; if the result
        // does not arrive, it gets everything back.
        const OnExit undo([&] {
            if (!delivered)
                undoBuildContainer(container, true);
        });
        Memo1->clear();
        Clear2Click();
        ShowFilesPanel();
        const WaitCursor wait;
        delivered = ToClipboard ? putOnClipboard(QString::fromLatin1(armored)) : showArmoredText(std::move(shown));
    }
    if (!delivered)
        Dialogs::message(this, ToClipboard ? kClipboardRefused : kTooLargeToDisplay);
}

void TFormMain::DecryptText(bool FromClipboard)
{
    if (!FromClipboard && Memo1->document()->isEmpty())
        return;
    if (!CheckPwd())
        return;
    setKeyFromPassword();
    TArmorBuffer armor;
    const auto source = [this, FromClipboard] {
        return (FromClipboard ? QGuiApplication::clipboard()->text() : Memo1->toPlainText()).toUtf8();
    };
    TArmorBuffer::Checked decoded;
    std::size_t messages = 0, chosen = 0;
    ArmorBlock block;
    {
        // Let go once decoded (it is twice the size of the message); read again should the
        // check fail, when its lines as they arrived tell what went wrong.
        const QByteArray text = source();
        const std::string_view view(text.constData(), std::size_t(text.size()));
        bool cutShort = false;
        const std::vector<ArmorBlock> blocks = FindArmorBlocks(view, &cutShort);
        chosen = FromClipboard ? 0 : messageAtCursor(*Memo1, blocks);
        // Decoded and deciphered off the GUI thread: the longest part of the command.
        const auto decode = [&](BackgroundWork& work) {
            // Deciphered where it lies: the armor's storage wipes itself at the end of the command.
            decoded = armor.DecodeChecked(view, blocks, chosen, [this, &work](std::span<std::uint8_t> bytes) {
                work.throwIfCancelled();
                Blowfish1.DecryptBuffer(bytes);
                work.advance(bytes.size());
                return ContainerChecksumOk(bytes);
            });
            work.throwIfCancelled();
        };
        if (runWork(kDecryptingMessage, 0, decode) == BackgroundWork::Outcome::Cancelled)
            return;
        messages = blocks.size();
        block = chosen < blocks.size() ? blocks[chosen] : ArmorBlock{0, view.size()};
        // Digits of the mail before a start banner with nothing after it are no message.
        if (!decoded.passed && blocks.empty() && cutShort) {
            const NormalCursorWhileAsking normal;
            Dialogs::message(this, cutShortNote());
            return;
        }
    }
    if (decoded.bytes.empty())
        return;
    const WaitCursor wait;
    restoreDiagnosed(decoded.bytes, [this, &source, &block, chosen] {
        const QByteArray text = source();
        // Another message than the first is diagnosed by its own lines.
        const qsizetype from = chosen ? qsizetype(block.from) : 0;
        const qsizetype to = chosen ? qsizetype(block.to) : text.size();
        return DiagnoseArmor(std::string_view(text.constData() + from, std::size_t(to - from)), Blowfish1);
    });
    if (messages > 1) {
        const NormalCursorWhileAsking normal;
        Dialogs::ask(this, Dialogs::Kind::Information, otherMessagesNote(messages, chosen), Dialogs::Buttons::Ok);
    }
    caretToStart();
}

} // namespace zelmarin
