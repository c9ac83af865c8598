// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

class QSvgRenderer;

namespace zelmarin {

// A fixed-size picture drawn from SVG at paint time, so it stays sharp at any screen scale.
// Built without Qt SVG, it draws the PNG rendering of the picture that best fits the scale.
class SvgPicture : public QWidget {
    Q_OBJECT
public:
    SvgPicture(const QString& svgPath, const QSize& size, QWidget* parent);

    bool isValid() const;

    // The picture at svgPath drawn into a pixmap of size at the device pixel ratio; a null
    // pixmap when it cannot be loaded.
    static QPixmap render(const QString& svgPath, const QSize& size, qreal ratio);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
#ifdef ZELMARIN_QT_SVG
    QSvgRenderer* m_renderer;
#else
    QIcon m_picture;
#endif
};

} // namespace zelmarin
