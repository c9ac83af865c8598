#include "app/WorkFiles.h"

#include "crypto/container.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>


namespace zelmarin::WorkFiles {

namespace {

constexpr unsigned kLastNumber = 0xFFFF;
constexpr qint64 kCopyChunk = qint64(1) << 20;

constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Something (a file, a folder, even a dangling link) already holds the name.
bool nameTaken(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool makeDir(const QString& path)
{
#ifdef Q_OS_WIN
    // The temporary folder on Windows lies in the user's own profile already.
    return QDir().mkdir(path);
#else
    return QDir().mkdir(path, kPrivateDir);
#endif
}

// Tries generated names from `start` on, wrapping around, until `create` succeeds. A name
// that is taken moves on to the next one; any other failure ends the search.
template <typename Create>
QString firstFreeName(const QString& parent, unsigned start, Create create)
{
    if (parent.isEmpty() || !QFileInfo(parent).isDir())
        return {};
    unsigned number = start;
    if (number == 0 || number > kLastNumber)
        number = QRandomGenerator::global()->bounded(1U, kLastNumber + 1);
    for (unsigned tries = 0; tries < kLastNumber; ++tries) {
        const QString path = QDir(parent).filePath(generatedName(number));
        if (create(path))
            return path;
        if (!nameTaken(path))
            return {};
        number = number % kLastNumber + 1;
    }
    return {};
}

bool copyContents(QFile& in, QFile& out)
{
    QByteArray buffer(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(buffer.data(), kCopyChunk);
        if (got < 0)
            return false;
        if (got == 0)
            return out.flush();
        if (out.write(buffer.constData(), got) != got)
            return false;
    }
}

bool copyInto(const QString& source, const QString& dest, QIODevice::OpenMode destMode)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(dest);
    if (!out.open(destMode, kPrivateFile))
        return false;
    const bool copied = copyContents(in, out);
    out.close();
    if (copied && out.error() == QFileDevice::NoError)
        return true;
    // A partial copy would later pass for the whole file.
    out.remove();
    return false;
}

} // namespace

QString generatedName(unsigned number)
{
    return QStringLiteral("blo%1.tmp").arg(QString::number(number, 16).toUpper());
}

QString createUniqueDir(const QString& parent, unsigned start)
{
    return firstFreeName(parent, start, [](const QString& path) { return makeDir(path); });
}

QString createUniqueFile(const QString& dir, unsigned start)
{
    return firstFreeName(dir, start, [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile);
    });
}

bool copyToNewFile(const QString& source, const QString& dest)
{
    return copyInto(source, dest, QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool copyOverFile(const QString& source, const QString& dest)
{
    if (copyInto(source, dest, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly))
        return true;
    removeFile(dest);
    return false;
}

bool ensurePrivateDir(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return true;
    return makeDir(path);
}

bool removeFile(const QString& path)
{
    const QFileInfo info(path);
    // chmod follows links; only our own files get their read-only flag cleared.
    if (info.exists() && !info.isSymLink())
        QFile::setPermissions(path, kPrivateFile);
    QFile::remove(path);
    return !nameTaken(path);
}

qint64 fileSize(const QString& path)
{
    if (path.isEmpty())
        return -1;
    // A folder has no size of its own (Windows reports 0, Linux a block): it is no file.
    const QFileInfo info(path);
    return info.exists() && !info.isDir() ? info.size() : -1;
}

QString safeFileName(const QString& name)
{
    // The same rules as the core's, which the command-line program uses too: names agree
    // between the window and the scripts.
    const QByteArray utf8 = name.toUtf8();
    return QString::fromStdString(SafeFileName(std::string_view(utf8.constData(), std::size_t(utf8.size()))));
}

} // namespace zelmarin::WorkFiles
