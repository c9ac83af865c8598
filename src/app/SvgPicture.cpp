// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SvgPicture.h"

#include "app/Icons.h"

#include <QPainter>

#ifdef ZELMARIN_QT_SVG
#include <QSvgRenderer>
#endif

namespace zelmarin {

#ifdef ZELMARIN_QT_SVG

SvgPicture::SvgPicture(const QString& svgPath, const QSize& size, QWidget* parent)
    : QWidget(parent)
    , m_renderer(new QSvgRenderer(svgPath, this))
{
    setFixedSize(size);
}

bool SvgPicture::isValid() const { return m_renderer->isValid(); }

void SvgPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_renderer->render(&painter, QRectF(rect()));
}

QPixmap SvgPicture::render(const QString& svgPath, const QSize& size, qreal ratio)
{
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid())
        return {};
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

#else

SvgPicture::SvgPicture(const QString& svgPath, const QSize& size, QWidget* parent)
    : QWidget(parent)
    , m_picture(Icons::fromPath(svgPath))
{
    // Say so as loudly as the SVG renderer would: a missing picture is a packaging fault.
    if (m_picture.availableSizes().isEmpty())
        qWarning("SvgPicture: cannot load %s", qPrintable(svgPath));
    setFixedSize(size);
}

bool SvgPicture::isValid() const { return !m_picture.availableSizes().isEmpty(); }

void SvgPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_picture.pixmap(size(), devicePixelRatioF()));
}

QPixmap SvgPicture::render(const QString& svgPath, const QSize& size, qreal ratio)
{
    const QIcon picture = Icons::fromPath(svgPath);
    if (picture.availableSizes().isEmpty())
        return {};
    QPixmap pixmap(size * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(QRect(QPoint(0, 0), size), picture.pixmap(size, ratio));
    return pixmap;
}

#endif

} // namespace zelmarin
