// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PassphraseForm.h"

#include "app/SmallForm.h"
#include "components/Dialogs.h"
#include "strength/Passphrase.h"
#include "strength/SearchTime.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <stdexcept>

namespace zelmarin {

namespace {

TPassphraseForm::ModalRunner& modalRunner()
{
    static TPassphraseForm::ModalRunner runner;
    return runner;
}

const QString kAdvice = QStringLiteral(
    "Agree the passphrase with the recipient face to face or by telephone, never in the same "
    "e-mail or through the same mail account.");

} // namespace

TPassphraseForm::TPassphraseForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("PassphraseForm"));
    setWindowTitle(QStringLiteral("Generate Passphrase"));
    setFont(smallFormFont());
    setModal(true);
    createControls();

    connect(WordsSpin, &QSpinBox::valueChanged, this, &TPassphraseForm::drawAgain);
    connect(BtnDrawAgain, &QPushButton::clicked, this, &TPassphraseForm::drawAgain);
    connect(BtnCopy, &QPushButton::clicked, this, &TPassphraseForm::copyPassphrase);
    connect(BtnUse, &QPushButton::clicked, this, &QDialog::accept);
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    drawAgain();
}

TPassphraseForm::~TPassphraseForm()
{
    EPassphrase->clear();
}

void TPassphraseForm::createControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* wordsRow = new QHBoxLayout;
    WordsLabel = new QLabel(QStringLiteral("&Words:"), this);
    WordsLabel->setObjectName(QStringLiteral("WordsLabel"));
    WordsSpin = new QSpinBox(this);
    WordsSpin->setObjectName(QStringLiteral("WordsSpin"));
    WordsSpin->setRange(strength::kFewestWords, strength::kMostWords);
    WordsSpin->setValue(strength::kDefaultWords);
    WordsSpin->setAccessibleName(QStringLiteral("Number of words"));
    WordsLabel->setBuddy(WordsSpin);
    wordsRow->addWidget(WordsLabel);
    wordsRow->addWidget(WordsSpin);
    wordsRow->addStretch(1);
    layout->addLayout(wordsRow);

    EPassphrase = new QLineEdit(this);
    EPassphrase->setObjectName(QStringLiteral("EPassphrase"));
    EPassphrase->setReadOnly(true);
    EPassphrase->setAccessibleName(QStringLiteral("Passphrase"));
    EPassphrase->setMinimumWidth(EPassphrase->fontMetrics().averageCharWidth() * 60);
    layout->addWidget(EPassphrase);

    StrengthLabel = new QLabel(this);
    StrengthLabel->setObjectName(QStringLiteral("StrengthLabel"));
    StrengthLabel->setWordWrap(true);
    layout->addWidget(StrengthLabel);

    AdviceLabel = new QLabel(kAdvice, this);
    AdviceLabel->setObjectName(QStringLiteral("AdviceLabel"));
    AdviceLabel->setWordWrap(true);
    layout->addWidget(AdviceLabel);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const char* name, const QString& caption) {
        auto* made = new QPushButton(caption, this);
        made->setObjectName(QLatin1String(name));
        made->setAutoDefault(false);
        buttons->addWidget(made);
        return made;
    };
    BtnDrawAgain = button("BtnDrawAgain", QStringLiteral("&Draw Again"));
    BtnCopy = button("BtnCopy", QStringLiteral("&Copy"));
    buttons->addStretch(1);
    BtnUse = button("BtnUse", QStringLiteral("&Use"));
    BtnUse->setDefault(true);
    BtnCancel = button("BtnCancel", QStringLiteral("Cancel"));
    layout->addLayout(buttons);
}

void TPassphraseForm::drawAgain()
{
    const int words = WordsSpin->value();
    SecretBytes drawn;
    try {
        drawn = strength::makePassphrase(words);
    } catch (const std::runtime_error& error) {
        EPassphrase->clear();
        BtnUse->setEnabled(false);
        BtnCopy->setEnabled(false);
        Dialogs::ask(this, Dialogs::Kind::Error, QString::fromUtf8(error.what()), Dialogs::Buttons::Ok);
        return;
    }
    EPassphrase->setText(QString::fromUtf8(reinterpret_cast<const char*>(drawn.data()), qsizetype(drawn.size())));
    BtnUse->setEnabled(true);
    BtnCopy->setEnabled(true);
    const double bits = strength::passphraseBits(words);
    StrengthLabel->setText(
        QStringLiteral("%1 words from a list of 7,776: %2 bits. %3, one processor core in %4.")
            .arg(words)
            .arg(bits, 0, 'f', 1)
            .arg(QString::fromStdString(strength::graphicsCardSentence(bits)).replace(0, 1, QLatin1Char('A')))
            .arg(QString::fromStdString(
                strength::durationText(strength::searchSeconds(bits, strength::kCoreGuessesPerSecond)))));
}

void TPassphraseForm::copyPassphrase()
{
    auto* data = new QMimeData;
    data->setText(EPassphrase->text());
    // Clipboard managers that honour it keep no history of a secret.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
}

QString TPassphraseForm::choose()
{
    if (const ModalRunner& runner = modalRunner())
        runner(*this);
    else
        exec();
    return result() == QDialog::Accepted ? EPassphrase->text() : QString();
}

QString TPassphraseForm::passphrase() const
{
    return EPassphrase->text();
}

void TPassphraseForm::setModalRunner(ModalRunner runner)
{
    modalRunner() = std::move(runner);
}

} // namespace zelmarin
