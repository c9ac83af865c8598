// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/QtClipboardPort.h"

#include "components/ComTypes.h"
#include "components/FileListBlock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace zelmarin {

namespace {

QClipboard* systemClipboard()
{
    // Without a QGuiApplication, as in a console or test run, there is no clipboard, and open()
    // then fails.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

bool QtClipboardPort::open()
{
    // A second open() before close() fails; each open starts with nothing owned and nothing
    // pending.
    if (m_open || systemClipboard() == nullptr)
        return false;
    m_open = true;
    m_owned = false;
    m_pending.reset();
    return true;
}

bool QtClipboardPort::empty()
{
    if (!m_open)
        return false;
    // The system clipboard is cleared at once, while the new content is gathered in m_pending
    // until close().
    systemClipboard()->clear();
    m_pending = std::make_unique<QMimeData>();
    m_owned = true;
    return true;
}

bool QtClipboardPort::setData(std::uint16_t format, const QByteArray& block)
{
    // Like the desktop's clipboard, nothing is taken from a caller that has not taken it over.
    if (!m_open || !m_owned || format != com::kCfHDrop)
        return false;
    // An unreadable block returns false before anything is set, so m_pending keeps what it had.
    return fillFileList(*m_pending, block);
}

bool QtClipboardPort::close()
{
    if (!m_open)
        return false;
    m_open = false;
    // QClipboard takes ownership of the released data; when nothing was set, the clipboard stays
    // as empty() left it.
    if (m_pending && !m_pending->formats().isEmpty())
        systemClipboard()->setMimeData(m_pending.release());
    m_pending.reset();
    return true;
}

bool QtClipboardPort::fillFileList(QMimeData& mime, const QByteArray& block)
{
    const std::optional<QStringList> paths = parseFileListBlock(block);
    if (!paths)
        return false;
    QList<QUrl> urls;
    QByteArray copied("copy");
    for (const QString& path : *paths) {
        const QUrl url = QUrl::fromLocalFile(path);
        urls.append(url);
        copied.append('\n').append(url.toEncoded());
    }
    mime.setUrls(urls);
    mime.setData(QString::fromLatin1(kGnomeCopiedFilesMimeType), copied);
    mime.setData(QString::fromLatin1(kHDropMimeType), block);
    return true;
}

} // namespace zelmarin
