#include "app/SvgPicture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace zelmarin {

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

} // namespace zelmarin
