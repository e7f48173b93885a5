// The QR decoder module: a picked image's codes read by the decoding library.
#include "providers/qr_decoder_module.h"

// The decoder's text as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

#include <exception>

extern "C" Q_DECL_EXPORT void kolvenQrDecode(const QImage& image, kolven::providers::QrDecoded& out)
{
    out = {};
    if (image.isNull())
        return;
    try {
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
                out.texts.emplace_back(std::nullopt);
            else
                out.texts.emplace_back(QString::fromStdString(text));
        }
    } catch (const std::exception& e) {
        // Nothing crosses the module's edge but the answer.
        out.texts.clear();
        out.error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        out.texts.clear();
        out.error = QStringLiteral("unknown error");
    }
}
