#pragma once

#include "app/Application.h"
#include "app/FormMain.h"
#include "components/Dialogs.h"

#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace zelmarin::testing {

// Everything one test touches, pointed at a fresh temporary folder: the system's temporary
// folder (TMPDIR, with no runtime folder), the settings, the dialogs (scripted) and the files a test attaches.
class AppFixture {
public:
    AppFixture();
    ~AppFixture();
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    // What QDir::tempPath() answers during the test.
    QString tempPath() const;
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

    // The settings store the program reads; the program's own organisation and name.
    std::unique_ptr<QSettings> settings() const;
    QString settingsFile() const;

    ScriptedDialogs& dialogs() const { return *m_dialogs; }

    std::unique_ptr<TFormMain> makeWindow() const;

private:
    QTemporaryDir m_root;
    QByteArray m_savedTmpDir;
    bool m_hadTmpDir = false;
    QByteArray m_savedRuntimeDir;
    bool m_hadRuntimeDir = false;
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
