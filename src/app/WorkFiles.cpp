// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/WorkFiles.h"

#include "crypto/blowfish.h"
#include "crypto/container.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QSysInfo>

#include <filesystem>
#include <system_error>
#include <utility>

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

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

// An owner file is a few lines; anything larger is not one of ours.
constexpr qint64 kMaxOwnerRecord = 4096;
const QByteArray kOwnerHeader = QByteArrayLiteral("zelmarin working folder");

std::function<std::optional<quint64>(const QString&)>& freeSpaceQuery()
{
    static std::function<std::optional<quint64>(const QString&)> query;
    return query;
}

// A real folder (not a link to one) that this user owns.
bool isOwnDir(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::geteuid();
#else
    // The temporary folder on Windows lies in the user's own profile.
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() && !info.isJunction();
#endif
}

// The owner file's bytes when it is a regular file of this user of plausible size.
std::optional<QByteArray> readOwnerFile(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)
        || info.st_uid != ::geteuid())
        return std::nullopt;
#else
    if (!QFileInfo(path).isFile() || QFileInfo(path).isSymLink())
        return std::nullopt;
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxOwnerRecord)
        return std::nullopt;
    return file.read(kMaxOwnerRecord);
}

// The start time of process `pid` in the system's own units: nothing when there is no such
// process (or only its corpse), an empty value when it exists but its start cannot be read.
std::optional<QByteArray> processStart(qint64 pid)
{
    if (pid <= 0)
        return QByteArray();
#if defined(Q_OS_LINUX)
    if (QFileInfo::exists(QStringLiteral("/proc/self/stat"))) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QByteArray line = stat.readAll();
        // The command name in brackets may hold spaces and brackets itself; the fields after
        // it begin with the state (field 3) and hold the start time as field 22.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            return QByteArray();
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (!fields.isEmpty() && (fields.first() == "Z" || fields.first() == "X"))
            return std::nullopt;
        return fields.size() > 19 ? fields.at(19) : QByteArray();
    }
#endif
#if defined(Q_OS_WIN)
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (process == nullptr)
        return ::GetLastError() == ERROR_INVALID_PARAMETER ? std::nullopt : std::optional<QByteArray>(QByteArray());
    FILETIME created{}, exited{}, kernel{}, user{};
    DWORD code = 0;
    const bool running = ::GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    const bool timed = ::GetProcessTimes(process, &created, &exited, &kernel, &user);
    ::CloseHandle(process);
    if (!running)
        return std::nullopt;
    if (!timed)
        return QByteArray();
    return QByteArray::number((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
#elif defined(Q_OS_UNIX)
    if (::kill(pid_t(pid), 0) == 0 || errno == EPERM)
        return QByteArray();
    return std::nullopt;
#else
    return QByteArray();
#endif
}

QByteArray bootId()
{
#if defined(Q_OS_LINUX)
    QFile file(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    if (file.open(QIODevice::ReadOnly))
        return file.readAll().trimmed();
#endif
    return {};
}

QByteArray hostName() { return QSysInfo::machineHostName().toUtf8(); }

// Process ids are only comparable within one pid namespace (a sandbox or container has its own).
QByteArray pidNamespace()
{
#if defined(Q_OS_LINUX)
    char target[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", target, sizeof target - 1);
    return length > 0 ? QByteArray(target, qsizetype(length)) : QByteArray();
#else
    return {};
#endif
}

bool copyInto(const QString& source, const QString& dest, QIODevice::OpenMode destMode,
              const std::function<void(qint64)>& copied = {})
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(dest);
    if (!out.open(destMode, kPrivateFile))
        return false;
    const bool whole = copyContents(in, out, copied);
    out.close();
    if (whole && out.error() == QFileDevice::NoError)
        return true;
    // A partial copy would later pass for the whole file.
    out.remove();
    return false;
}

} // namespace

bool copyContents(QFileDevice& in, QFileDevice& out, const std::function<void(qint64)>& progress)
{
    // The chunk holds an attachment's plaintext, and wipes itself.
    SecretBytes buffer(kCopyChunk);
    bool copied = false;
    for (;;) {
        const qint64 got = in.read(reinterpret_cast<char*>(buffer.data()), kCopyChunk);
        if (got < 0)
            break;
        if (got == 0) {
            copied = out.flush();
            break;
        }
        if (out.write(reinterpret_cast<const char*>(buffer.data()), got) != got)
            break;
        if (progress)
            progress(got);
    }
    return copied;
}

std::filesystem::path fsPath(const QString& path)
{
#if defined(Q_OS_WIN)
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

bool writeAll(QFileDevice& file, std::span<const std::uint8_t> bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const qint64 wrote = file.write(reinterpret_cast<const char*>(bytes.data() + done), qint64(bytes.size() - done));
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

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

bool copyOverFile(const QString& source, const QString& dest, const std::function<void(qint64)>& copied)
{
    if (copyInto(source, dest, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::ExistingOnly, copied))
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
    // Most files simply go; asking about each first would double the cost of clearing
    // thousands of attachments.
    if (QFile::remove(path))
        return true;
    const QFileInfo info(path);
    // A read-only flag (Windows) keeps a file; chmod follows links, so only our own files get
    // it cleared.
    if (info.exists() && !info.isSymLink()) {
        QFile::setPermissions(path, kPrivateFile);
        QFile::remove(path);
    }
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
    // between the window and the scripts. A hidden file is never made, as the named copy is
    // handed to the desktop and to other programs, which would not show it.
    const QByteArray utf8 = name.toUtf8();
    return QString::fromStdString(
        VisibleFileName(SafeFileName(std::string_view(utf8.constData(), std::size_t(utf8.size())))));
}

namespace {

#if defined(Q_OS_UNIX)
// What is wrong with `path` as this user's private folder, or an empty string when nothing is.
// lstat: a link is refused even when it points at a folder of ours, as whoever made it can
// point it elsewhere later.
QString privateFolderProblem(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("%1 is a link, not a folder of your own.").arg(path);
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("%1 is not a folder.").arg(path);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("%1 belongs to another user.").arg(path);
    if ((info.st_mode & 077) != 0)
        return QStringLiteral("%1 is open to other users (mode %2).")
            .arg(path, QString::number(info.st_mode & 0777, 8).rightJustified(4, QLatin1Char('0')));
    return {};
}
#endif

} // namespace

QString runtimeParent()
{
#if defined(Q_OS_LINUX)
    const QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        return {};
    // The folder must be this user's alone; a runtime folder others can enter is not used.
    if (!privateFolderProblem(dir).isEmpty())
        return {};
    return QDir::cleanPath(dir);
#else
    return {};
#endif
}

QString privateFolderName()
{
#if defined(Q_OS_UNIX)
    return QStringLiteral("zelmarin-%1").arg(::geteuid());
#else
    return {};
#endif
}

bool sharedFolder(const QString& path)
{
#if defined(Q_OS_UNIX)
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    // Root can take any folder anyway; a folder of root's that others cannot write to is as
    // safe as our own.
    return (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (info.st_uid != ::geteuid() && info.st_uid != 0);
#else
    Q_UNUSED(path);
    return false;
#endif
}

QString tempParent(QString* problem)
{
    const QString temp = QDir::cleanPath(QDir::tempPath());
    // On Windows the temporary folder lies in the user's own profile already.
    if (!sharedFolder(temp))
        return temp;
#if defined(Q_OS_UNIX)
    // Our own folder in it keeps others out only while they cannot rename it and put a link of
    // theirs in its place between our check and our use: the folder must have the sticky bit,
    // and no user but root may own it (an owner renames anything in it).
    struct stat tempInfo {};
    if (::stat(QFile::encodeName(temp).constData(), &tempInfo) != 0
        || (tempInfo.st_uid != ::geteuid() && tempInfo.st_uid != 0) || (tempInfo.st_mode & S_ISVTX) == 0) {
        if (problem)
            *problem = QStringLiteral("%1 lets other users rename what is in it (it has no sticky bit, or "
                                      "belongs to another user).")
                           .arg(temp);
        return {};
    }
    const QString path = QDir(temp).filePath(privateFolderName());
    // Made once and then kept: a name given up at exit could be taken by another user before
    // the next run.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST) {
        if (problem)
            *problem = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const QString wrong = privateFolderProblem(path);
    if (wrong.isEmpty())
        return path;
    if (problem)
        *problem = wrong;
#else
    Q_UNUSED(problem);
#endif
    return {};
}

QString createPreferredWorkDir(QString* problem)
{
    // In memory when the system offers a private place there: decrypted files never reach the
    // disk unless they do not fit.
    const QString runtime = runtimeParent();
    if (!runtime.isEmpty()) {
        const QString dir = createWorkDir(runtime);
        if (!dir.isEmpty())
            return dir;
    }
    const QString temp = tempParent(problem);
    return temp.isEmpty() ? QString() : createWorkDir(temp);
}

QByteArray ownerRecord()
{
    static const QByteArray start = processStart(QCoreApplication::applicationPid()).value_or(QByteArray());
    return kOwnerHeader + "\npid=" + QByteArray::number(QCoreApplication::applicationPid()) + "\nstart=" + start
        + "\nboot=" + bootId() + "\nhost=" + hostName() + "\npidns=" + pidNamespace() + "\n";
}

bool ownerGone(const QByteArray& record)
{
    const QList<QByteArray> lines = record.split('\n');
    if (lines.isEmpty() || lines.first() != kOwnerHeader)
        return false;
    QByteArray pidText;
    QByteArray start;
    QByteArray boot;
    QByteArray host;
    QByteArray pidns;
    for (const QByteArray& line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key == "pid")
            pidText = value;
        else if (key == "start")
            start = value;
        else if (key == "boot")
            boot = value;
        else if (key == "host")
            host = value;
        else if (key == "pidns")
            pidns = value;
    }
    bool ok = false;
    const qint64 pid = pidText.toLongLong(&ok);
    // Another machine sharing the folder: its processes cannot be seen from here.
    if (!ok || pid <= 0 || host != hostName())
        return false;
    const QByteArray thisBoot = bootId();
    if (!boot.isEmpty() && !thisBoot.isEmpty() && boot != thisBoot)
        return true;
    // A run in another sandbox: its process id means nothing here.
    if (pidns != pidNamespace())
        return false;
    const std::optional<QByteArray> running = processStart(pid);
    if (!running)
        return true;
    // The id now belongs to a process that started at another time.
    return !start.isEmpty() && !running->isEmpty() && *running != start;
}

namespace {

bool writeOwnerFile(const QString& dir)
{
    QFile owner(QDir(dir).filePath(QLatin1String(kOwnerFileName)));
    const QByteArray record = ownerRecord();
    const bool written = owner.open(QIODevice::WriteOnly | QIODevice::NewOnly, kPrivateFile)
        && owner.write(record) == record.size() && owner.flush();
    owner.close();
    return written && owner.error() == QFileDevice::NoError;
}

} // namespace

QString createWorkDir(const QString& parent)
{
    const QString dir = createUniqueDir(parent);
    if (dir.isEmpty())
        return {};
    if (writeOwnerFile(dir))
        return dir;
    QDir(dir).removeRecursively();
    return {};
}

bool removeWorkDir(const QString& dir, int* error)
{
    namespace fs = std::filesystem;
    const QString ownerPath = QDir(dir).filePath(QLatin1String(kOwnerFileName));
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool othersLeft = false;
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == QLatin1String(kOwnerFileName))
            continue;
        if (entry.isDir() && !entry.isSymLink()) {
            // A named copy's folder; removeRecursively removes links inside it, never their targets.
            QDir(entry.filePath()).removeRecursively();
            othersLeft = othersLeft || QFileInfo::exists(entry.filePath());
        } else {
            othersLeft = !removeFile(entry.filePath()) || othersLeft;
        }
    }
    std::error_code code;
    if (othersLeft) {
        code = std::make_error_code(std::errc::directory_not_empty);
    } else {
        removeFile(ownerPath);
        fs::remove(fsPath(dir), code);
        // The folder stays (its parent will not let it go): it is still ours to remove later.
        if (code)
            writeOwnerFile(dir);
    }
    if (error)
        *error = code.value();
    return !code;
}

int removeLeftoverDirs(const QString& parent)
{
    if (parent.isEmpty())
        return 0;
    int removed = 0;
    const QDir folder(parent);
    const QStringList names = folder.entryList({QStringLiteral("blo*.tmp")},
                                               QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QString dir = folder.filePath(name);
        if (!isOwnDir(dir))
            continue;
        const std::optional<QByteArray> record = readOwnerFile(QDir(dir).filePath(QLatin1String(kOwnerFileName)));
        if (record && ownerGone(*record) && removeWorkDir(dir))
            ++removed;
    }
    return removed;
}

int removeLeftoverDirs()
{
    const QString temp = QDir::cleanPath(QDir::tempPath());
    QStringList parents{runtimeParent(), temp};
#if defined(Q_OS_UNIX)
    // Looked at, never made: only a folder that passes the same check as for use.
    const QString ownTemp = QDir(temp).filePath(privateFolderName());
    if (privateFolderProblem(ownTemp).isEmpty())
        parents << ownTemp;
#endif
    parents.removeDuplicates();
    int removed = 0;
    for (const QString& parent : std::as_const(parents))
        removed += removeLeftoverDirs(parent);
    return removed;
}

std::optional<quint64> freeSpace(const QString& path)
{
    if (const auto& query = freeSpaceQuery())
        return query(path);
#if defined(Q_OS_UNIX)
    // Asked once per attachment: QStorageInfo would read the whole mount table each time.
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return quint64(info.f_bavail) * quint64(info.f_frsize);
#else
    const QStorageInfo storage(path);
    if (!storage.isValid() || storage.bytesAvailable() < 0)
        return std::nullopt;
    return quint64(storage.bytesAvailable());
#endif
}

void setFreeSpaceQuery(std::function<std::optional<quint64>(const QString&)> query)
{
    freeSpaceQuery() = std::move(query);
}

} // namespace zelmarin::WorkFiles
