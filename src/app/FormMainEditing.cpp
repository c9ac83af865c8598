// SPDX-License-Identifier: GPL-3.0-or-later
// Wiring of the text area's and the attachment list's commands, and the rule that decides
// whether Copy works on the selected text or on the selected attachment.
#include "app/FormMain.h"

#include "app/CommandGuard.h"
#include "app/EventTap.h"
#include "components/DragDropFiles.h"

#include <QAction>
#include <QEvent>
#include <QFocusEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QToolButton>

#include <algorithm>

namespace zelmarin {

namespace {

// The list is entered when the user moves there by click or key; regaining the focus after a
// menu or after a switch to another program is no such move and must not touch the text.
bool entersByUser(const QEvent& event)
{
    if (event.type() != QEvent::FocusIn)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent&>(event).reason();
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

bool entersByTab(const QEvent& event)
{
    if (event.type() != QEvent::FocusIn)
        return false;
    const Qt::FocusReason reason = static_cast<const QFocusEvent&>(event).reason();
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason;
}

bool isLeftClick(const QEvent& event)
{
    return event.type() == QEvent::MouseButtonRelease
        && static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
}

} // namespace

void TFormMain::createEditingCommands()
{
    DragDropFuncs = new TDragDropFiles(this);
    DragDropFuncs->setObjectName(QStringLiteral("DragDropFuncs"));

    const auto command = [this](auto* sender, auto signal, void (TFormMain::*handler)()) {
        connectCommand(sender, signal, this, [this, handler] { (this->*handler)(); });
    };
    command(BtnNew, &QToolButton::clicked, &TFormMain::BtnNewClick);
    command(OpenBtn, &QToolButton::clicked, &TFormMain::OpenBtnClick);
    command(SaveBtn, &QToolButton::clicked, &TFormMain::SaveBtnClick);
    command(PrintBtn, &QToolButton::clicked, &TFormMain::PrintBtnClick);
    command(SpeedButton2, &QToolButton::clicked, &TFormMain::CutClick);
    command(SpeedButton1, &QToolButton::clicked, &TFormMain::CopyClick);
    command(SpeedButton3, &QToolButton::clicked, &TFormMain::PasteClick);
    command(SpeedButton4, &QToolButton::clicked, &TFormMain::UndoClick);
    command(SelAllBtn, &QToolButton::clicked, &TFormMain::SelectAllClick);
    command(Undo1, &QAction::triggered, &TFormMain::UndoClick);
    command(Cut1, &QAction::triggered, &TFormMain::CutClick);
    command(Copy1, &QAction::triggered, &TFormMain::CopyClick);
    command(Paste1, &QAction::triggered, &TFormMain::PasteClick);
    command(Delete1, &QAction::triggered, &TFormMain::Delete1Click);
    command(SelectAll1, &QAction::triggered, &TFormMain::SelectAllClick);

    command(Open1, &QAction::triggered, &TFormMain::Open1Click);
    command(LVFiles, &QListWidget::itemDoubleClicked, &TFormMain::Open1Click);
    command(SaveAs1, &QAction::triggered, &TFormMain::SaveAs1Click);
    command(Copy2, &QAction::triggered, &TFormMain::Copy2Click);
    command(BtnCopyFile, &QToolButton::clicked, &TFormMain::BtnCopyFileClick);
    command(Paste2, &QAction::triggered, &TFormMain::Paste2Click);
    command(BtnPasteFile, &QToolButton::clicked, &TFormMain::BtnPasteFileClick);
    command(Properties1, &QAction::triggered, &TFormMain::Properties1Click);

    // In the attachment list the desktop's keys work on the selected file, as in a file manager.
    const auto listKey = [this](const QKeySequence& keys, void (TFormMain::*handler)()) {
        auto* shortcut = new QShortcut(keys, LVFiles, nullptr, nullptr, Qt::WidgetShortcut);
        connectCommand(shortcut, &QShortcut::activated, this, [this, handler] { (this->*handler)(); });
    };
    listKey(QKeySequence::Copy, &TFormMain::Copy2Click);
    listKey(QKeySequence::Paste, &TFormMain::Paste2Click);
    listKey(QKeySequence::Delete, &TFormMain::Clear1Click);
    listKey(QKeySequence(Qt::Key_Return), &TFormMain::Open1Click);
    listKey(QKeySequence(Qt::Key_Enter), &TFormMain::Open1Click);

    // The caret moving counts as a selection change: the text is the side Copy works on again.
    command(Memo1, &QPlainTextEdit::selectionChanged, &TFormMain::Memo1SelectionChange);
    command(Memo1, &QPlainTextEdit::cursorPositionChanged, &TFormMain::Memo1SelectionChange);
    // Both only watch: the list's own handling (selection, dragging) runs as usual.
    new EventTap(LVFiles, [this](const QEvent& event) {
        if (entersByUser(event))
            runGuarded(this, [this] { LVFilesEnter(); });
        // Reached by Tab, the row with the focus frame is the one the keys and the menu work on;
        // the list itself only marks it.
        if (entersByTab(event) && !selectedRow() && LVFiles->count() > 0)
            LVFiles->setCurrentRow(std::max(0, LVFiles->currentRow()), QItemSelectionModel::ClearAndSelect);
        return false;
    });
    // Released, not pressed: the press has selected the row by then.
    new EventTap(LVFiles->viewport(), [this](const QEvent& event) {
        if (isLeftClick(event))
            runGuarded(this, [this] { LVFilesClick(); });
        return false;
    });
}

QListWidgetItem* TFormMain::selectedRow() const
{
    const QList<QListWidgetItem*> selected = LVFiles->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

void TFormMain::LVFilesClick() { FFilesActive = true; }

void TFormMain::Memo1SelectionChange()
{
    if (selectedRow() != nullptr)
        LVFiles->clearSelection();
    FFilesActive = false;
}

void TFormMain::LVFilesEnter()
{
    // Collapsing the selection runs Memo1SelectionChange, which clears any row selected
    // before; the click that brought the focus here selects its row afterwards.
    QTextCursor cursor = Memo1->textCursor();
    if (cursor.hasSelection()) {
        cursor.setPosition(cursor.selectionStart());
        Memo1->setTextCursor(cursor);
    }
}

} // namespace zelmarin
