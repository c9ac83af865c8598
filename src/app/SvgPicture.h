#pragma once

#include <QWidget>

class QSvgRenderer;

namespace zelmarin {

// A fixed-size picture drawn from SVG at paint time, so it stays sharp at any screen scale.
class SvgPicture : public QWidget {
    Q_OBJECT
public:
    SvgPicture(const QString& svgPath, const QSize& size, QWidget* parent);

    bool isValid() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSvgRenderer* m_renderer;
};

} // namespace zelmarin
