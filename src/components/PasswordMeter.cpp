// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/PasswordMeter.h"

#include "crypto/secret.h"
#include "strength/PasswordStrength.h"
#include "strength/SearchTime.h"

#include <QByteArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <span>

namespace zelmarin {

namespace {

// Bits at which the bar is full: about 10^15 years for one graphics card.
constexpr int kFullBar = 100;
constexpr int kBarWidth = 40;
constexpr qreal kSmallestPointSize = 6.0;

} // namespace

TPasswordMeter::TPasswordMeter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PwdMeter"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    PwdStrengthBar = new QProgressBar(this);
    PwdStrengthBar->setObjectName(QStringLiteral("PwdStrengthBar"));
    PwdStrengthBar->setRange(0, kFullBar);
    PwdStrengthBar->setTextVisible(false);
    PwdStrengthBar->setFixedSize(kBarWidth, 10);
    PwdStrengthBar->setAccessibleName(QStringLiteral("Password strength"));
    layout->addWidget(PwdStrengthBar, 0, Qt::AlignVCenter);

    PwdStrengthText = new QLabel(this);
    PwdStrengthText->setObjectName(QStringLiteral("PwdStrengthText"));
    PwdStrengthText->setAccessibleName(QStringLiteral("Password strength"));
    // The row's buttons have fixed widths; the sentence is what gives way.
    PwdStrengthText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(PwdStrengthText, 1);

    setPassword({});
}

void TPasswordMeter::setPassword(const QString& password)
{
    std::optional<double> bits;
    if (!password.isEmpty()) {
        QByteArray utf8 = password.toUtf8();
        bits = strength::estimateBits(std::span(reinterpret_cast<const std::uint8_t*>(utf8.constData()),
                                                std::size_t(utf8.size())));
        // Qt's own copy is not ours to allocate; it is wiped by hand.
        SecureWipe(utf8.data(), std::size_t(utf8.size()));
    }
    if (!bits) {
        m_sentence.clear();
        m_compact.clear();
        PwdStrengthBar->setValue(0);
    } else {
        const QString verdict = strength::isWeak(*bits) ? QStringLiteral("Weak") : QStringLiteral("Strong");
        m_sentence = QStringLiteral("%1: %2").arg(verdict, QString::fromStdString(strength::graphicsCardSentence(*bits)));
        const double seconds = strength::searchSeconds(*bits, strength::kGraphicsCardGuessesPerSecond);
        m_compact = QStringLiteral("%1: %2 on a graphics card")
                        .arg(verdict, QString::fromStdString(strength::durationText(seconds)));
        PwdStrengthBar->setValue(std::clamp(int(std::lround(*bits)), 1, kFullBar));
    }
    PwdStrengthBar->setAccessibleDescription(m_sentence);
    PwdStrengthText->setAccessibleDescription(m_sentence);
    PwdStrengthText->setToolTip(m_sentence);
    PwdStrengthBar->setVisible(bits.has_value());
    PwdStrengthText->setVisible(bits.has_value());
    fitText();
}

QString TPasswordMeter::sentence() const
{
    return m_sentence;
}

void TPasswordMeter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitText();
}

void TPasswordMeter::fitText()
{
    // A smaller size of the font first; only a sentence that does not fit even then loses its
    // end (the tooltip and the accessible description keep it whole).
    // Where the whole sentence does not fit, the time comes first, so that a cut end loses the
    // least of it.
    QFont fitted = font();
    const int room = PwdStrengthText->contentsRect().width();
    const QString& shown = QFontMetrics(fitted).horizontalAdvance(m_sentence) <= room ? m_sentence : m_compact;
    while (fitted.pointSizeF() > kSmallestPointSize && QFontMetrics(fitted).horizontalAdvance(shown) > room)
        fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
    PwdStrengthText->setFont(fitted);
    PwdStrengthText->setText(QFontMetrics(fitted).elidedText(shown, Qt::ElideRight, room));
}

} // namespace zelmarin
