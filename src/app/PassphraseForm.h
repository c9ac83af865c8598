// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zelmarin {

// Offers a passphrase of random words from the EFF long word list (5 by default, 4 to 10),
// with its entropy and the time a search through all such passphrases takes: draw again,
// copy it, or use it. The passphrase is shown in the clear: it is meant to be read out to the
// recipient, by another channel than the message.
class TPassphraseForm : public QDialog {
    Q_OBJECT

public:
    // Stands in for exec() in tests, as TCheckPwdForm's runner does; it gets the dialog to drive.
    using ModalRunner = std::function<void(TPassphraseForm&)>;

    explicit TPassphraseForm(QWidget* parent = nullptr);
    ~TPassphraseForm() override;

    // Shows the dialog modally; the passphrase to use, or an empty string when none was chosen.
    QString choose();

    // The passphrase on show.
    QString passphrase() const;

    static void setModalRunner(ModalRunner runner);

private:
    void createControls();
    void drawAgain();
    void copyPassphrase();

    QLabel* WordsLabel = nullptr;
    QSpinBox* WordsSpin = nullptr;
    QLineEdit* EPassphrase = nullptr;
    QLabel* StrengthLabel = nullptr;
    QLabel* AdviceLabel = nullptr;
    QPushButton* BtnDrawAgain = nullptr;
    QPushButton* BtnCopy = nullptr;
    QPushButton* BtnUse = nullptr;
    QPushButton* BtnCancel = nullptr;
};

} // namespace zelmarin
