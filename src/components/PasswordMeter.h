// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class QResizeEvent;

namespace zelmarin {

// How long a search for the password in the box takes, updated as it is typed: a bar (the
// estimate's bits, up to 100) and a sentence ("Weak: a graphics card finds this in about 3
// hours"), both with accessible names; the sentence is also the bar's accessible description,
// so a screen reader hears the verdict, not a number. An empty password shows nothing.
// Nothing of the password is kept: each change is estimated and forgotten.
class TPasswordMeter : public QWidget {
    Q_OBJECT

public:
    explicit TPasswordMeter(QWidget* parent = nullptr);

    // Estimates the password and shows the result; an empty one hides the meter's contents.
    void setPassword(const QString& password);

    // The sentence shown, empty while nothing is.
    QString sentence() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitText();

    QProgressBar* PwdStrengthBar = nullptr;
    QLabel* PwdStrengthText = nullptr;
    QString m_sentence;
    QString m_compact;  // the same with the time first, shown where the sentence does not fit
};

} // namespace zelmarin
