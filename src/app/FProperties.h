// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace zelmarin {

// Shows the name and size of one attachment. Made once and reused.
class TFProperties : public QDialog {
    Q_OBJECT

public:
    // Stands in for exec() when the dialog is shown; it gets the dialog to drive.
    using ModalRunner = std::function<void(TFProperties&)>;

    explicit TFProperties(QWidget* parent = nullptr);

    // The size as the dialog shows it: "N Bytes" below 1 KB, "N KB" below 1 MB,
    // else megabytes with two decimals in the user's notation, e.g. "1.50 MB".
    // Takes 64 bits so that files of 2 GiB and more read right.
    static QString SizeText(qint64 size);

    // Fills the dialog from the file at `path` and shows it modally. A path that names
    // nothing shows nothing and returns false.
    bool ShowFileProperties(const QString& path);

    // Replaces the modal run (an empty runner restores exec()).
    static void setModalRunner(ModalRunner runner);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();

    QLabel* Label1 = nullptr;
    QLineEdit* LFilename = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* LSize = nullptr;
    QPushButton* BtnOK = nullptr;
};

} // namespace zelmarin
