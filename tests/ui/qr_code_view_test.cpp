/*
 * Checks the three outputs of QrCodeView: the exported PNG, the card painted in the widget, and
 * the plain text shown when the content doesn't fit in a code. Expected sizes come from the module
 * count plus four quiet modules on each side. Where ZXing is built in, the exported image is also
 * decoded and compared with the input bytes.
 */
#include "ui/qr_code_view.h"

#include "l10n/app_localizations.h"
#include "vantor_ui/surfaces/text_label.h"

#include <QImage>
#include <QCoreApplication>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QPainter>

#include <gtest/gtest.h>

#if KOLVEN_HAVE_ZXING
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#endif

namespace {

using kolven::ui::QrCodeView;
using kolven::ui::QrMatrix;

// Covers the half-open range from fromX to toX. Since qRgb has full alpha, a transparent pixel
// fails too.
bool qrViewRowIsWhite(const QImage& image, int y, int fromX, int toX)
{
    for (int x = fromX; x < toX; ++x)
        if (image.pixel(x, y) != qRgb(255, 255, 255))
            return false;
    return true;
}

TEST(QrCodeViewTest, ExportsASquarePngWithEightPixelModulesAndAWhiteQuietZone)
{
    // Side is (modules + 8) * 8: "hi" is version 1 with 21 modules, so 29 * 8 = 232; 2331 bytes
    // need version 40 with 177 modules, so 185 * 8 = 1480.
    const struct {
        QString text;
        int side;
    } cases[] = {
        {QStringLiteral("hi"), 232},
        {QString(2331, QLatin1Char('a')), 1480},
        {QStringLiteral("https://example.com/invite?code=\u00E9\u20AC"), (29 + 8) * 8}, // version 3, with ECI
    };
    for (const auto& c : cases) {
        const auto png = QrCodeView::pngBytes(c.text);
        ASSERT_TRUE(png.has_value());
        const QImage image = QImage::fromData(*png, "PNG");
        ASSERT_EQ(image.width(), c.side);
        ASSERT_EQ(image.height(), c.side);
        for (int y = 0; y < 32; ++y) {
            EXPECT_TRUE(qrViewRowIsWhite(image, y, 0, c.side));
            EXPECT_TRUE(qrViewRowIsWhite(image, c.side - 1 - y, 0, c.side));
        }
        // Samples rows rather than reading all of them; a step of 7 against 8-pixel modules hits
        // varying offsets within a module.
        for (int y = 32; y < c.side - 32; y += 7) {
            EXPECT_TRUE(qrViewRowIsWhite(image, y, 0, 32));
            EXPECT_TRUE(qrViewRowIsWhite(image, y, c.side - 32, c.side));
        }
        // The top-left finder starts at the quiet zone's edge.
        EXPECT_EQ(image.pixel(32, 32), qRgb(0, 0, 0));
#if KOLVEN_HAVE_ZXING
        // QImage pads its rows to four bytes, so the row stride is passed to the decoder along
        // with the size.
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        const auto result = ZXing::ReadBarcode(
            {gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum, int(gray.bytesPerLine())}, hints);
        ASSERT_TRUE(result.isValid());
        EXPECT_EQ(std::string(result.bytes().begin(), result.bytes().end()), c.text.toUtf8().toStdString());
#endif
    }
}

TEST(QrCodeViewTest, TooLongTextSaysSoOverTheSelectablePlainText)
{
    // One byte above the 2331 that the largest version holds at level M.
    const QString tooLong = QString(2332, QLatin1Char('a'));
    EXPECT_FALSE(QrCodeView::fits(tooLong));
    EXPECT_TRUE(QrCodeView::fits(QStringLiteral("short")));
    EXPECT_FALSE(QrCodeView::pngBytes(tooLong).has_value());

    // The tag would vanish from the plain text if the view read its content as markup.
    QrCodeView view(QStringLiteral("<b>") + tooLong);
    EXPECT_FALSE(view.showsCode());
    auto* text = view.findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("<b>") + tooLong) << "shown as it is, never as markup";
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(text->document()->defaultTextOption().alignment(), Qt::AlignCenter);

    auto* notice = view.findChild<vantor_ui::TextLabel*>();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), kolven::l10n::currentAppLocalizations().qrcodeTooLongText());
    // In the box callers give the view, the rest of the text is reached by scrolling, not cut off.
    view.resize(240, 240);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_GE(notice->geometry().top(), 0);
    EXPECT_LE(text->geometry().bottom(), view.height());
    EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
}

TEST(QrCodeViewTest, DrawsTheCodeOnAWhiteCardWithAFourModuleQuietZone)
{
    QrCodeView view(QStringLiteral("hi"), 240);
    ASSERT_TRUE(view.showsCode());
    EXPECT_EQ(view.accessibleName(), QStringLiteral("hi"));
    // The card is a 240 square centred in the 300 width, so it starts at (300 - 240) / 2 = 30.
    view.resize(300, 240);
    EXPECT_EQ(view.cardRect(), QRectF(30, 0, 240, 240));
    QImage image(300, 240, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Leaving out the window background flag keeps the pixels outside the card transparent, which
    // the last check relies on.
    view.render(&image, {}, {}, QWidget::DrawChildren);
    // About 8.28 pixels, so the finder corner is sampled at (65, 35), two pixels in to avoid a
    // blended edge, and the quiet zone at (54, 24).
    const double m = 240.0 / 29; // 21 modules and 8 of quiet zone
    EXPECT_EQ(image.pixel(30 + int(4 * m) + 2, int(4 * m) + 2), qRgb(0, 0, 0)) << "finder corner";
    EXPECT_EQ(image.pixel(30 + int(3 * m), int(3 * m)), qRgb(255, 255, 255)) << "quiet zone";
    EXPECT_EQ(qAlpha(image.pixel(5, 120)), 0) << "outside the card";
}

} // namespace
