/*
 * Gets the texts of the QR codes in an image from a decoder kept in a separately loaded module,
 * and picks the profile link among them. All calls share one module object, so a different path
 * only counts if it is set before the first decode.
 */
#include "providers/profile_action_qr.h"

#include "l10n/app_localizations.h"
#include "platform/runtime/side_module.h"
#include "providers/qr_decoder_module.h"
#include "util/message_exception.h"

namespace kolven::providers {

namespace {

runtime::SideModule& decoderModule()
{
    static runtime::SideModule module(QStringLiteral("kolven_qr_decoder.so"), KOLVEN_QR_DECODER_ENTRY);
    return module;
}

} // namespace

QrDecoderUnavailable::QrDecoderUnavailable(const runtime::SideModule::Failure& failure)
    : runtime::Error(QStringLiteral("qr_decoder_unavailable"),
                     failure.missing() ? l10n::currentAppLocalizations().qrReaderMissing(failure.path)
                                       : l10n::currentAppLocalizations().qrReaderUnloadable(failure.loaderError))
{
}

bool setQrDecoderModule(QString path)
{
    return decoderModule().setPath(std::move(path));
}

std::vector<std::optional<QString>> qrCodeTextsOf(const QImage& image)
{
    // A null image returns before the module is touched, so it can't raise QrDecoderUnavailable.
    if (image.isNull())
        return {};
    runtime::SideModule::Failure failure;
    const auto decode = decoderModule().entry<KolvenQrDecodeEntry>(&failure);
    if (!decode)
        throw QrDecoderUnavailable(failure);
    QrDecoded decoded;
    decode(image, decoded);
    if (!decoded.error.isEmpty())
        throw util::MessageException(l10n::currentAppLocalizations().pleaseUploadValidQrcode());
    return std::move(decoded.texts);
}

QString pickConfigQrCodeFromImage(const QImage& image, const QrLinkChooser& choose)
{
    const auto texts = qrCodeTextsOf(image);
    // Without a chooser there is no link, which ends in the same message as an image whose texts
    // hold none.
    std::optional<QString> link = choose ? choose(texts) : std::nullopt;
    if (!link)
        throw util::MessageException(l10n::currentAppLocalizations().pleaseUploadValidQrcode());
    return *link;
}

} // namespace kolven::providers
