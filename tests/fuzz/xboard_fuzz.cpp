// Arbitrary bytes as the panel's JSON answers and payloads: each reader takes the value or
// refuses it with an error, and none crashes or hangs.
#include "xboard/app_update.h"
#include "xboard/auth_settings.h"
#include "xboard/builtin_proxy.h"
#include "xboard/credential_store.h"
#include "xboard/json_readers.h"
#include "xboard/payload.h"
#include "xboard/subscription_snapshot.h"
#include "xboard/xboard_config.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

using namespace kolven::xboard;

// Each reader gets its own call, so a refusal by one still lets the next run on the same input.
// Only exceptions derived from std::exception count as a refusal; one of another type leaves the
// fuzz function and ends the run.
template<typename F>
void attempt(F&& f)
{
    try {
        f();
    } catch (const std::exception&) {
        // A refusal is the reader's answer to a value it cannot take.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    // With no callback and exceptions turned off, malformed JSON comes back as a discarded value,
    // and only the text readers further down run on it.
    const auto json = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!json.is_discarded()) {
        // The data member is tested for first because indexing a const object by an absent key is
        // not allowed. Given {"data": 5} the payload is 5; given [5], or an object without that
        // member, it is the whole value.
        const nlohmann::ordered_json payload = json.is_object() && json.contains("data") ? json["data"] : json;
        attempt([&] { (void)XBoardConfig::fromJson(json); });
        attempt([&] { (void)XBoardAuthSettings::fromJson(payload); });
        attempt([&] { (void)xboardAuthorizationOf(payload); });
        attempt([&] { (void)XBoardBuiltinProxy::parse(payload); });
        attempt([&] { (void)XBoardSubscription::fromJson(payload); });
        attempt([&] { (void)XBoardSubscription::fromStatusResponse(payload); });
        attempt([&] { (void)XBoardSubscriptionSnapshot::tryDecode(payload, 1'800'000'000'000); });
        attempt([&] { (void)xboardTextForm(payload); });
        attempt([&] { (void)xboardIntegerOf(payload); });
    }
    attempt([&] { (void)XBoardSession::decode(text, 1'800'000'000'000); });
    attempt([&] { (void)XBoardStoredSession::decode(text); });
    // The 32 key bytes become 44 Base64 characters.
    const QString key = QString::fromLatin1(QByteArray(32, 'k').toBase64());
    for (const char* form : {"plain", "aes-gcm", "orange-xor", "unknown"})
        attempt([&] { (void)openXBoardPayload(text, QString::fromLatin1(form), key); });
    return 0;
}
