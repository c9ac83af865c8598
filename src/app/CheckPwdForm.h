// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace zelmarin {

// Asks for the password a second time before a command uses a newly typed one.
// Made once and reused for every confirmation. It has no Cancel button and ignores
// Escape: the user always answers with an entry, and that entry is what gets compared.
class TCheckPwdForm : public QDialog {
    Q_OBJECT

public:
    // Stands in for exec() during a confirmation; it gets the dialog to drive.
    using ModalRunner = std::function<void(TCheckPwdForm&)>;

    explicit TCheckPwdForm(QWidget* parent = nullptr);

    // Shows the dialog modally, then compares its entry with `password` exactly
    // (case-sensitive, nothing trimmed), however the dialog was closed. A mismatch
    // shows the error "Passwords do not match!" over `messageParent` and returns false.
    bool confirm(QWidget* messageParent, const QString& password);

    // Replaces the modal run of every confirmation (an empty runner restores exec()),
    // so that tests of the commands can answer without a nested event loop.
    static void setModalRunner(ModalRunner runner);
    // A runner that shows the dialog, types `text` into the entry and presses Enter.
    static ModalRunner typing(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();

    QLabel* Label1 = nullptr;
    QLineEdit* EConfirmPwd = nullptr;
    QPushButton* BtnOK = nullptr;
};

} // namespace zelmarin
