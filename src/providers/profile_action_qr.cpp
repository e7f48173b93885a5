#include "providers/profile_action_qr.h"

#include "l10n/app_localizations.h"
#include "providers/qr_decoder_module.h"
#include "util/message_exception.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>

namespace kolven::providers {

namespace {

struct DecoderState {
    QMutex mutex;
    QString path;
    bool tried = false;
    KolvenQrDecodeEntry entry = nullptr;
    QString error;
};

DecoderState& decoderState()
{
    static DecoderState state;
    return state;
}

// The decoder's entry, loaded at the first call and kept for the process; throws
// QrDecoderUnavailable, at this and every later call, when the module cannot be loaded.
KolvenQrDecodeEntry decoderEntry()
{
    DecoderState& state = decoderState();
    QMutexLocker lock(&state.mutex);
    if (!state.tried) {
        state.tried = true;
        static QLibrary library;
        library.setFileName(state.path.isEmpty()
                ? QCoreApplication::applicationDirPath() + QStringLiteral("/kolven_qr_decoder.so")
                : state.path);
        state.entry = reinterpret_cast<KolvenQrDecodeEntry>(library.resolve(KOLVEN_QR_DECODER_ENTRY));
        if (!state.entry)
            state.error = library.errorString();
    }
    if (!state.entry)
        throw QrDecoderUnavailable(state.error);
    return state.entry;
}

} // namespace

QrDecoderUnavailable::QrDecoderUnavailable(const QString& reason)
    : runtime::Error(QStringLiteral("qr_decoder_unavailable"), QStringLiteral("The QR code reader could not be loaded: ") + reason)
{
}

bool setQrDecoderModule(QString path)
{
    DecoderState& state = decoderState();
    QMutexLocker lock(&state.mutex);
    if (state.entry)
        return false;
    state.path = std::move(path);
    state.tried = false;
    state.error.clear();
    return true;
}

std::vector<std::optional<QString>> qrCodeTextsOf(const QImage& image)
{
    if (image.isNull())
        return {};
    QrDecoded decoded;
    decoderEntry()(image, decoded);
    if (!decoded.error.isEmpty())
        throw util::MessageException(l10n::currentAppLocalizations().pleaseUploadValidQrcode());
    return std::move(decoded.texts);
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
