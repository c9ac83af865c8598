#pragma once

#include <QWidget>

class QPushButton;
class QTextBrowser;
class QUrl;

namespace zelmarin {

// The program's own window for reading the help file: a browser with Contents,
// Back and Forward. Links inside the help stay here; web and mail links go to the desktop.
class THelpViewer : public QWidget {
    Q_OBJECT

public:
    explicit THelpViewer(QWidget* parent = nullptr);

    // Loads `path` at its first page and brings the window to the front.
    void openHelpFile(const QString& path);

    // The title of the page shown, empty when it has none.
    QString pageTitle() const;

private:
    void createControls();
    void followLink(const QUrl& url);
    void showContents();
    void updateTitle();

    QPushButton* BtnContents = nullptr;
    QPushButton* BtnBack = nullptr;
    QPushButton* BtnForward = nullptr;
    QTextBrowser* Browser = nullptr;
};

} // namespace zelmarin
