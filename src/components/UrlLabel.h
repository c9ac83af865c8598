// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class QLabel;

namespace zelmarin {

// An address shown as a link: blue, underlined, under a hand pointer; a click asks the
// desktop to open it. The control is as wide as its caption.
class TUrlLabel : public QWidget {
    Q_OBJECT
public:
    enum LinkType { ltURL, ltEMAIL };
    Q_ENUM(LinkType)

    static constexpr int kHeight = 13;

    explicit TUrlLabel(QWidget* parent);

    // The address, which is also the caption; setting it resizes the control to fit.
    QString URLorEMAIL() const;
    void setURLorEMAIL(const QString& address);

    LinkType Choose() const { return m_choose; }
    void setChoose(LinkType choose) { m_choose = choose; }

    // The hint shown on hover while ShowHint is on.
    QString Hint() const { return m_hint; }
    void setHint(const QString& hint);
    bool ShowHint() const { return m_showHint; }
    void setShowHint(bool show);

    // What a click opens: "mailto:" and the address for ltEMAIL, the address for ltURL.
    QUrl linkTarget() const;
    // Opens linkTarget() through the desktop, as a click does; the outcome is not reported.
    void Click();

    QLabel* caption() const { return m_label; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateToolTip();

    QLabel* m_label;
    LinkType m_choose = ltURL;
    QString m_hint;
    bool m_showHint = true;
};

} // namespace zelmarin
