/*
 * Converts text from a named charset to UTF-8 through ICU, with UTF-16 as the step between. Each
 * call opens a converter of its own, so concurrent calls share no state, and the lossy flag only
 * picks the callback ICU runs on bad input. The coroutine does the same conversion on a worker.
 */
#include "platform/velkar/charset.h"

#include "platform/runtime/task.h"
#include "platform/velkar/velkar_lib.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>
#include <vector>

namespace kolven::velkar {

namespace {

// ICU's own substitute is U+001A for many single-byte charsets; readers expect U+FFFD.
void U_CALLCONV replaceWithFffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                UConverterCallbackReason reason, UErrorCode* err)
{
    // Reasons above UCNV_IRREGULAR are notices such as reset or close, not bad input, so they must
    // not write a replacement.
    if (reason > UCNV_IRREGULAR)
        return;
    // ICU enters here with err already holding the failure; unless it is cleared, the write does
    // nothing and the conversion stops.
    static const UChar kReplacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};

} // namespace

std::optional<QByteArray> transcodeCharsetNow(const QByteArray& bytes, const QString& label, bool lossy)
{
    const QByteArray name = label.trimmed().toLatin1();
    if (name.isEmpty())
        return std::nullopt;
    UErrorCode err = U_ZERO_ERROR;
    std::unique_ptr<UConverter, ConverterCloser> conv(ucnv_open(name.constData(), &err));
    if (U_FAILURE(err) || !conv)
        return std::nullopt;
    // With the stop callback, the first bad sequence leaves a failure in err and the whole result
    // is dropped.
    if (lossy)
        ucnv_setToUCallBack(conv.get(), replaceWithFffd, nullptr, nullptr, nullptr, &err);
    else
        ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    if (U_FAILURE(err))
        return std::nullopt;

    // One input byte never yields more than two UTF-16 units.
    std::vector<UChar> out(static_cast<size_t>(bytes.size()) * 2 + 4);
    // For 3 input bytes there is room for 10 units; n is the number written.
    const int32_t n = ucnv_toUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()), bytes.constData(),
                                    static_cast<int32_t>(bytes.size()), &err);
    if (U_FAILURE(err))
        return std::nullopt;
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.data()), n).toUtf8();
}

QCoro::Task<std::optional<QByteArray>> transcodeCharset(QByteArray bytes, QString label, bool lossy)
{
    VelkarLib::requireInitialized();
    auto task = runtime::runInWorker([bytes = std::move(bytes), label = std::move(label), lossy] {
        return transcodeCharsetNow(bytes, label, lossy);
    });
    co_return co_await std::move(task);
}

} // namespace kolven::velkar
