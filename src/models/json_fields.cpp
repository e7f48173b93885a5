/*
 * Reads typed values out of JSON objects and writes them back. The readers come in layers: at
 * finds the value and turns every kind of absence into null, a converter such as toText or
 * toInteger checks the type, and the named readers decide whether null means a fallback, an unset
 * optional or a failure. Type errors go through failType, so their messages share one form.
 * Lookups that return a reference or pointer refer into the object passed in, which must outlive
 * them.
 */
#include "models/json_fields.h"

#include "util/json_parse.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace kolven::models::json {

namespace {

// Lives for the whole program, so at can return it by reference when there is nothing to point to.
const Json& nullJson()
{
    static const Json kNull;
    return kNull;
}

// A null key is allowed and shows up as "value" in messages.
QString keyText(const char* key) { return key ? QString::fromUtf8(key) : QStringLiteral("value"); }

} // namespace

QString typeName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::boolean: return QStringLiteral("boolean");
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::array: return QStringLiteral("array");
    case Json::value_t::object: return QStringLiteral("object");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return QStringLiteral("number");
    default: return QStringLiteral("value");
    }
}

void failType(const char* key, const char* expected, const Json& value)
{
    // Null means absent to the lookups, so it is reported as missing: requiredText on an absent
    // "url" says Missing text "url", while the number 5 there says Expected text for "url", got
    // number.
    if (value.is_null())
        throw FormatError(QStringLiteral("Missing %1 \"%2\"").arg(QString::fromUtf8(expected), keyText(key)));
    throw FormatError(QStringLiteral("Expected %1 for \"%2\", got %3")
                          .arg(QString::fromUtf8(expected), keyText(key), typeName(value)));
}

bool has(const Json& object, const char* key) { return !at(object, key).is_null(); }

// The result refers into object or to the shared null and is never a copy, so do not pass a
// temporary and keep the result. Because null is accepted as object, lookups can be chained
// without checks in between.
const Json& at(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullJson();
    auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

const Json& requireObject(const Json& value, const char* context)
{
    if (!value.is_object())
        failType(context, "object", value);
    return value;
}

QString toText(const Json& value, const char* key)
{
    if (!value.is_string())
        failType(key, "text", value);
    return QString::fromStdString(value.get_ref<const std::string&>());
}

bool toBool(const Json& value, const char* key)
{
    if (!value.is_boolean())
        failType(key, "boolean", value);
    return value.get<bool>();
}

qint64 toInteger(const Json& value, const char* key)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        return u > static_cast<quint64>(std::numeric_limits<qint64>::max())
            ? std::numeric_limits<qint64>::max()
            : static_cast<qint64>(u);
    }
    if (value.is_number_float()) {
        // Rounds toward zero, so 2.7 gives 2 and -2.7 gives -2. NaN and infinity pass through
        // trunc unchanged and are rejected next.
        const double d = std::trunc(value.get<double>());
        if (!std::isfinite(d))
            failType(key, "finite number", value);
        // The literal is 2^63 as a double, one above the largest qint64. Converting a double
        // outside the range is undefined behaviour, so both ends are clamped before the cast.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(d);
    }
    // failType never returns, which is why no value follows it.
    failType(key, "number", value);
}

double toReal(const Json& value, const char* key)
{
    if (!value.is_number())
        failType(key, "number", value);
    return value.get<double>();
}

QStringList toTextList(const Json& value, const char* key)
{
    if (!value.is_array())
        failType(key, "array", value);
    QStringList out;
    out.reserve(static_cast<qsizetype>(value.size()));
    // Elements are checked under the list's own key, so an error names the list and not the
    // position. A null element fails as missing.
    for (const auto& e : value)
        out << toText(e, key);
    return out;
}

namespace {

// A field read by convert; missing or null gives fallback (or none).
template<typename T>
T valueOr(const Json& o, const char* key, T (*convert)(const Json&, const char*), const T& fallback)
{
    // Only null selects the fallback. A value of the wrong type still fails in convert instead of
    // being replaced by the default.
    const Json& v = at(o, key);
    return v.is_null() ? fallback : convert(v, key);
}

// Like valueOr, but absence stays visible to the caller as an unset optional.
template<typename T>
std::optional<T> optionalValue(const Json& o, const char* key, T (*convert)(const Json&, const char*))
{
    const Json& v = at(o, key);
    if (v.is_null())
        return std::nullopt;
    return convert(v, key);
}

} // namespace

QString text(const Json& o, const char* key, const QString& fallback) { return valueOr(o, key, toText, fallback); }
std::optional<QString> optText(const Json& o, const char* key) { return optionalValue(o, key, toText); }
// Needs no check of its own: at gives null for a missing key, and toText rejects null. The other
// required readers work the same way.
QString requiredText(const Json& o, const char* key) { return toText(at(o, key), key); }

bool boolean(const Json& o, const char* key, bool fallback) { return valueOr(o, key, toBool, fallback); }
std::optional<bool> optBool(const Json& o, const char* key) { return optionalValue(o, key, toBool); }
bool requiredBool(const Json& o, const char* key) { return toBool(at(o, key), key); }

qint64 integer(const Json& o, const char* key, qint64 fallback) { return valueOr(o, key, toInteger, fallback); }
std::optional<qint64> optInteger(const Json& o, const char* key) { return optionalValue(o, key, toInteger); }
qint64 requiredInteger(const Json& o, const char* key) { return toInteger(at(o, key), key); }

double real(const Json& o, const char* key, double fallback) { return valueOr(o, key, toReal, fallback); }
std::optional<double> optReal(const Json& o, const char* key) { return optionalValue(o, key, toReal); }

QStringList textList(const Json& o, const char* key, const QStringList& fallback)
{
    return valueOr(o, key, toTextList, fallback);
}
std::optional<QStringList> optTextList(const Json& o, const char* key) { return optionalValue(o, key, toTextList); }
QStringList requiredTextList(const Json& o, const char* key) { return toTextList(at(o, key), key); }

std::vector<qint64> integerList(const Json& o, const char* key)
{
    const Json& v = at(o, key);
    std::vector<qint64> out;
    if (v.is_null())
        return out;
    if (!v.is_array())
        failType(key, "array", v);
    out.reserve(v.size());
    // Each element follows the rules of toInteger, so 3.9 is stored as 3 and a null element fails.
    for (const auto& e : v)
        out.push_back(toInteger(e, key));
    return out;
}

// Returns a copy that the caller may change without touching o, unlike requiredObject, which
// returns a reference into o.
Json object(const Json& o, const char* key)
{
    const Json& v = at(o, key);
    if (v.is_null())
        return Json::object();
    requireObject(v, key);
    return v;
}

const Json& requiredObject(const Json& o, const char* key)
{
    const Json& v = at(o, key);
    requireObject(v, key);
    return v;
}

// An absent value passes as nullptr, so callers must test the pointer before using it.
const Json* objectField(const Json& o, const char* key)
{
    const Json* v = field(o, key);
    if (v && !v->is_object())
        failType(key, "object", *v);
    return v;
}

const Json* arrayField(const Json& o, const char* key)
{
    const Json* v = field(o, key);
    if (v && !v->is_array())
        failType(key, "array", *v);
    return v;
}

std::map<QString, QString> textMap(const Json& o, const char* key)
{
    const Json& v = at(o, key);
    std::map<QString, QString> out;
    if (v.is_null())
        return out;
    requireObject(v, key);
    // Entries are checked under the map's key, so an error does not tell which entry was wrong.
    // The std::map sorts the entries by key and the document's order is lost.
    for (auto it = v.begin(); it != v.end(); ++it)
        out[QString::fromStdString(it.key())] = toText(it.value(), key);
    return out;
}

StringMap orderedTextMapOf(const Json& value, const char* key)
{
    // Unlike the readers that take an object and a key, this one gets the map itself, so null
    // fails here; orderedTextMap handles null before calling it.
    requireObject(value, key);
    StringMap out;
    for (auto it = value.begin(); it != value.end(); ++it)
        out.insert(QString::fromStdString(it.key()), toText(it.value(), key));
    return out;
}

StringMap orderedTextMap(const Json& o, const char* key)
{
    const Json& v = at(o, key);
    return v.is_null() ? StringMap {} : orderedTextMapOf(v, key);
}

// Tries up to three readings, each only when the one before gave an invalid date: with
// milliseconds, plain ISO, and with the fraction cut to three digits.
QDateTime parseDateTime(const QString& text, const char* key)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid())
        dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid()) {
        // Go's RFC 3339 form may carry nanoseconds; Qt reads at most milliseconds.
        static const QRegularExpression kFraction(QStringLiteral("(\\.\\d{3})\\d+"));
        QString cut = text;
        // Keeps the first three digits after the point and drops the rest, so ".123456789Z"
        // becomes ".123Z". Digits are cut, not rounded.
        cut.replace(kFraction, QStringLiteral("\\1"));
        dt = QDateTime::fromString(cut, Qt::ISODateWithMs);
    }
    // The message quotes the text as it was received, not the shortened copy.
    if (!dt.isValid())
        throw FormatError(QStringLiteral("Invalid date format for \"%1\": %2").arg(keyText(key), text));
    return dt;
}

QDateTime requiredDateTime(const Json& o, const char* key) { return parseDateTime(requiredText(o, key), key); }

std::optional<QDateTime> optDateTime(const Json& o, const char* key)
{
    auto t = optText(o, key);
    if (!t)
        return std::nullopt;
    return parseDateTime(*t, key);
}

// Qt gives an empty text for an invalid date, and parseDateTime would reject that on reading.
std::string dateTimeText(const QDateTime& value) { return value.toString(Qt::ISODateWithMs).toStdString(); }

QString missingEnumMessage(const QString& supported)
{
    return QStringLiteral("A value must be provided. Supported values: ") + supported;
}

QString unknownEnumMessage(const Json& value, const QString& supported)
{
    return unsupportedValueMessage(qtext(value), supported);
}

Json optStr(const std::optional<QString>& s) { return s ? str(*s) : Json(nullptr); }

Json strList(const QStringList& list)
{
    Json a = Json::array();
    for (const auto& s : list)
        a.push_back(s.toStdString());
    return a;
}

namespace {

// Shared by both map types. The JSON object keeps insertion order, so the output follows the
// iteration order of the map.
template<typename Map>
Json textMapJson(const Map& map)
{
    Json o = Json::object();
    for (const auto& [k, v] : map)
        o[k.toStdString()] = v.toStdString();
    return o;
}

} // namespace

Json strMap(const std::map<QString, QString>& map) { return textMapJson(map); }
Json strMap(const StringMap& map) { return textMapJson(map); }

Json intList(const std::vector<qint64>& list)
{
    Json a = Json::array();
    for (auto i : list)
        a.push_back(i);
    return a;
}

// Null, false and 0 are values in their own right here and do not count as empty.
bool isEmptyValue(const Json& value)
{
    if (value.is_string())
        return value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object())
        return value.empty();
    return false;
}

QString qtext(const Json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string&>());
    // Strings are handled above because dump would put quotes around them. The number 5 becomes
    // "5" and an object becomes its JSON text.
    return QString::fromStdString(value.dump());
}

bool deepEquals(const Json& a, const Json& b)
{
    if (a.is_object() && b.is_object()) {
        if (a.size() != b.size())
            return false;
        // Members are looked up by key because the == of ordered_json also compares their order.
        // With equal sizes and unique keys, finding each key of a in b proves that the key sets
        // match.
        for (auto it = a.begin(); it != a.end(); ++it) {
            auto other = b.find(it.key());
            if (other == b.end() || !deepEquals(it.value(), *other))
                return false;
        }
        return true;
    }
    if (a.is_array() && b.is_array()) {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!deepEquals(a[i], b[i]))
                return false;
        return true;
    }
    // With a float on either side the values compare as doubles, so 1 equals 1.0. Two integers
    // must also match exactly: 9007199254740993 and 9007199254740992 become the same double but
    // are different.
    if (a.is_number() && b.is_number())
        return a.get<double>() == b.get<double>() && (a.is_number_float() || b.is_number_float() || a == b);
    return a == b;
}

Json parse(const QByteArray& text)
{
    // Only nlohmann's parse_error becomes a FormatError; any other exception passes through
    // unchanged.
    try {
        return util::parseJson(std::string_view(text.constData(), std::size_t(text.size())));
    } catch (const nlohmann::json::parse_error& e) {
        throw FormatError(QStringLiteral("Invalid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace kolven::models::json
