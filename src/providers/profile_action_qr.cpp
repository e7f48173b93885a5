#include "providers/profile_action_qr.h"

#include "l10n/app_localizations.h"
#include "util/message_exception.h"

// The decoder's text as UTF-8; its headers define error macros that would clash with our
// FormatError in a batched build, so they go again at once.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#undef FormatError
#undef ChecksumError
#undef UnsupportedError
#undef ZX_USE_UTF8

namespace kolven::providers {

std::vector<std::optional<QString>> qrCodeTextsOf(const QImage& image)
{
    std::vector<std::optional<QString>> out;
    if (image.isNull())
        return out;
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const std::string text = result.text();
        if (text.empty())
            out.emplace_back(std::nullopt);
        else
            out.emplace_back(QString::fromStdString(text));
    }
    return out;
}

QString pickConfigQrCodeFromImage(const QImage& image, const QrLinkChooser& choose)
{
    const auto texts = qrCodeTextsOf(image);
    std::optional<QString> link = choose ? choose(texts) : std::nullopt;
    if (!link)
        throw util::MessageException(l10n::currentAppLocalizations().pleaseUploadValidQrcode());
    return *link;
}

} // namespace kolven::providers
