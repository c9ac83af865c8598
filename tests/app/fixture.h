// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/Application.h"
#include "app/FormMain.h"
#include "components/Dialogs.h"

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelmarin::testing {

// Everything one test touches, pointed at a fresh temporary folder: the system's temporary
// folder (TMPDIR, or TMP and TEMP on Windows; no runtime folder), the settings (on Windows registry keys of the
// test's own), the dialogs (scripted) and the files a test attaches.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // What QDir::tempPath() answers during the test.
    QString tempPath() const;
    // Points the system's temporary folder elsewhere for the rest of the test.
    void setSystemTempFolder(const QString& path) const;
    // Every file and folder below the temporary folder, relative to it.
    QStringList tempEntries() const;

    // A file outside the temporary folder, for attaching.
    QString makeFile(const QString& name, const QByteArray& bytes) const;
    QString makeFile(const QString& name, qint64 size) const;
    QString makeFolder(const QString& name) const;
    // A per-user runtime folder of this test's own (0700, beside the temporary folder); the
    // program uses it once XDG_RUNTIME_DIR names it.
    QString makeRuntimeFolder() const;
    QString sourcePath(const QString& name) const;

    // The settings stores the program reads: the user's, which it also writes, and the
    // machine-wide one it falls back to.
    std::unique_ptr<QSettings> settings() const;
    std::unique_ptr<QSettings> machineSettings() const;
    // Makes the user's store one that can be neither read nor written.
    void breakSettings() const;

    ScriptedDialogs& dialogs() const { return *m_dialogs; }

    std::unique_ptr<TFormMain> makeWindow() const;

private:
    // Windows: the full path of the test's own registry key of that name.
    QString registryKey(const QString& name) const;

    QTemporaryDir m_root;
    // The environment variables moved to the test's folder, with their values before.
    std::vector<std::pair<const char*, std::optional<QByteArray>>> m_savedEnvironment;
    QString m_registryKey;
    ScriptedDialogs* m_dialogs = nullptr;
};

// The control of that objectName, or nullptr.
template <typename T>
T* control(const QObject& window, const char* name)
{
    return window.findChild<T*>(QLatin1String(name));
}

QByteArray readAll(const QString& path);
// Makes `path` (a file, or a folder whose entries then stay) one that cannot be changed, or
// lets it go again: the immutable flag under root, whom file modes do not stop; a folder
// without write permission otherwise. False when that cannot be done here.
bool setUnchangeable(const QString& path, bool on);
// The permission bits of a path (without following a last link), or -1.
int modeOf(const QString& path);

} // namespace zelmarin::testing

// Runs a test class under the program's own application object, headless.
#define ZELMARIN_TEST_MAIN(TestObject)                                              \
    int main(int argc, char** argv)                                                 \
    {                                                                               \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                         \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                \
        zelmarin::Application app(argc, argv);                                      \
        TestObject test;                                                            \
        return QTest::qExec(&test, argc, argv);                                     \
    }
