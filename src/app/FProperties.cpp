// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/FProperties.h"

#include "app/SmallForm.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <algorithm>

namespace zelmarin {

namespace {

TFProperties::ModalRunner& modalRunner()
{
    static TFProperties::ModalRunner runner;
    return runner;
}

constexpr int kFieldLeft = 63;
constexpr int kFieldRight = 233;
constexpr int kLabelGap = 6;

QLineEdit* makeField(QWidget* parent, const QString& name, int top)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setGeometry(kFieldLeft, top, kFieldRight - kFieldLeft, 21);
    field->setReadOnly(true);
    field->setEnabled(false);
    // Disabled, so that it takes no focus and no edit, but in the colours of the window's own
    // text: the style's pale disabled text is hard to read.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, palette.color(QPalette::Active, QPalette::WindowText));
    palette.setColor(QPalette::Disabled, QPalette::Base, palette.color(QPalette::Active, QPalette::Window));
    field->setPalette(palette);
    return field;
}

} // namespace

TFProperties::TFProperties(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FProperties"));
    setWindowTitle(QStringLiteral("Properties"));
    setFixedSize(246, 87);
    setFont(smallFormFont());
    setModal(true);
    createControls();
    connect(BtnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFProperties::createControls()
{
    Label1 = new QLabel(QStringLiteral("Filename:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 9);
    Label1->adjustSize();
    LFilename = makeField(this, QStringLiteral("LFilename"), 5);
    LFilename->setAccessibleName(QStringLiteral("Filename"));

    Label2 = new QLabel(QStringLiteral("Size:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 33);
    Label2->adjustSize();
    LSize = makeField(this, QStringLiteral("LSize"), 29);
    LSize->setAccessibleName(QStringLiteral("Size"));

    // Where the font makes a label wider than its place, the fields move right, never onto it.
    const int left = std::max({kFieldLeft, Label1->geometry().right() + 1 + kLabelGap, Label2->geometry().right() + 1 + kLabelGap});
    for (QLineEdit* field : {LFilename, LSize})
        field->setGeometry(left, field->y(), kFieldRight - left, field->height());

    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnOK->setGeometry(86, 58, 75, 25);
    BtnOK->setDefault(true);
}

QString TFProperties::SizeText(qint64 size)
{
    const qint64 kilobytes = size / 1024;  // truncates toward zero
    const double megabytes = static_cast<double>(kilobytes) / 1024.0;
    if (kilobytes == 0 && size >= 0)
        return QStringLiteral("%1 Bytes").arg(size);
    if (megabytes >= 1.0) {
        // Two decimals in the user's notation, but no digit grouping: "2048.00", not "2,048.00".
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
        return locale.toString(megabytes, 'f', 2) + QStringLiteral(" MB");
    }
    return QStringLiteral("%1 KB").arg(kilobytes);
}

bool TFProperties::ShowFileProperties(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    LFilename->setText(info.fileName());
    LSize->setText(SizeText(info.size()));
    if (const ModalRunner& runner = modalRunner())
        runner(*this);
    else
        exec();
    return true;
}

void TFProperties::setModalRunner(ModalRunner runner) { modalRunner() = std::move(runner); }

void TFProperties::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    centreOnScreen(*this);
}

} // namespace zelmarin
