// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/UrlLabel.h"

#include "components/Dialogs.h"

#include <QLabel>
#include <QMouseEvent>

namespace zelmarin {

namespace {

constexpr char kPlaceholderAddress[] = "http://www.example.com/";

} // namespace

TUrlLabel::TUrlLabel(QWidget* parent) : QWidget(parent), m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("UrlLabel"));
    m_label->setObjectName(QStringLiteral("UrlLabelCaption"));
    QFont font = m_label->font();
    font.setUnderline(true);
    m_label->setFont(font);
    QPalette palette = m_label->palette();
    // Pure blue, set through WindowText, the role the label draws its text in.
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    m_label->setPalette(palette);
    // The caption covers the whole control, so its clicks are caught through this filter rather
    // than the control's own mouse events.
    m_label->installEventFilter(this);
    setCursor(Qt::PointingHandCursor);
    m_hint = QStringLiteral("Put here the Hint for your site link!");
    updateToolTip();
    // Sizing happens here, so a new control is already as wide as the placeholder address.
    setURLorEMAIL(QString::fromLatin1(kPlaceholderAddress));
}

QString TUrlLabel::URLorEMAIL() const { return m_label->text(); }

void TUrlLabel::setURLorEMAIL(const QString& address)
{
    m_label->setText(address);
    // adjustSize gives the caption its natural width; the height is then forced to kHeight for
    // caption and control, and setFixedSize keeps layouts from stretching it.
    m_label->adjustSize();
    const int width = m_label->width();
    m_label->setGeometry(0, 0, width, kHeight);
    setFixedSize(width, kHeight);
}

void TUrlLabel::setHint(const QString& hint)
{
    m_hint = hint;
    updateToolTip();
}

void TUrlLabel::setShowHint(bool show)
{
    m_showHint = show;
    updateToolTip();
}

// The caption has no hint of its own, so hovering it shows the control's.
void TUrlLabel::updateToolTip() { setToolTip(m_showHint ? m_hint : QString()); }

QUrl TUrlLabel::linkTarget() const
{
    const QString address = URLorEMAIL();
    if (m_choose == ltEMAIL)
        return QUrl(QStringLiteral("mailto:") + address);
    QUrl url(address);
    // The desktop takes "www.example.com" as a web address; a bare QUrl would take it
    // for a relative file name that nothing can open.
    if (url.scheme().isEmpty())
        url = QUrl::fromUserInput(address);
    return url;
}

void TUrlLabel::Click() { Dialogs::openUrl(linkTarget()); }

bool TUrlLabel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // As with a button, a release counts only for the left button and only while still over
        // the caption, so dragging off cancels the click.
        if (mouse->button() == Qt::LeftButton && m_label->rect().contains(mouse->position().toPoint())) {
            Click();
            // Consumed, so the label sees no release of its own.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelmarin
