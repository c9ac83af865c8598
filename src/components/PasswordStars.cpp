// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/PasswordStars.h"

#include <QApplication>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyleFactory>

namespace zelmarin {

namespace {

class StarStyle : public QProxyStyle {
public:
    explicit StarStyle(QStyle* base) : QProxyStyle(base) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

void showPasswordAsStars(QLineEdit* edit)
{
    // A proxy of the application's own style, so the box looks like every other edit otherwise.
    auto* style = new StarStyle(QStyleFactory::create(QApplication::style()->name()));
    style->setParent(edit);
    edit->setStyle(style);
}

} // namespace zelmarin
