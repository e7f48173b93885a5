#pragma once

#include "models/enum_names.h"
#include "models/format_error.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kolven::models {
using Json = nlohmann::ordered_json;
} // namespace kolven::models

// Readers for the field rules the records share: a missing key or null takes the default, an
// integer accepts any number and truncates toward zero, a wrong JSON type fails the read.
namespace kolven::models::json {

using Json = nlohmann::ordered_json;

[[nodiscard]] QString typeName(const Json& value);
[[noreturn]] void failType(const char* key, const char* expected, const Json& value);

// Present and not null.
[[nodiscard]] bool has(const Json& object, const char* key);
// The value under key, or null when missing; object must be an object.
[[nodiscard]] const Json& at(const Json& object, const char* key);
// Fails unless value is an object; context names what was read.
void requireObject(const Json& value, const char* context);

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

// Missing or null gives the empty list; every element must be text.
[[nodiscard]] QStringList textList(const Json& o, const char* key);
[[nodiscard]] QStringList requiredTextList(const Json& o, const char* key);
// Missing or null gives the empty object; otherwise it must be an object.
[[nodiscard]] Json object(const Json& o, const char* key);
[[nodiscard]] const Json& requiredObject(const Json& o, const char* key);
// Map of text values; missing or null gives an empty map.
[[nodiscard]] std::map<QString, QString> textMap(const Json& o, const char* key);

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
template<typename T>
[[nodiscard]] Json opt(const std::optional<T>& v)
{
    return v ? Json(*v) : Json(nullptr);
}

[[nodiscard]] QString qtext(const Json& value); // a string value as QString, else its dump
// Object equality regardless of key order; arrays in order.
[[nodiscard]] bool deepEquals(const Json& a, const Json& b);

// Parses a JSON text or throws a FormatError.
[[nodiscard]] Json parse(const QByteArray& text);

} // namespace kolven::models::json
