// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SmallForm.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zelmarin {

void centreOnScreen(QWidget& window)
{
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move() places the frame, so centre the frame; where the window system has not told
    // its size yet, the frame is the client area and that is what gets centred.
    const QRect area = screen->availableGeometry();
    const QRect frame = window.frameGeometry();
    window.move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
}

QFont smallFormFont()
{
    const QString designed = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::hasFamily(designed) ? QFont(designed) : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

} // namespace zelmarin
