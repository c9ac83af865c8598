// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window benchmarks share: one temporary folder for the settings and the temporary
// files, so that a run never touches the user's, and scripted dialogs in place of real ones.

#include "components/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zelmarin::bench {

// Before the application object exists: the offscreen platform unless another is asked for,
// and the temporary folder moved into `root`. Returns root's folder, or an invalid QDir
// ("") when root could not be made.
inline QDir prepareFolders(const QTemporaryDir& root)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!root.isValid())
        return QDir(QString());
    const QDir rootDir(root.path());
    for (const char* sub : {"tmp", "config"})
        rootDir.mkpath(QLatin1String(sub));
    qputenv("TMPDIR", QFile::encodeName(rootDir.filePath(QStringLiteral("tmp"))));
    return rootDir;
}

// Once the application object exists: settings inside rootDir, dialogs scripted.
inline ScriptedDialogs& isolateSettings(const QDir& rootDir)
{
    QStandardPaths::setTestModeEnabled(true);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, rootDir.filePath(QStringLiteral("config")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, rootDir.filePath(QStringLiteral("config")));
    return ScriptedDialogs::install();
}

} // namespace zelmarin::bench
