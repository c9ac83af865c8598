// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/CheckPwdForm.h"

#include "app/SmallForm.h"
#include "components/Dialogs.h"
#include "components/PasswordStars.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace zelmarin {

namespace {

const QString kMismatch = QStringLiteral("Passwords do not match!");

TCheckPwdForm::ModalRunner& modalRunner()
{
    static TCheckPwdForm::ModalRunner runner;
    return runner;
}

} // namespace

TCheckPwdForm::TCheckPwdForm(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("CheckPwdForm"));
    setWindowTitle(QStringLiteral("Confirm"));
    setFixedSize(316, 68);
    setFont(smallFormFont());
    setModal(true);
    createControls();
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TCheckPwdForm::createControls()
{
    // Made in tab order: the entry comes first so that typing goes straight into it.
    EConfirmPwd = new QLineEdit(this);
    EConfirmPwd->setObjectName(QStringLiteral("EConfirmPwd"));
    EConfirmPwd->setEchoMode(QLineEdit::Password);
    showPasswordAsStars(EConfirmPwd);
    EConfirmPwd->setGeometry(8, 32, 217, 23);

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(233, 31, 75, 25);
    BtnOK->setDefault(true);

    Label1 = new QLabel(QStringLiteral("Please confirm the entered password:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 10);
    Label1->adjustSize();
    Label1->setBuddy(EConfirmPwd);
}

bool TCheckPwdForm::confirm(QWidget* messageParent, const QString& password)
{
    if (const ModalRunner& runner = modalRunner())
        runner(*this);
    else
        exec();
    const bool match = EConfirmPwd->text() == password;
    // The hidden dialog lives for the whole run; it should not keep the secret.
    EConfirmPwd->clear();
    if (!match)
        Dialogs::ask(messageParent, Dialogs::Kind::Error, kMismatch, Dialogs::Buttons::Ok);
    return match;
}

void TCheckPwdForm::setModalRunner(ModalRunner runner) { modalRunner() = std::move(runner); }

TCheckPwdForm::ModalRunner TCheckPwdForm::typing(const QString& text)
{
    return [text](TCheckPwdForm& form) {
        form.open();
        form.EConfirmPwd->insert(text);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(form.EConfirmPwd, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(form.EConfirmPwd, &release);
    };
}

void TCheckPwdForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
    EConfirmPwd->clear();
    EConfirmPwd->setFocus(Qt::OtherFocusReason);
}

void TCheckPwdForm::keyPressEvent(QKeyEvent* event)
{
    // Without a Cancel there is no way to back out: Escape must not close the dialog.
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace zelmarin
