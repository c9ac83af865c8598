// SPDX-License-Identifier: GPL-3.0-or-later
// Every text of the main window stays readable in a light and in a dark palette: the window is
// rendered offscreen and the contrast of its pixels is measured, text against what is behind it.
#include "fixture.h"

#include "app/FHelp.h"
#include "app/FProperties.h"
#include "app/HelpViewer.h"
#include "components/UrlLabel.h"
#include "components/ReadableColor.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QTextBrowser>
#include <QToolButton>

#include <algorithm>

using namespace zelmarin;
using namespace zelmarin::testing;

namespace {

// The least ratio, text against what lies behind it, that textsReadable accepts for any text it
// measures; pictures in textToolPicturesStandOut need only 3.0 and command colours need 5.0.
constexpr double kReadable = 4.5;

// Starts from a default QPalette, so any role not set here keeps its default. Base (35) is darker
// than Window (53), so text areas and the rest of the window differ. Disabled text is set to
// mid-grey (127) for the three text roles.
QPalette darkPalette()
{
    QPalette dark;
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor text(230, 230, 230);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::ToolTipBase, base);
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, window);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Light, QColor(80, 80, 80));
    dark.setColor(QPalette::Midlight, QColor(66, 66, 66));
    dark.setColor(QPalette::Mid, QColor(40, 40, 40));
    dark.setColor(QPalette::Dark, QColor(25, 25, 25));
    dark.setColor(QPalette::Shadow, Qt::black);
    dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
    dark.setColor(QPalette::HighlightedText, Qt::black);
    dark.setColor(QPalette::Link, QColor(90, 160, 255));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(127, 127, 127));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(127, 127, 127));
    return dark;
}

// The contrast of the text in a picture: the most common colour is what lies behind the text,
// and the text is the pixels that differ most from it (the fifth best, so that a stray pixel
// of an edge does not count).
double textContrast(const QImage& picture)
{
    // With RGB32 every pixel comes back as one 32-bit value whatever the grabbed format, so equal
    // colours count as one key in the hash.
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    // With a strict comparison, a tie in pixel count goes to whichever colour the hash yields
    // first, and that order is not fixed.
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    // One ratio per pixel rather than per colour, so a colour's weight in the ranking is its pixel
    // count. The background's own pixels are also compared, against themselves.
    QList<double> ratios;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        for (int i = 0; i < it.value(); ++i)
            ratios << contrastRatio(QColor(it.key()), QColor(background));
    std::sort(ratios.begin(), ratios.end(), std::greater<>());
    // Index 4 is the fifth highest ratio. For example, sorted ratios 7.1, 7.1, 6.0, 5.2, 4.8, 1.0
    // … give 4.8. With fewer than five pixels the lowest is taken, and an empty picture yields
    // 1.0.
    return ratios.isEmpty() ? 1.0 : ratios.value(std::min<qsizetype>(4, ratios.size() - 1));
}

// A default QRect is null, so leaving out part grabs the whole widget. Otherwise only that
// rectangle, in widget coordinates, is rendered.
QImage grabOf(QWidget* widget, const QRect& part = {})
{
    return widget->grab(part.isNull() ? widget->rect() : part).toImage();
}

} // namespace

// Each test function gets a fresh window from its own AppFixture. The palette under test is set on
// the application before the window is built, and the style stays Fusion for the whole run.
class TestContrast : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AppFixture> m_fx;
    QPalette m_saved;
    QString m_savedStyle;

private slots:
    void initTestCase()
    {
        // The palette and style are saved here so that cleanupTestCase can restore them for
        // whatever runs after this test.
        m_saved = QApplication::palette();
        m_savedStyle = QApplication::style()->name();
        // Fusion paints from the application palette, so the light and dark rows really differ in
        // the pixels that get grabbed.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    void cleanupTestCase()
    {
        // The saved style is recreated from its name; the object that was active before is not
        // kept.
        QApplication::setStyle(QStyleFactory::create(m_savedStyle));
        QApplication::setPalette(m_saved);
    }
    void init() { m_fx = std::make_unique<AppFixture>(); }
    void cleanup()
    {
        // The runner installed by textsReadable captures a local list by reference, so it is
        // cleared before that list can be gone.
        TFProperties::setModalRunner({});
        m_fx.reset();
    }

    void textsReadable_data()
    {
        QTest::addColumn<QPalette>("palette");
        // initTestCase runs before the data functions, so this is Fusion's standard, light
        // palette.
        QTest::newRow("light") << QApplication::style()->standardPalette();
        QTest::newRow("dark") << darkPalette();
    }

    void textsReadable()
    {
        QFETCH(QPalette, palette);
        // This is set before makeWindow so the new widgets are built with this palette.
        QApplication::setPalette(palette);
        const auto window = m_fx->makeWindow();
        window->show();
        // The window must be exposed and laid out before grabbing, or the button and viewport
        // sizes used below would not be final.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QList<std::pair<QString, double>> measured;
        // The commands' names lettered in the lower part of each toolbar picture.
        for (const char* name : {"Button1", "Button2", "ToolButton18", "ToolButton20", "ToolButton2", "ToolButton3",
                                 "ToolButton1"}) {
            auto* button = control<QToolButton>(*window, name);
            // The picture's rectangle is taken at the origin; only its size matters here.
            const QRect icon(QPoint(0, 0), button->iconSize());
            // The lower third of the icon rectangle. With a 48×48 icon this is rows 32 to 47.
            QRect lettering(icon.left(), icon.top() + icon.height() * 2 / 3, icon.width(), icon.height() / 3);
            // The rectangle is centred across the button and moved down by half the height the
            // button has beyond its icon. For a 48-pixel icon on a 64-pixel button, the centre
            // moves from 39 to 47, so the rectangle becomes rows 40 to 55.
            lettering.moveCenter(QPoint(button->rect().center().x(), lettering.center().y()
                                                                         + (button->height() - icon.height()) / 2));
            measured.append({QString::fromLatin1(name), textContrast(grabOf(button, lettering))});
        }
        // These widgets are grabbed whole, since their text fills most of them.
        for (const char* name : {"PasswordLabel", "StatusPanel0", "StatusPanel1", "DoubleCheckBtn"})
            measured.append({QString::fromLatin1(name), textContrast(grabOf(control<QWidget>(*window, name)))});

        // The text area in its three colours: as typed, encrypted (maroon), decrypted (blue).
        auto* memo = control<QPlainTextEdit>(*window, "Memo1");
        memo->setPlainText(QStringLiteral("Meet me at the old mill\nat noon"));
        measured.append({QStringLiteral("Memo1 typed"), textContrast(grabOf(memo->viewport()))});
        // Button1's click recolours the text. The check that red outweighs blue confirms that the
        // reddish colour is in place before it is measured.
        control<QToolButton>(*window, "Button1")->click();
        QCOMPARE(memo->palette().color(QPalette::Text).red() > memo->palette().color(QPalette::Text).blue(), true);
        measured.append({QStringLiteral("Memo1 encrypted"), textContrast(grabOf(memo->viewport()))});
        control<QToolButton>(*window, "Button2")->click();
        // After Button2 the original text must be back, so the third measurement is of the
        // decrypted text and not something else.
        QCOMPARE(memo->toPlainText(), QStringLiteral("Meet me at the old mill\nat noon"));
        measured.append({QStringLiteral("Memo1 decrypted"), textContrast(grabOf(memo->viewport()))});

        // The read-only fields of the properties dialog.
        const QString file = m_fx->makeFile(QStringLiteral("report.txt"), QByteArray(1536, 'x'));
        TFProperties properties;
        // The runner is given the dialog. It shows it so the two line edits are laid out, measures
        // both into the same list, then hides it again.
        TFProperties::setModalRunner([&measured](TFProperties& dialog) {
            dialog.show();
            for (const char* name : {"LFilename", "LSize"})
                measured.append({QString::fromLatin1(name), textContrast(grabOf(control<QLineEdit>(dialog, name)))});
            dialog.hide();
        });
        // ShowFileProperties must succeed, or the runner's measurements would be missing.
        QVERIFY(properties.ShowFileProperties(file));

        // The help window's link on its strip, its text, and the full guide.
        auto* help = window->findChild<TFHelp*>();
        QVERIFY(help);
        help->showQuickStart();
        QVERIFY(QTest::qWaitForWindowExposed(help));
        measured.append({QStringLiteral("help link"),
                         textContrast(grabOf(control<TUrlLabel>(*help, "UrlLabel1")))});
        measured.append({QStringLiteral("help text"),
                         textContrast(grabOf(control<QPlainTextEdit>(*help, "Memo2")->viewport()))});
        // The guide viewer must exist after this call, because its browser is looked up through
        // helpViewer().
        help->BitBtn1Click();
        QVERIFY(help->helpViewer());
        auto* page = control<QTextBrowser>(*help->helpViewer(), "Browser");
        measured.append({QStringLiteral("guide page"), textContrast(grabOf(page->viewport()))});
        // Its headings, in a colour of their own: the top of the page.
        measured.append({QStringLiteral("guide heading"),
                         textContrast(grabOf(page->viewport(), QRect(0, 0, 300, 40)))});
        help->helpViewer()->close();
        help->close();

        // Every failure is collected rather than stopping at the first one, so one run names all
        // unreadable texts for the palette. Each ratio is also logged with the palette's tag.
        QStringList unreadable;
        for (const auto& [what, ratio] : measured) {
            qInfo("%s %s %.2f:1", QTest::currentDataTag(), qPrintable(what), ratio);
            // For example, 4.49:1 is listed as unreadable and 4.50:1 passes.
            if (ratio < kReadable)
                unreadable << QStringLiteral("%1 %2:1").arg(what).arg(ratio, 0, 'f', 2);
        }
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral(", "))));
    }

    void textToolPicturesStandOut_data()
    {
        QTest::addColumn<QPalette>("palette");
        QTest::addColumn<QString>("button");
        // This gives four rows: each of the two buttons under both palettes.
        for (const char* button : {"SpeedButton2", "SpeedButton4"}) {
            QTest::addRow("light %s", button) << QApplication::style()->standardPalette() << QString::fromLatin1(button);
            QTest::addRow("dark %s", button) << darkPalette() << QString::fromLatin1(button);
        }
    }

    // The pictures of the text-tool row (Cut, Undo) against their button, at the 3:1 that a
    // picture needs to be made out.
    void textToolPicturesStandOut()
    {
        QFETCH(QPalette, palette);
        QFETCH(QString, button);
        QApplication::setPalette(palette);
        const auto window = m_fx->makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* tool = control<QToolButton>(*window, qPrintable(button));
        // A rectangle of the icon's size, centred on the button, is where the picture is drawn.
        // Its contrast is taken with the same fifth-best rule used for text.
        QRect picture(QPoint(0, 0), tool->iconSize());
        picture.moveCenter(tool->rect().center());
        const double ratio = textContrast(grabOf(tool, picture));
        qInfo("%s %.2f:1", QTest::currentDataTag(), ratio);
        QVERIFY2(ratio >= 3.0, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
    }

    // Maroon and blue must come back unchanged on white but be altered on the dark base or on
    // black. Yellow is altered even on white.
    void commandColoursKeepTheirHue_data()
    {
        QTest::addColumn<QColor>("wanted");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("maroon on white") << QColor(128, 0, 0) << QColor(Qt::white) << true;
        QTest::newRow("blue on white") << QColor(0, 0, 255) << QColor(Qt::white) << true;
        QTest::newRow("maroon on dark") << QColor(128, 0, 0) << QColor(35, 35, 35) << false;
        QTest::newRow("blue on dark") << QColor(0, 0, 255) << QColor(35, 35, 35) << false;
        QTest::newRow("blue on black") << QColor(0, 0, 255) << QColor(Qt::black) << false;
        QTest::newRow("yellow on white") << QColor(255, 255, 0) << QColor(Qt::white) << false;
    }

    void commandColoursKeepTheirHue()
    {
        QFETCH(QColor, wanted);
        QFETCH(QColor, background);
        QFETCH(bool, unchanged);
        // shown must reach at least 5.0 against the background and keep the wanted colour's HSL
        // hue; lightness or saturation may change.
        const QColor shown = readableTextColor(wanted, background);
        QCOMPARE(shown == wanted, unchanged);
        QVERIFY(contrastRatio(shown, background) >= 5.0);
        QCOMPARE(shown.hslHue(), wanted.hslHue());
    }
};

ZELMARIN_TEST_MAIN(TestContrast)
#include "test_contrast.moc"
