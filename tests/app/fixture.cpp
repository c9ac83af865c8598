#include "fixture.h"

#include "app/WorkFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <QProcess>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmarin::testing {

AppFixture::AppFixture()
{
    QStandardPaths::setTestModeEnabled(true);
    m_hadTmpDir = qEnvironmentVariableIsSet("TMPDIR");
    m_savedTmpDir = qgetenv("TMPDIR");
    m_hadRuntimeDir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
    // The working folder goes to the temporary folder above unless a test sets a runtime
    // folder of its own; never to the user's.
    qunsetenv("XDG_RUNTIME_DIR");
    QDir root(m_root.path());
    root.mkpath(QStringLiteral("tmp"));
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("files"));
    qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.filePath(QStringLiteral("config")));
    m_dialogs = &ScriptedDialogs::install();
}

AppFixture::~AppFixture()
{
    Dialogs::setBackend(nullptr);
    if (m_hadTmpDir)
        qputenv("TMPDIR", m_savedTmpDir);
    else
        qunsetenv("TMPDIR");
    if (m_hadRuntimeDir)
        qputenv("XDG_RUNTIME_DIR", m_savedRuntimeDir);
    else
        qunsetenv("XDG_RUNTIME_DIR");
    WorkFiles::setFreeSpaceQuery({});
}

QString AppFixture::tempPath() const { return QDir(m_root.path()).filePath(QStringLiteral("tmp")); }

QStringList AppFixture::tempEntries() const
{
    QStringList entries;
    const QDir base(tempPath());
    QDirIterator it(tempPath(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << base.relativeFilePath(it.next());
    entries.sort();
    return entries;
}

QString AppFixture::sourcePath(const QString& name) const
{
    return QDir(m_root.path()).filePath(QStringLiteral("files/") + name);
}

QString AppFixture::makeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = sourcePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file %s", qPrintable(path));
    return path;
}

QString AppFixture::makeFile(const QString& name, qint64 size) const
{
    QByteArray bytes(size, '\0');
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + i % 26);
    return makeFile(name, bytes);
}

QString AppFixture::makeFolder(const QString& name) const
{
    const QString path = sourcePath(name);
    QDir().mkpath(path);
    return path;
}

QString AppFixture::makeRuntimeFolder() const
{
    const QString path = QDir(m_root.path()).filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("cannot make the runtime folder %s", qPrintable(path));
    return path;
}

std::unique_ptr<QSettings> AppFixture::settings() const
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quorval"),
                                       QStringLiteral("Zelmarin"));
}

QString AppFixture::settingsFile() const { return settings()->fileName(); }

std::unique_ptr<TFormMain> AppFixture::makeWindow() const { return std::make_unique<TFormMain>(); }

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool setUnchangeable(const QString& path, bool on)
{
#ifdef Q_OS_UNIX
    if (::geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
    return QFileInfo(path).isDir()
        && QFile::setPermissions(path, on ? QFile::ReadOwner | QFile::ExeOwner
                                          : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#else
    Q_UNUSED(path);
    Q_UNUSED(on);
    return false;
#endif
}

int modeOf(const QString& path)
{
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
#else
    Q_UNUSED(path);
    return -1;
#endif
}

} // namespace zelmarin::testing
