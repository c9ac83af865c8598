// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QWidget>

class QFrame;
class QKeyEvent;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;

namespace zelmarin {

class THelpViewer;
class TUrlLabel;

// The small help window: the quick-start text, the maker's logo and link, and the way
// to the full help. Made once, hidden; closing it only hides it.
class TFHelp : public QWidget {
    Q_OBJECT

public:
    // The maker's web address, shown by the link and as the logo's hint.
    static const QString kMakerUrl;

    explicit TFHelp(QWidget* parent = nullptr);

    // The quick-start text: lines separated by CR LF, beginning with an empty line
    // and ending with CR LF.
    static QString QuickStartText();

    // Sets Memo2 to the quick-start text (replacing what it held) and shows the window
    // in front; used by the main window's help button.
    void showQuickStart();

    // Where "More Help..." looks for the help file, in order: beside the executable,
    // then where an installation puts it.
    static QStringList defaultHelpFileCandidates();
    void setHelpFileCandidates(const QStringList& paths);
    // The first candidate that exists, empty when none does.
    QString helpFilePath() const;

    // The help viewer, once "More Help..." has opened it (nullptr before).
    THelpViewer* helpViewer() const { return m_viewer; }

    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape closes the window, as its Close button does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createTopStrip();
    void createMemo();
    void createBottomStrip();
    void keepGuideClear();

    QFrame* Panel1 = nullptr;
    QLabel* Image2 = nullptr;
    TUrlLabel* UrlLabel1 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;
    QFrame* Panel3 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;

    QStringList m_helpFileCandidates;
    THelpViewer* m_viewer = nullptr;
};

} // namespace zelmarin
