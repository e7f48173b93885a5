// QR-code images made by an encoder in the test, read back into a profile link.
#include "l10n/app_localizations.h"
#include "manager/link_manager.h"
#include "providers/profile_action_qr.h"
#include "util/message_exception.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QPainter>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
// The encoder's headers define error macros that clash with our FormatError in a batched build.
#undef FormatError
#undef ChecksumError
#undef UnsupportedError

#include <gtest/gtest.h>

using namespace kolven;
using namespace kolven::providers;

namespace {

// The image takes its width and height from the matrix the writer returns, not from size, so each
// get(x, y) stays in range. The margin of 4 keeps white modules around the code, which a reader
// needs to find its edges.
QImage qrImage(const QString& text, int size = 240)
{
    const ZXing::BitMatrix matrix =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setMargin(4).encode(text.toStdString(), size, size);
    QImage image(matrix.width(), matrix.height(), QImage::Format_RGB32);
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            image.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return image;
}

// Shapes on white that form no code: the decoder has something to look at and must still come back
// with an empty list.
QImage junkImage()
{
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.fillRect(30, 40, 90, 20, Qt::black);
    painter.drawEllipse(60, 90, 70, 50);
    return image;
}

const QString kWeb = QStringLiteral("https://sub.example.com/api/v1/client/subscribe?token=abc");
const QString kShare = QStringLiteral("ss://YWVzLTI1Ni1nY206cGFzcw@1.2.3.4:8388#hk");
const QString kInstall = QStringLiteral("clash://install-config?url=https%3A%2F%2Finstall.example.com%2Fsub.yaml");

QString chosenQrLink(const std::vector<QImage>& images)
{
    std::vector<std::optional<QString>> texts;
    for (const QImage& image : images)
        for (auto& text : qrCodeTextsOf(image))
            texts.push_back(std::move(text));
    return manager::profileUrlFromQrCodes(texts).value_or(QStringLiteral("<none>"));
}

} // namespace

TEST(ProfileQrCode, EachImageDecodesToTheTextItCarries)
{
    // The last text is no link: decoding returns whatever a code carries, and judging it is left
    // to the later step.
    for (const QString& text : {kWeb, kShare, kInstall, QStringLiteral("hello there")}) {
        const auto texts = qrCodeTextsOf(qrImage(text));
        // Must stop here on a wrong size, because texts[0] is read next.
        ASSERT_EQ(texts.size(), 1u) << text.toStdString();
        EXPECT_EQ(texts[0], text);
    }
    EXPECT_TRUE(qrCodeTextsOf(junkImage()).empty());
    EXPECT_TRUE(qrCodeTextsOf(QImage()).empty());
}

TEST(ProfileQrCode, TheFirstUsableCodeWinsInReadingOrder)
{
    const QImage junkCode = qrImage(QStringLiteral("just words"));
    // The scheme matches an install link but the host is not install-config, so its otherwise
    // usable url parameter must be ignored.
    const QImage foreignInstall = qrImage(QStringLiteral("clash://other-host?url=https%3A%2F%2Fx.example%2Fa"));
    const QImage installToFile = qrImage(QStringLiteral("kolven://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd"));
    struct Case {
        const char* what;
        std::vector<QImage> images;
        QString link;
    } cases[] = {
        {"junk then web", {junkImage(), junkCode, qrImage(kWeb)}, kWeb},
        {"share before web", {qrImage(kShare), qrImage(kWeb)}, kShare},
        {"install link", {junkCode, qrImage(kInstall)}, QStringLiteral("https://install.example.com/sub.yaml")},
        {"foreign host skipped", {foreignInstall, qrImage(kShare)}, kShare},
        {"install to a file skipped", {installToFile, qrImage(kWeb)}, kWeb},
        {"nothing usable", {junkImage(), junkCode, foreignInstall}, QStringLiteral("<none>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chosenQrLink(c.images), c.link) << c.what;
}

TEST(ProfileQrCode, APickedImageGivesItsLinkOrTheUploadMessage)
{
    // The message checked at the end is English text, so the language is fixed first.
    l10n::AppLocalizations::load(l10n::Locale(QStringLiteral("en")));
    // Two codes in one picture: both are read.
    QImage both(520, 260, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it is painted white before the codes go on. The second
    // code starts at x = 270, which leaves 30 white pixels after a 240 pixel wide first one.
    both.fill(Qt::white);
    {
        // The inner scope ends the painter before the image is read.
        QPainter painter(&both);
        painter.drawImage(0, 10, qrImage(QStringLiteral("nothing here")));
        painter.drawImage(270, 10, qrImage(kInstall));
    }
    EXPECT_EQ(qrCodeTextsOf(both).size(), 2u);
    // The first code holds only words, so the link has to come from the second one.
    EXPECT_EQ(pickConfigQrCodeFromImage(both, manager::profileUrlFromQrCodes),
              QStringLiteral("https://install.example.com/sub.yaml"));
    try {
        (void)pickConfigQrCodeFromImage(junkImage(), manager::profileUrlFromQrCodes);
        // Reached only when nothing was thrown; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "junk gave a link";
    } catch (const util::MessageException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Please upload a valid QR code"));
    }
}

// The decoder is a module beside the executable: without it (no file, or a file that is no
// module) the pick says why in the user's language, naming the file, and nothing is read; found
// again, it reads.
TEST(ProfileQrCode, AMissingDecoderModuleIsAClearError)
{
    QTemporaryDir dir;
    // This file exists but holds plain text, so loading fails at a later point than for the
    // missing path and must give the other message.
    const QString notAModule = dir.filePath(QStringLiteral("kolven_qr_decoder.so"));
    {
        QFile file(notAModule);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a library");
    }
    for (const QString& path : {QStringLiteral("/nonexistent/kolven_qr_decoder.so"), notAModule}) {
        SCOPED_TRACE(path.toStdString());
        // The path can no longer change once a decoder is loaded, as the last check shows. If
        // another test in this process has read a code, the failure cannot be provoked and the
        // test is skipped.
        if (!setQrDecoderModule(path))
            GTEST_SKIP() << "this process already read a code";
        for (const char* language : {"en", "ru"}) {
            SCOPED_TRACE(language);
            // Loaded before the pick, so that the thrown message and the expected texts from t use
            // the same language.
            l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QString::fromLatin1(language)));
            const l10n::AppLocalizations t = l10n::currentAppLocalizations();
            try {
                (void)pickConfigQrCodeFromImage(qrImage(kWeb), manager::profileUrlFromQrCodes);
                ADD_FAILURE() << "read without a decoder";
            } catch (const QrDecoderUnavailable& e) {
                EXPECT_TRUE(e.message().contains(path)) << e.message().toStdString();
                // The unloadable message may go on after its fixed start, so only the start is
                // compared; the missing message is compared whole.
                if (path == notAModule)
                    EXPECT_TRUE(e.message().startsWith(t.qrReaderUnloadable(QString()))) << e.message().toStdString();
                else
                    EXPECT_EQ(e.message(), t.qrReaderMissing(path));
            }
        }
        // The loop ended on "ru", so Russian is still active. This rules out that both languages
        // matched above only because they shared one text.
        EXPECT_TRUE(l10n::currentAppLocalizations().qrReaderMissing(path).startsWith(QStringLiteral("Не удалось")));
        l10n::AppLocalizations::load(l10n::Locale::fromSubtags(QStringLiteral("en")));
    }
    // Failed loads do not fix the path, so it can still be reset here. The read that follows loads
    // a decoder, and from then on the setter returns false.
    ASSERT_TRUE(setQrDecoderModule({}));
    EXPECT_EQ(pickConfigQrCodeFromImage(qrImage(kWeb), manager::profileUrlFromQrCodes), kWeb);
    EXPECT_FALSE(setQrDecoderModule(QStringLiteral("/elsewhere.so"))) << "a loaded decoder stays";
}
