// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

namespace zelmarin {

// The one way the program asks the user anything or hands a file to the desktop.
// Commands call these functions; the real backend shows QMessageBox / QFileDialog and
// uses QDesktopServices, the scripted backend (tests) answers from a queue and records
// everything that was asked, so no test ever waits on a modal dialog.
class Dialogs {
public:
    enum class Kind { Plain, Information, Warning, Error };
    enum class Buttons { Ok, YesNo };
    enum class Answer { Ok, Yes, No };
    enum class FileMode { Open, OpenMany, Save };

    struct Message {
        Kind kind = Kind::Plain;
        QString title;
        QString text;
        Buttons buttons = Buttons::Ok;
        bool errorIcon = false;  // the general error report: plain title, error icon
        QString detail = {};     // shown beneath the text, in the same box (empty: none)
        // The button Enter presses: Ok, or Yes or No for a question.
        Answer defaultAnswer = Answer::Ok;
    };

    struct FileRequest {
        FileMode mode = FileMode::Open;
        QString title;
        QString filter;         // "Description|*.ext", as the layout names it
        QString defaultSuffix;  // without or with the leading dot
        QString initialName;    // proposed file name (may hold a folder)
        bool confirmOverwrite = false;
    };

    class Backend {
    public:
        virtual ~Backend() = default;
        virtual Answer show(QWidget* parent, const Message& message) = 0;
        // Empty list: cancelled.
        virtual QStringList chooseFiles(QWidget* parent, const FileRequest& request) = 0;
        virtual bool openUrl(const QUrl& url) = 0;
    };

    // A plain message box titled "Zelmarin" with OK.
    static void message(QWidget* parent, const QString& text);
    // A typed dialog titled "Information", "Warning" or "Error" with its icon; a detail, when
    // given, is shown beneath the text.
    static Answer ask(QWidget* parent, Kind kind, const QString& text, Buttons buttons, const QString& detail = {});
    // A Yes/No question whose Yes replaces or loses what the user has: Enter answers No, and
    // Yes is one key (Y) or click away.
    static Answer askToReplace(QWidget* parent, Kind kind, const QString& text, const QString& detail = {});
    // The general error report: title "Zelmarin", error icon, the error's text, OK.
    static void errorReport(QWidget* parent, const QString& text);

    // File dialogs; an empty result means cancelled.
    static QString openFile(QWidget* parent, const FileRequest& request);
    static QStringList openFiles(QWidget* parent, const FileRequest& request);
    static QString saveFile(QWidget* parent, const FileRequest& request);

    // Asks the desktop to open a file or address with its associated program.
    static bool openUrl(const QUrl& url);

    // Replaces the backend (nullptr restores the real one).
    static void setBackend(std::unique_ptr<Backend> backend);
    static Backend& backend();

    static QString titleFor(Kind kind);

    // The message box the real backend shows, wide enough for its whole title.
    static std::unique_ptr<QMessageBox> createMessageBox(QWidget* parent, const Message& message);
    // The width a window needs for the title bar to show the whole title.
    static int titleRoom(const QWidget& window, const QString& title);
};

// Test backend: queue answers and file names before triggering a command, then assert
// what was asked. An unexpected question answers No (or OK) and a file dialog without a
// queued name is cancelled, so a test fails on its assertions instead of hanging.
class ScriptedDialogs : public Dialogs::Backend {
public:
    struct FileAsked {
        QWidget* parent = nullptr;
        Dialogs::FileRequest request;
    };

    void setNextAnswer(Dialogs::Answer answer) { m_answers.push_back(answer); }
    // One entry per dialog; an empty list cancels that dialog.
    void setNextFiles(const QStringList& files) { m_files.push_back(files); }
    void setNextFile(const QString& file) { m_files.push_back(file.isEmpty() ? QStringList{} : QStringList{file}); }
    void setOpenUrlResult(bool ok) { m_openUrlResult = ok; }

    const QList<Dialogs::Message>& messages() const { return m_messages; }
    const QList<FileAsked>& fileDialogs() const { return m_fileDialogs; }
    const QList<QUrl>& openedUrls() const { return m_openedUrls; }
    void clearRecords();

    Dialogs::Answer show(QWidget* parent, const Dialogs::Message& message) override;
    QStringList chooseFiles(QWidget* parent, const Dialogs::FileRequest& request) override;
    bool openUrl(const QUrl& url) override;

    // Installs a fresh scripted backend and returns it (owned by Dialogs).
    static ScriptedDialogs& install();

private:
    std::deque<Dialogs::Answer> m_answers;
    std::deque<QStringList> m_files;
    QList<Dialogs::Message> m_messages;
    QList<FileAsked> m_fileDialogs;
    QList<QUrl> m_openedUrls;
    bool m_openUrlResult = true;
};

} // namespace zelmarin
