// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/Dialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>

namespace zelmarin {

namespace {

// "Text Files|*.txt" becomes "Text Files (*.txt)" for Qt's dialogs.
QString qtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    return out.join(QStringLiteral(";;"));
}

class RealDialogs : public Dialogs::Backend {
public:
    Dialogs::Answer show(QWidget* parent, const Dialogs::Message& message) override
    {
        const std::unique_ptr<QMessageBox> box = Dialogs::createMessageBox(parent, message);
        const int result = box->exec();
        if (message.buttons == Dialogs::Buttons::YesNo)
            return result == QMessageBox::Yes ? Dialogs::Answer::Yes : Dialogs::Answer::No;
        return Dialogs::Answer::Ok;
    }

    QStringList chooseFiles(QWidget* parent, const Dialogs::FileRequest& request) override
    {
        QFileDialog dialog(parent, request.title, QString(), qtFilter(request.filter));
        if (!request.initialName.isEmpty())
            dialog.selectFile(request.initialName);
        QString suffix = request.defaultSuffix;
        if (suffix.startsWith(QLatin1Char('.')))
            suffix.remove(0, 1);
        dialog.setDefaultSuffix(suffix);
        switch (request.mode) {
        case Dialogs::FileMode::Open:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            break;
        case Dialogs::FileMode::OpenMany:
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFiles);
            break;
        case Dialogs::FileMode::Save:
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
            break;
        }
        if (dialog.exec() != QDialog::Accepted)
            return {};
        return dialog.selectedFiles();
    }

    bool openUrl(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

std::unique_ptr<Dialogs::Backend>& backendSlot()
{
    static std::unique_ptr<Dialogs::Backend> slot;
    return slot;
}

QString firstOf(const QStringList& files) { return files.isEmpty() ? QString() : files.first(); }

} // namespace

std::unique_ptr<QMessageBox> Dialogs::createMessageBox(QWidget* parent, const Message& message)
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (message.kind) {
    case Kind::Plain: icon = QMessageBox::NoIcon; break;
    case Kind::Information: icon = QMessageBox::Information; break;
    case Kind::Warning: icon = QMessageBox::Warning; break;
    case Kind::Error: icon = QMessageBox::Critical; break;
    }
    if (message.errorIcon)
        icon = QMessageBox::Critical;
    const auto buttons = message.buttons == Buttons::YesNo ? (QMessageBox::Yes | QMessageBox::No)
                                                           : QMessageBox::StandardButtons(QMessageBox::Ok);
    // Some texts break their lines with a bare CR; a label would run them together.
    const auto shown = [](QString text) {
        return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    };
    auto box = std::make_unique<QMessageBox>(icon, message.title, shown(message.text), buttons, parent);
    if (message.buttons == Buttons::YesNo)
        box->setDefaultButton(message.defaultAnswer == Answer::No ? QMessageBox::No : QMessageBox::Yes);
    if (!message.detail.isEmpty())
        box->setInformativeText(shown(message.detail));
    // A short text makes a narrow box, and the window manager cuts the title to fit; the box
    // sizes itself to its layout, so the layout is made wide enough for the whole title.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(titleRoom(*box, message.title), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

int Dialogs::titleRoom(const QWidget& window, const QString& title)
{
    // Window managers letter titles larger and bolder than the text, beside an icon and up to
    // three buttons.
    QFont titleFont = window.font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    const QFontMetrics metrics(titleFont);
    const int buttonRoom = 4 * (metrics.height() + 12);
    return metrics.horizontalAdvance(title) + buttonRoom;
}

QString Dialogs::titleFor(Kind kind)
{
    switch (kind) {
    case Kind::Information: return QStringLiteral("Information");
    case Kind::Warning: return QStringLiteral("Warning");
    case Kind::Error: return QStringLiteral("Error");
    case Kind::Plain: break;
    }
    return QStringLiteral("Zelmarin");
}

void Dialogs::setBackend(std::unique_ptr<Backend> newBackend) { backendSlot() = std::move(newBackend); }

Dialogs::Backend& Dialogs::backend()
{
    auto& slot = backendSlot();
    if (!slot)
        slot = std::make_unique<RealDialogs>();
    return *slot;
}

void Dialogs::message(QWidget* parent, const QString& text)
{
    backend().show(parent, Message{Kind::Plain, titleFor(Kind::Plain), text, Buttons::Ok});
}

Dialogs::Answer Dialogs::ask(QWidget* parent, Kind kind, const QString& text, Buttons buttons, const QString& detail)
{
    const Answer enter = buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
    return backend().show(parent, Message{kind, titleFor(kind), text, buttons, false, detail, enter});
}

Dialogs::Answer Dialogs::askToReplace(QWidget* parent, Kind kind, const QString& text, const QString& detail)
{
    return backend().show(parent, Message{kind, titleFor(kind), text, Buttons::YesNo, false, detail, Answer::No});
}

void Dialogs::errorReport(QWidget* parent, const QString& text)
{
    backend().show(parent, Message{Kind::Plain, titleFor(Kind::Plain), text, Buttons::Ok, true});
}

QString Dialogs::openFile(QWidget* parent, const FileRequest& request)
{
    FileRequest r = request;
    r.mode = FileMode::Open;
    return firstOf(backend().chooseFiles(parent, r));
}

QStringList Dialogs::openFiles(QWidget* parent, const FileRequest& request)
{
    FileRequest r = request;
    r.mode = FileMode::OpenMany;
    return backend().chooseFiles(parent, r);
}

QString Dialogs::saveFile(QWidget* parent, const FileRequest& request)
{
    FileRequest r = request;
    r.mode = FileMode::Save;
    return firstOf(backend().chooseFiles(parent, r));
}

bool Dialogs::openUrl(const QUrl& url) { return backend().openUrl(url); }

void ScriptedDialogs::clearRecords()
{
    m_messages.clear();
    m_fileDialogs.clear();
    m_openedUrls.clear();
}

Dialogs::Answer ScriptedDialogs::show(QWidget*, const Dialogs::Message& message)
{
    m_messages.push_back(message);
    if (message.buttons == Dialogs::Buttons::Ok)
        return Dialogs::Answer::Ok;
    if (m_answers.empty())
        return Dialogs::Answer::No;
    const Dialogs::Answer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

QStringList ScriptedDialogs::chooseFiles(QWidget* parent, const Dialogs::FileRequest& request)
{
    m_fileDialogs.push_back(FileAsked{parent, request});
    if (m_files.empty())
        return {};
    QStringList files = m_files.front();
    m_files.pop_front();
    return files;
}

bool ScriptedDialogs::openUrl(const QUrl& url)
{
    m_openedUrls.push_back(url);
    return m_openUrlResult;
}

ScriptedDialogs& ScriptedDialogs::install()
{
    auto scripted = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& ref = *scripted;
    Dialogs::setBackend(std::move(scripted));
    return ref;
}

} // namespace zelmarin
