// Arbitrary bytes as a sealed file or a sealed secret: opening one either gives its content or
// fails with the sealing's own error, and a file sealed from any content opens to that content.
#include "platform/secure/aes_gcm.h"
#include "platform/secure/local_config_encryption.h"
#include "platform/secure/secret_box.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kolven::secure;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray key(32, 'k');
    try {
        (void)LocalConfigEncryption::openWithKey(bytes, key);
    } catch (const FormatError&) {
    } catch (const AuthenticationError&) {
    }
    if (LocalConfigEncryption::openWithKey(LocalConfigEncryption::sealWithKey(bytes, key), key) != bytes)
        __builtin_trap();

    static const bool keyed = [&] {
        setKeyForTesting(key);
        return true;
    }();
    (void)keyed;
    const QString text = QString::fromUtf8(bytes);
    try {
        (void)openSecret(text);
        (void)openSecret(QStringLiteral("kolven-sealed:") + text);
    } catch (const std::exception&) {
        // Not a sealed blob, or one changed or sealed under another key.
    }
    if (openSecret(sealSecret(text)) != text)
        __builtin_trap();
    return 0;
}
