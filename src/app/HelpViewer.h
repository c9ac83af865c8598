// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTextBrowser>
#include <QWidget>

#include <optional>

class QHideEvent;
class QKeyEvent;
class QPushButton;
class QResizeEvent;
class QUrl;

namespace zelmarin {

// The guide's page: a class of its own so that screen readers are told what it is.
class TGuidePage : public QTextBrowser {
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;
};

// The program's own window for reading the help file: a browser with Contents,
// Back and Forward. Links inside the help stay here; web and mail links go to the desktop.
// Escape closes it; the size the user gives it is kept for the next time. Save Web Page
// writes a copy of the web page installed beside the guide, for a recipient without the program.
class THelpViewer : public QWidget {
    Q_OBJECT

public:
    explicit THelpViewer(QWidget* parent = nullptr);

    // Loads `path` at its first page and brings the window to the front.
    void openHelpFile(const QString& path);
    // Moves and sizes the window so that its frame (title and borders included) takes `frame`.
    void placeFrame(const QRect& frame);
    // The size of the window with its frame (an estimate before the window manager has framed it).
    QSize frameSize() const;

    // Where a window of frame size `wanted` goes in `area` without covering `keepClear`: beside
    // it at full size, else beside it a little smaller; nothing when there is no room for that.
    static std::optional<QRect> placeBeside(const QRect& keepClear, const QSize& wanted, const QRect& area);

    // The title of the page shown, empty when it has none.
    QString pageTitle() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void followLink(const QUrl& url);
    void showContents();
    void updateTitle();
    void saveWebPage();

    QPushButton* BtnContents = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnForward = nullptr;
    QPushButton* BtnSaveWebPage = nullptr;
    TGuidePage* Browser = nullptr;
    QString m_helpFile;  // the guide shown; the web page lies beside it
    bool m_placing = false;
    QSize m_chosenSize;  // the last size the user (or the window manager) gave, invalid before
};

} // namespace zelmarin
