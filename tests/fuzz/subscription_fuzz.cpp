// Arbitrary bytes as what a subscription download brings: a body that may be compressed, share
// links, and the "subscription-userinfo" and "content-disposition" headers. None may crash or
// hang; a body never inflates past its bound, and a file name from a header never names a
// directory or holds a control character.
#include "models/profile.h"
#include "models/subscription_info.h"
#include "util/string_extension.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kolven;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    constexpr qint64 kBound = 1 << 20;
    try {
        if (models::decompressUnlabeled(bytes, kBound).size() > kBound)
            __builtin_trap();
    } catch (const models::DecompressTooLargeError&) {
    }

    const QString text = QString::fromUtf8(bytes);
    for (const QString& line : text.split(u'\n'))
        (void)util::isShareLink(line.trimmed());
    (void)models::SubscriptionInfo::formHString(text);
    (void)models::getFileNameForDisposition(text);
    if (const auto name = models::fileNameForDisposition(text)) {
        if (name->isEmpty() || name->contains(u'/') || *name == QLatin1String("..")
            || *name == QLatin1String("."))
            __builtin_trap();
        for (const QChar c : *name)
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                __builtin_trap();
    }
    return 0;
}
