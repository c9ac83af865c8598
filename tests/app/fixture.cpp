// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixture.h"

#include "app/WorkFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include "app/Settings.h"

#include <array>

#include <QProcess>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelmarin::testing {

namespace {

#ifdef Q_OS_WIN
// GetTempPath reads TMP, then TEMP.
constexpr std::array kTempVariables = {"TMP", "TEMP"};
const QString kTestKeys = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quorval\\ZelmarinTests");
#else
constexpr std::array kTempVariables = {"TMPDIR"};
#endif

} // namespace

// Builds a private root with tmp, config, system and files folders, points the temporary-folder
// variables and every QSettings scope and format into it, and installs scripted dialogs; the
// destructor undoes each of these.
AppFixture::AppFixture()
{
    // Qt's test mode sends QStandardPaths' writable locations to test folders rather than the
    // user's own.
    QStandardPaths::setTestModeEnabled(true);
    QDir root(m_root.path());
    root.mkpath(QStringLiteral("tmp"));
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("system"));
    root.mkpath(QStringLiteral("files"));
    // Both the value and whether the variable was set at all are kept, so the destructor can tell
    // an unset variable from an empty one.
    for (const char* variable : kTempVariables) {
        std::optional<QByteArray> saved;
        if (qEnvironmentVariableIsSet(variable))
            saved = qgetenv(variable);
        m_savedEnvironment.emplace_back(variable, saved);
    }
    // The working folder goes to the temporary folder above unless a test sets a runtime
    // folder of its own; never to the user's.
    m_savedEnvironment.emplace_back("XDG_RUNTIME_DIR", qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")
                                                           ? std::optional(qgetenv("XDG_RUNTIME_DIR"))
                                                           : std::nullopt);
    qunsetenv("XDG_RUNTIME_DIR");
    // Every temporary-folder variable now names tmp, so temporary files made by the code under
    // test land there and tempEntries can list them.
    setSystemTempFolder(tempPath());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, root.filePath(QStringLiteral("system")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, root.filePath(QStringLiteral("system")));
#ifdef Q_OS_WIN
    // The registry is one for the whole user: each test gets keys of its own under a test key.
    m_registryKey = QUuid::createUuid().toString(QUuid::WithoutBraces);
    ConfirmPasswordSetting::setRegistryKeys(registryKey(QStringLiteral("User")),
                                            registryKey(QStringLiteral("Machine")));
#endif
    // The destructor clears this backend first, before anything else is restored.
    m_dialogs = &ScriptedDialogs::install();
}

AppFixture::~AppFixture()
{
    Dialogs::setBackend(nullptr);
    // A saved value is put back; nullopt means the variable was unset when the fixture began, so
    // it is unset again.
    for (const auto& [variable, saved] : m_savedEnvironment) {
        if (saved)
            qputenv(variable, *saved);
        else
            qunsetenv(variable);
    }
#ifdef Q_OS_WIN
    ConfirmPasswordSetting::setRegistryKeys({}, {});
    // Drops the whole subtree of this test's keys under the shared test key.
    QSettings(kTestKeys, QSettings::NativeFormat).remove(m_registryKey);
#endif
    // Resets any free-space query a test put in place, so it cannot reach the next test.
    WorkFiles::setFreeSpaceQuery({});
}

QString AppFixture::tempPath() const { return QDir(m_root.path()).filePath(QStringLiteral("tmp")); }

// The path goes in with native separators and the file-system encoding, as the platform's own temp
// lookup reads it.
void AppFixture::setSystemTempFolder(const QString& path) const
{
    for (const char* variable : kTempVariables)
        qputenv(variable, QFile::encodeName(QDir::toNativeSeparators(path)));
}

// Walks tmp recursively, hidden and system entries included, and returns paths relative to it,
// sorted so a test can compare with a fixed list, e.g. "work/a.txt".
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

// Missing parent folders are made first; any failure to write every byte ends the test run through
// qFatal.
QString AppFixture::makeFile(const QString& name, const QByteArray& bytes) const
{
    const QString path = sourcePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write the test file %s", qPrintable(path));
    return path;
}

// Fills with the alphabet over and over: size 3 gives "abc", and byte 27 is 'b'.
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

// The folder is owner-only (read, write, search); if it cannot be made or restricted, the run
// stops.
QString AppFixture::makeRuntimeFolder() const
{
    const QString path = QDir(m_root.path()).filePath(QStringLiteral("runtime"));
    if (!QDir().mkpath(path) || !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        qFatal("cannot make the runtime folder %s", qPrintable(path));
    return path;
}

std::unique_ptr<QSettings> AppFixture::settings() const
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(registryKey(QStringLiteral("User")), QSettings::NativeFormat);
#else
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Quorval"), QStringLiteral("Zelmarin"));
    // With fallbacks off, reads see only the user-scope file and never values from the system
    // scope.
    settings->setFallbacksEnabled(false);
    return settings;
#endif
}

std::unique_ptr<QSettings> AppFixture::machineSettings() const
{
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(registryKey(QStringLiteral("Machine")), QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::SystemScope, QStringLiteral("Quorval"),
                                       QStringLiteral("Zelmarin"));
#endif
}

QString AppFixture::registryKey(const QString& name) const
{
#ifdef Q_OS_WIN
    // For example, "User" gives the test key, then this fixture's UUID, then "User", one level
    // below the other.
    return QStringLiteral("%1\\%2\\%3").arg(kTestKeys, m_registryKey, name);
#else
    Q_UNUSED(name);
    return {};
#endif
}

// Makes the user settings store impossible to open or write.
void AppFixture::breakSettings() const
{
#ifdef Q_OS_WIN
    // A key name longer than the registry's 255 characters can be neither opened nor created.
    ConfirmPasswordSetting::setRegistryKeys(registryKey(QString(300, QLatin1Char('x'))),
                                            registryKey(QStringLiteral("Machine")));
#else
    // A folder where the settings file belongs.
    QDir().mkpath(settings()->fileName());
#endif
}

std::unique_ptr<TFormMain> AppFixture::makeWindow() const { return std::make_unique<TFormMain>(); }

QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Returns whether the path was made unchangeable (or changeable again).
bool setUnchangeable(const QString& path, bool on)
{
#ifdef Q_OS_UNIX
    // Permission bits do not stop the root user, so the immutable attribute is set through chattr
    // instead, and success is its exit code 0.
    if (::geteuid() == 0)
        return QProcess::execute(QStringLiteral("chattr"), {on ? QStringLiteral("+i") : QStringLiteral("-i"), path}) == 0;
    // Without root only a folder can be locked: dropping its write bit stops entries being added
    // or removed, while a file gives false.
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
    // Keeps the permission bits with setuid, setgid and sticky; lstat reports a link's own mode,
    // e.g. an owner-only folder gives 0700 (448).
    return static_cast<int>(info.st_mode & 07777);
#else
    Q_UNUSED(path);
    return -1;
#endif
}

} // namespace zelmarin::testing
