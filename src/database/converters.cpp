/*
 * Turns maps, lists, sets, profile overrides and subscription info into the JSON text kept in
 * database columns, and back. The encoders build an ordered JSON value and dump it through
 * compactJson. The tolerant decoders parse and check the text inside a callable given to
 * util::decodeOrRestoreDefault, beside a second callable that makes the fallback; a wrong shape is
 * signalled by throwing. decodeJsonMap has no fallback, so its exceptions reach the caller.
 */
#include "database/converters.h"

#include "util/salvage.h"

#include <stdexcept>

namespace kolven::database {

namespace {
Json parseJson(const QString& text)
{
    return Json::parse(text.toStdString());
}

QString str(const Json& j)
{
    return QString::fromStdString(j.get<std::string>());
}

// Hands back its own argument so that a loop can run over the result. Callers keep the parsed
// value in a named local, because a reference into a temporary would dangle during the loop.
const Json& requireStringArray(const Json& j)
{
    if (!j.is_array())
        throw std::runtime_error("expected a JSON array of strings");
    for (const auto& e : j)
        if (!e.is_string())
            throw std::runtime_error("expected a JSON array of strings");
    return j;
}
} // namespace

QString compactJson(const Json& value)
{
    // An indent of -1 keeps everything on one line. The replace handler writes U+FFFD for invalid
    // UTF-8, where the library's default handler would throw.
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString encodeStringMap(const models::StringMap& map)
{
    // Starting from an object makes an empty map store "{}". A default-constructed value would
    // dump as "null", which decodeStringMap rejects.
    Json o = Json::object();
    for (const auto& [k, v] : map)
        o[k.toStdString()] = v.toStdString();
    return compactJson(o);
}

models::StringMap decodeStringMap(const QString& text)
{
    return util::decodeOrRestoreDefault(
        QStringLiteral("string map"),
        [&] {
            const Json j = parseJson(text);
            if (!j.is_object())
                throw std::runtime_error("expected a JSON object of strings");
            models::StringMap out;
            for (const auto& [k, v] : j.items()) {
                // One value of another type condemns the whole map: {"a":"x","b":1} gives the
                // empty fallback, not a map holding only "a".
                if (!v.is_string())
                    throw std::runtime_error("expected a JSON object of strings");
                out.insert(QString::fromStdString(k), str(v));
            }
            return out;
        },
        [] { return models::StringMap{}; });
}

QString encodeStringList(const QStringList& list)
{
    Json a = Json::array();
    for (const auto& s : list)
        a.push_back(s.toStdString());
    return compactJson(a);
}

QStringList decodeStringList(const QString& text)
{
    return util::decodeOrRestoreDefault(
        QStringLiteral("string list"),
        [&] {
            QStringList out;
            const Json j = parseJson(text);
            for (const auto& e : requireStringArray(j))
                out << str(e);
            return out;
        },
        [] { return QStringList{}; });
}

QString encodeStringSet(const models::StringSet& set)
{
    Json a = Json::array();
    for (const auto& s : set)
        a.push_back(s.toStdString());
    return compactJson(a);
}

models::StringSet decodeStringSet(const QString& text)
{
    return util::decodeOrRestoreDefault(
        QStringLiteral("string set"),
        [&] {
            models::StringSet out;
            const Json j = parseJson(text);
            for (const auto& e : requireStringArray(j))
                out.insert(str(e));
            return out;
        },
        [] { return models::StringSet{}; });
}

QString encodeJsonMap(const Json& object)
{
    return compactJson(object);
}

Json decodeJsonMap(const QString& text)
{
    // Text that does not parse throws here, and valid JSON of another kind, such as "[]", throws
    // below.
    Json j = parseJson(text);
    if (!j.is_object())
        throw std::runtime_error("expected a JSON object");
    return j;
}

sql::Value encodeOverrides(const std::optional<models::ProfileOverrides>& overrides)
{
    // Overrides equal to the defaults become NULL, so they read back as absent: the two cases are
    // not told apart after a round trip.
    if (!overrides || *overrides == models::ProfileOverrides{})
        return sql::null();
    return compactJson(overrides->toJson());
}

std::optional<models::ProfileOverrides> decodeOverrides(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // Decoding takes two stages. This one only parses, and falls back to a null value for text
    // that is damaged or not an object.
    const Json j = util::decodeOrRestoreDefault(
        QStringLiteral("profile overrides"),
        [&] {
            Json parsed = parseJson(*text);
            if (!parsed.is_object())
                throw std::runtime_error("expected a JSON object");
            return parsed;
        },
        [] { return Json(); });
    // The null fallback of the first stage is caught here, so damaged text ends as absent and does
    // not reach safeFromJson.
    if (!j.is_object())
        return std::nullopt;
    return util::decodeOrRestoreDefault(
        QStringLiteral("profile overrides"),
        [&]() -> std::optional<models::ProfileOverrides> { return models::ProfileOverrides::safeFromJson(j); },
        []() -> std::optional<models::ProfileOverrides> { return std::nullopt; });
}

sql::Value encodeSubscriptionInfo(const std::optional<models::SubscriptionInfo>& info)
{
    if (!info)
        return sql::null();
    Json o = Json::object();
    o["upload"] = info->upload;
    o["download"] = info->download;
    o["total"] = info->total;
    o["expire"] = info->expire;
    return compactJson(o);
}

std::optional<models::SubscriptionInfo> decodeSubscriptionInfo(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // One stage is enough here: a parse failure, a wrong shape and an exception from fromJson all
    // lead to the same absent result.
    return util::decodeOrRestoreDefault(
        QStringLiteral("subscription info"),
        [&]() -> std::optional<models::SubscriptionInfo> {
            const Json j = parseJson(*text);
            if (!j.is_object())
                throw std::runtime_error("expected a JSON object");
            return models::SubscriptionInfo::fromJson(j);
        },
        []() -> std::optional<models::SubscriptionInfo> { return std::nullopt; });
}

} // namespace kolven::database
