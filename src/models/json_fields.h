#pragma once

#include "models/enum_names.h"
#include "models/format_error.h"
#include "models/text_map.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>
#include <vector>

namespace kolven::models {
using Json = nlohmann::ordered_json;
} // namespace kolven::models

// Readers and writers for the field rules every record shares: a missing key or null takes the
// default, an integer accepts any finite number and truncates toward zero, a wrong JSON type fails
// the read with a FormatError naming the key.
namespace kolven::models::json {

using Json = nlohmann::ordered_json;

[[nodiscard]] QString typeName(const Json& value);
[[noreturn]] void failType(const char* key, const char* expected, const Json& value);

// Present and not null.
[[nodiscard]] bool has(const Json& object, const char* key);
// The value under key, or null when missing or when object is not an object.
[[nodiscard]] const Json& at(const Json& object, const char* key);
// The value under key, or nullptr when missing or null.
[[nodiscard]] inline const Json* field(const Json& object, const char* key)
{
    const Json& v = at(object, key);
    return v.is_null() ? nullptr : &v;
}
// The value itself; fails unless it is an object. context names what was read.
const Json& requireObject(const Json& value, const char* context);

[[nodiscard]] QString toText(const Json& value, const char* key);
[[nodiscard]] bool toBool(const Json& value, const char* key);
[[nodiscard]] qint64 toInteger(const Json& value, const char* key);
[[nodiscard]] double toReal(const Json& value, const char* key);
[[nodiscard]] QStringList toTextList(const Json& value, const char* key);

[[nodiscard]] QString text(const Json& o, const char* key, const QString& fallback = {});
[[nodiscard]] std::optional<QString> optText(const Json& o, const char* key);
[[nodiscard]] QString requiredText(const Json& o, const char* key);

[[nodiscard]] bool boolean(const Json& o, const char* key, bool fallback = false);
[[nodiscard]] std::optional<bool> optBool(const Json& o, const char* key);
[[nodiscard]] bool requiredBool(const Json& o, const char* key);

[[nodiscard]] qint64 integer(const Json& o, const char* key, qint64 fallback = 0);
[[nodiscard]] std::optional<qint64> optInteger(const Json& o, const char* key);
[[nodiscard]] qint64 requiredInteger(const Json& o, const char* key);

[[nodiscard]] double real(const Json& o, const char* key, double fallback = 0);
[[nodiscard]] std::optional<double> optReal(const Json& o, const char* key);

// Missing or null gives fallback; every element must be text.
[[nodiscard]] QStringList textList(const Json& o, const char* key, const QStringList& fallback = {});
[[nodiscard]] std::optional<QStringList> optTextList(const Json& o, const char* key);
[[nodiscard]] QStringList requiredTextList(const Json& o, const char* key);
// Missing or null gives the empty list; every element is read as an integer.
[[nodiscard]] std::vector<qint64> integerList(const Json& o, const char* key);
// Missing or null gives the empty object; otherwise it must be an object.
[[nodiscard]] Json object(const Json& o, const char* key);
[[nodiscard]] const Json& requiredObject(const Json& o, const char* key);
// The object or array under key, or nullptr when missing or null; any other value fails.
[[nodiscard]] const Json* objectField(const Json& o, const char* key);
[[nodiscard]] const Json* arrayField(const Json& o, const char* key);
// Map of text values; missing or null gives an empty map.
[[nodiscard]] std::map<QString, QString> textMap(const Json& o, const char* key);
// The same in the object's key order.
[[nodiscard]] StringMap orderedTextMap(const Json& o, const char* key);
[[nodiscard]] StringMap orderedTextMapOf(const Json& value, const char* key);

// ISO 8601 date-times; a text that does not parse fails with a format error.
[[nodiscard]] QDateTime parseDateTime(const QString& text, const char* key);
[[nodiscard]] QDateTime requiredDateTime(const Json& o, const char* key);
[[nodiscard]] std::optional<QDateTime> optDateTime(const Json& o, const char* key);
[[nodiscard]] std::string dateTimeText(const QDateTime& value);

// Enumeration lookups with the messages callers see: "A value must be provided. Supported
// values: a, b" for a missing value, "`x` is not one of the supported values: a, b" otherwise.
[[nodiscard]] QString missingEnumMessage(const QString& supported);
[[nodiscard]] QString unknownEnumMessage(const Json& value, const QString& supported);

template<typename E, std::size_t N>
[[nodiscard]] E enumValue(const EnumNames<E, N>& names, const Json& value)
{
    if (value.is_null())
        throw FormatError(missingEnumMessage(names.supported()));
    if (value.is_string()) {
        if (auto e = names.find(std::string_view(value.get_ref<const std::string&>())))
            return *e;
    }
    throw FormatError(unknownEnumMessage(value, names.supported()));
}

// Missing or null gives fallback; anything outside the names fails.
template<typename E, std::size_t N>
[[nodiscard]] E enumField(const Json& o, const char* key, const EnumNames<E, N>& names, E fallback)
{
    const Json& v = at(o, key);
    return v.is_null() ? fallback : enumValue(names, v);
}

template<typename E, std::size_t N>
[[nodiscard]] std::optional<E> optEnumField(const Json& o, const char* key, const EnumNames<E, N>& names)
{
    const Json& v = at(o, key);
    if (v.is_null())
        return std::nullopt;
    return enumValue(names, v);
}

// Lenient form for records the core streams: anything outside the names reads as none.
template<typename E, std::size_t N>
[[nodiscard]] std::optional<E> lenientEnumField(const Json& o, const char* key, const EnumNames<E, N>& names)
{
    const Json& v = at(o, key);
    if (!v.is_string())
        return std::nullopt;
    return names.find(std::string_view(v.get_ref<const std::string&>()));
}

// Writing.
[[nodiscard]] inline Json str(const QString& s) { return s.toStdString(); }
[[nodiscard]] Json optStr(const std::optional<QString>& s);
[[nodiscard]] Json strList(const QStringList& list);
[[nodiscard]] Json strMap(const std::map<QString, QString>& map);
[[nodiscard]] Json strMap(const StringMap& map);
[[nodiscard]] Json intList(const std::vector<qint64>& list);
template<typename T>
[[nodiscard]] Json opt(const std::optional<T>& v)
{
    if (!v)
        return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return str(*v);
    else if constexpr (std::is_same_v<T, QStringList>)
        return strList(*v);
    else
        return Json(*v);
}

// Writes a value under key only when it is set; putPresent also leaves out an empty text or list.
template<typename T>
void putSet(Json& o, const char* key, const std::optional<T>& v)
{
    if (v)
        o[key] = opt(v);
}
template<typename T>
void putPresent(Json& o, const char* key, const std::optional<T>& v)
{
    if (v && !v->isEmpty())
        o[key] = opt(v);
}

// Whether a value counts as empty for the override mechanics: "", [] and {}.
[[nodiscard]] bool isEmptyValue(const Json& value);

[[nodiscard]] QString qtext(const Json& value); // a string value as QString, else its dump
// Object equality regardless of key order; arrays in order.
[[nodiscard]] bool deepEquals(const Json& a, const Json& b);

// Parses a JSON text or throws a FormatError.
[[nodiscard]] Json parse(const QByteArray& text);

} // namespace kolven::models::json
