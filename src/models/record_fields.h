#pragma once

#include "models/credentials.h"
#include "models/enum_names.h"
#include "models/json_fields.h"
#include "models/override_keys.h"
#include "models/record_text.h"

#include <QByteArray>

#include <cctype>
#include <concepts>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

// A record described once by its fields (JSON key, name in the text form, member, whether it must
// be there), from which its reader, writer and text form follow. Values are read under the shared
// rules of json_fields.h; a missing optional value keeps the member's default. A set of override
// keys is stored as the array of its keys (unknown ones dropped) and shown as "{Enum.name, …}".
namespace kolven::models::fieldtable {

enum class Need {
    optional,
    required,
    lenient, // an enumeration the core streams: anything outside its texts reads as none
    omittedWhenNone, // optional, and left out of the written object when none
};

template<typename T>
concept Readable = requires(const Json& j) {
    { T::fromJson(j) } -> std::same_as<T>;
};
template<typename T>
concept Written = requires(const T& t) {
    { t.toJson() } -> std::convertible_to<Json>;
};
template<typename T>
concept Nested = Readable<T> && Written<T>;

// Whether T is Of<…>: an optional, a vector, a text map or an ordered set.
template<typename T, template<typename...> class Of>
struct IsA : std::false_type { };
template<template<typename...> class Of, typename... A>
struct IsA<Of<A...>, Of> : std::true_type { };

template<typename T>
concept OverrideKeySet = IsA<T, OrderedSet>::value && requires { OverrideKeyInfo<typename T::value_type>::kKeys; };

// "heap-inuse" is shown as "heapInuse", "LogLevel" as "logLevel".
[[nodiscard]] inline QByteArray camelName(const char* key)
{
    QByteArray out;
    bool upper = false;
    for (const char* c = key; *c; ++c) {
        if (*c == '-') {
            upper = true;
            continue;
        }
        const auto u = static_cast<unsigned char>(*c);
        out += upper ? char(std::toupper(u)) : out.isEmpty() ? char(std::tolower(u)) : *c;
        upper = false;
    }
    return out;
}

template<typename T>
[[nodiscard]] T readOptional(const Json& o, const char* key)
{
    using V = typename T::value_type;
    if constexpr (std::is_same_v<V, QString>)
        return json::optText(o, key);
    else if constexpr (std::is_same_v<V, bool>)
        return json::optBool(o, key);
    else if constexpr (std::is_same_v<V, qint64>)
        return json::optInteger(o, key);
    else if constexpr (std::is_same_v<V, double>)
        return json::optReal(o, key);
    else if constexpr (std::is_same_v<V, QStringList>)
        return json::optTextList(o, key);
    else if constexpr (std::is_same_v<V, QDateTime>)
        return json::optDateTime(o, key);
    else if constexpr (std::is_same_v<V, Json>) {
        if (const Json* v = json::field(o, key))
            return *v;
        return std::nullopt;
    } else if constexpr (Nested<V>) {
        if (const Json* v = json::field(o, key))
            return V::fromJson(*v);
        return std::nullopt;
    } else
        static_assert(sizeof(V) == 0, "no reader for this optional field");
}

// One value under key; fallback is what the member holds in a default record.
template<typename T>
[[nodiscard]] T readValue(const Json& o, const char* key, Need need, const T& fallback)
{
    const bool required = need == Need::required;
    if constexpr (std::is_same_v<T, QString>)
        return required ? json::requiredText(o, key) : json::text(o, key, fallback);
    else if constexpr (std::is_same_v<T, bool>)
        return required ? json::requiredBool(o, key) : json::boolean(o, key, fallback);
    else if constexpr (std::is_same_v<T, qint64>)
        return required ? json::requiredInteger(o, key) : json::integer(o, key, fallback);
    else if constexpr (std::is_same_v<T, double>)
        return required ? json::toReal(json::at(o, key), key) : json::real(o, key, fallback);
    else if constexpr (std::is_same_v<T, QStringList>)
        return required ? json::requiredTextList(o, key) : json::textList(o, key, fallback);
    else if constexpr (std::is_same_v<T, std::vector<qint64>>)
        return json::has(o, key) ? json::integerList(o, key) : fallback;
    else if constexpr (std::is_same_v<T, std::vector<bool>>) {
        const Json* v = json::arrayField(o, key);
        if (!v)
            return fallback;
        T out;
        for (const auto& e : *v)
            out.push_back(json::toBool(e, key));
        return out;
    } else if constexpr (OverrideKeySet<T>)
        return json::has(o, key) ? keySetFromJson<typename T::value_type>(o.at(key)) : fallback;
    else if constexpr (std::is_same_v<T, QDateTime>)
        return required ? json::requiredDateTime(o, key) : json::optDateTime(o, key).value_or(fallback);
    else if constexpr (std::is_same_v<T, Json>)
        return required ? json::requiredObject(o, key) : (json::has(o, key) ? json::object(o, key) : fallback);
    else if constexpr (std::is_same_v<T, std::map<QString, QString>>)
        return json::has(o, key) ? json::textMap(o, key) : fallback;
    else if constexpr (std::is_same_v<T, StringMap>)
        return json::has(o, key) ? json::orderedTextMap(o, key) : fallback;
    else if constexpr (std::is_same_v<T, std::map<QString, QStringList>>) {
        const Json* v = json::objectField(o, key);
        if (!v)
            return fallback;
        T out;
        for (auto it = v->begin(); it != v->end(); ++it)
            out[QString::fromStdString(it.key())] = json::toTextList(it.value(), key);
        return out;
    } else if constexpr (IsA<T, std::optional>::value)
        return readOptional<T>(o, key);
    else if constexpr (Nested<T>) {
        if (required)
            return T::fromJson(json::requiredObject(o, key));
        const Json* v = json::field(o, key);
        return v ? T::fromJson(*v) : fallback;
    } else if constexpr (IsA<T, TextMap>::value) {
        const Json* v = json::objectField(o, key);
        if (!v)
            return fallback;
        T out;
        for (auto it = v->begin(); it != v->end(); ++it)
            out.insert(QString::fromStdString(it.key()), T::Entry::second_type::fromJson(it.value()));
        return out;
    } else if constexpr (IsA<T, std::vector>::value && Nested<typename T::value_type>) {
        const Json* v = json::arrayField(o, key);
        if (!v)
            return fallback;
        T out;
        out.reserve(v->size());
        for (const auto& e : *v)
            out.push_back(T::value_type::fromJson(e));
        return out;
    } else
        static_assert(sizeof(T) == 0, "no reader for this field");
}

template<typename T>
[[nodiscard]] Json writeValue(const T& v)
{
    if constexpr (std::is_same_v<T, QString>)
        return json::str(v);
    else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, qint64> || std::is_same_v<T, double>
                       || std::is_same_v<T, Json>)
        return Json(v);
    else if constexpr (std::is_same_v<T, QStringList>)
        return json::strList(v);
    else if constexpr (std::is_same_v<T, std::vector<qint64>>)
        return json::intList(v);
    else if constexpr (OverrideKeySet<T>)
        return keySetToJson(v);
    else if constexpr (std::is_same_v<T, QDateTime>)
        return json::dateTimeText(v);
    else if constexpr (std::is_same_v<T, std::map<QString, QString>> || std::is_same_v<T, StringMap>)
        return json::strMap(v);
    else if constexpr (std::is_same_v<T, std::map<QString, QStringList>>) {
        Json o = Json::object();
        for (const auto& [name, values] : v)
            o[name.toStdString()] = json::strList(values);
        return o;
    } else if constexpr (IsA<T, std::optional>::value)
        return v ? writeValue(*v) : Json(nullptr);
    else if constexpr (Written<T>)
        return v.toJson();
    else if constexpr (IsA<T, TextMap>::value) {
        Json o = Json::object();
        for (const auto& [name, value] : v)
            o[name.toStdString()] = value.toJson();
        return o;
    } else if constexpr (IsA<T, std::vector>::value) {
        Json a = Json::array();
        for (const auto& e : v)
            a.push_back(writeValue(e));
        return a;
    } else
        static_assert(sizeof(T) == 0, "no writer for this field");
}

template<typename T>
[[nodiscard]] QString showValue(const T& v)
{
    if constexpr (OverrideKeySet<T>)
        return keySetText(v);
    else
        return text::show(v);
}

template<typename R>
class Field {
public:
    using Reader = std::function<void(R&, const Json& object)>;
    using Writer = std::function<Json(const R&)>;
    using Shower = std::function<QString(const R&)>;

    template<typename T>
    Field(const char* key, T R::*member, Need need = Need::optional)
        : Field(key, camelName(key).constData(), member, need)
    {
    }

    template<typename T>
    Field(const char* key, const char* name, T R::*member, Need need = Need::optional)
        : m_key(key)
        , m_name(name)
        , m_read(readerOf(key, member, need))
        , m_write(writerOf(member, need))
        , m_show([member](const R& r) { return showValue(r.*member); })
    {
    }

    // A value written and shown as it is but read by hand (a legacy or foreign form).
    template<typename T, typename Read>
        requires std::is_invocable_r_v<T, Read, const Json&>
    Field(const char* key, T R::*member, Read read)
        : m_key(key)
        , m_name(camelName(key))
        , m_read([member, read](R& r, const Json& o) { r.*member = read(o); })
        , m_write([member](const R& r) { return writeValue(r.*member); })
        , m_show([member](const R& r) { return showValue(r.*member); })
    {
    }

    // An enumeration stored by its texts and shown as "Type.text" (by shown's texts when given).
    template<typename E, std::size_t N>
        requires std::is_enum_v<E>
    Field(const char* key, E R::*member, const EnumNames<E, N>& stored, const char* type, Need need = Need::optional,
          const EnumNames<E, N>* shown = nullptr)
        : m_key(key)
        , m_name(camelName(key))
        , m_read([key, member, &stored, need](R& r, const Json& o) {
            if (need == Need::required)
                r.*member = json::enumValue(stored, json::at(o, key));
            else if (need == Need::lenient)
                r.*member = json::lenientEnumField(o, key, stored).value_or(r.*member);
            else
                r.*member = json::enumField(o, key, stored, r.*member);
        })
        , m_write([member, &stored](const R& r) { return Json(stored.name(r.*member)); })
        , m_show([member, type, names = shown ? shown : &stored](const R& r) { return enumText(type, *names, r.*member); })
    {
    }

    // The same, read by hand (a legacy form).
    template<typename E, std::size_t N>
        requires std::is_enum_v<E>
    Field(const char* key, E R::*member, const EnumNames<E, N>& stored, const char* type,
          std::type_identity_t<E> (*read)(const Json& object))
        : m_key(key)
        , m_name(camelName(key))
        , m_read([member, read](R& r, const Json& o) { r.*member = read(o); })
        , m_write([member, &stored](const R& r) { return Json(stored.name(r.*member)); })
        , m_show([member, type, &stored](const R& r) { return enumText(type, stored, r.*member); })
    {
    }

    template<typename E, std::size_t N>
        requires std::is_enum_v<E>
    Field(const char* key, std::optional<E> R::*member, const EnumNames<E, N>& stored, const char* type,
          Need need = Need::optional, const EnumNames<E, N>* shown = nullptr)
        : m_key(key)
        , m_name(camelName(key))
        , m_read([key, member, &stored, need](R& r, const Json& o) {
            r.*member = need == Need::lenient ? json::lenientEnumField(o, key, stored) : json::optEnumField(o, key, stored);
        })
        , m_write([member, &stored](const R& r) { return r.*member ? Json(stored.name(*(r.*member))) : Json(nullptr); })
        , m_show([member, type, names = shown ? shown : &stored](const R& r) {
            return r.*member ? enumText(type, *names, *(r.*member)) : QStringLiteral("null");
        })
    {
    }

    // A set of enumeration members stored as an array of their texts (null reads as the empty
    // set) and shown as "{Type.text, …}".
    template<typename E, std::size_t N>
        requires std::is_enum_v<E>
    Field(const char* key, OrderedSet<E> R::*member, const EnumNames<E, N>& stored, const char* type)
        : m_key(key)
        , m_name(camelName(key))
        , m_read([key, member, &stored](R& r, const Json& o) {
            if (const Json* v = json::arrayField(o, key)) {
                for (const auto& e : *v)
                    (r.*member).insert(json::enumValue(stored, e));
            }
        })
        , m_write([member, &stored](const R& r) {
            Json a = Json::array();
            for (E e : r.*member)
                a.push_back(stored.name(e));
            return a;
        })
        , m_show([member, type, &stored](const R& r) {
            QStringList parts;
            for (E e : r.*member)
                parts << enumText(type, stored, e);
            return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
        })
    {
    }

    // A value read, written or shown by hand (a secret, a legacy form); a written-only record
    // passes no reader.
    Field(const char* key, const char* name, Reader read, Writer write, Shower show)
        : m_key(key), m_name(name), m_read(std::move(read)), m_write(std::move(write)), m_show(std::move(show))
    {
    }

    void read(R& r, const Json& o) const
    {
        if (m_read)
            m_read(r, o);
    }
    void write(const R& r, Json& o) const
    {
        Json v = m_write(r);
        if (!v.is_discarded())
            o[m_key] = std::move(v);
    }
    void show(const R& r, text::Record& out) const { out.add(m_name.constData(), m_show(r)); }

private:
    // A record that is only written (a request) has no reader.
    template<typename T>
    static Reader readerOf(const char* key, T R::*member, Need need)
    {
        if constexpr (Readable<R>)
            return [key, member, need](R& r, const Json& o) { r.*member = readValue<T>(o, key, need, r.*member); };
        else
            return {};
    }

    template<typename T>
    static Writer writerOf(T R::*member, Need need)
    {
        if constexpr (IsA<T, std::optional>::value) {
            if (need == Need::omittedWhenNone)
                return [member](const R& r) { return r.*member ? writeValue(r.*member) : Json(Json::value_t::discarded); };
        }
        return [member](const R& r) { return writeValue(r.*member); };
    }

    const char* m_key;
    QByteArray m_name;
    Reader m_read;
    Writer m_write;
    Shower m_show;
};

// A section stored as an object and read by its own (salvaging) reader; missing or null keeps
// the default section.
template<typename R, typename T>
[[nodiscard]] Field<R> section(const char* key, T R::*member, T (*read)(const Json&))
{
    return {key, member, [key, read](const Json& o) {
        const Json* v = json::objectField(o, key);
        return v ? read(*v) : T {};
    }};
}

// A credential stored sealed and shown by shown, never in the clear; open reads the stored form
// (by default sealed, or plain from older data).
template<typename R>
[[nodiscard]] Field<R> sealedCredential(const char* key, QString R::*member, QString (*shown)(const QString&),
                                        QString (*open)(const QString&) = &openCredential)
{
    return {key, camelName(key).constData(),
        [key, member, open](R& r, const Json& o) { r.*member = open(json::text(o, key)); },
        [member](const R& r) { return json::str(sealCredential(r.*member)); },
        [member, shown](const R& r) { return shown(r.*member); }};
}

[[nodiscard]] inline QString hiddenSecret(const QString&) { return text::kHiddenSecret; }

// What a record reads from: an object, or also null for a settings section that may be missing
// (it reads as the defaults).
enum class Whole { object, objectOrNull };

template<typename R>
class RecordFields {
public:
    // type names the text form "Type(field: value, …)"; context names the record in the error
    // when what is read is not an object.
    RecordFields(const char* type, const char* context, std::initializer_list<Field<R>> fields,
                 Whole whole = Whole::object)
        : m_type(type), m_context(context), m_fields(fields), m_whole(whole)
    {
    }

    [[nodiscard]] R read(const Json& o) const
    {
        if (m_whole == Whole::object || !o.is_null())
            json::requireObject(o, m_context);
        R r;
        readInto(r, o);
        return r;
    }
    void readInto(R& r, const Json& o) const
    {
        for (const Field<R>& f : m_fields)
            f.read(r, o);
    }
    [[nodiscard]] Json write(const R& r) const
    {
        Json o = Json::object();
        for (const Field<R>& f : m_fields)
            f.write(r, o);
        return o;
    }
    [[nodiscard]] QString describe(const R& r) const
    {
        text::Record out(m_type);
        for (const Field<R>& f : m_fields)
            f.show(r, out);
        return out.str();
    }

private:
    const char* m_type;
    const char* m_context;
    std::vector<Field<R>> m_fields;
    Whole m_whole;
};

// A field table built the first time it is used. Most records are never read or written in a
// run; a table built as the library loads kept its fields' readers and writers on the heap.
template<typename R>
class LazyRecordFields {
public:
    explicit LazyRecordFields(RecordFields<R> (*make)()) : m_make(make) {}

    [[nodiscard]] const RecordFields<R>& get() const
    {
        std::call_once(m_once, [this] { m_table.emplace(m_make()); });
        return *m_table;
    }
    [[nodiscard]] R read(const Json& o) const { return get().read(o); }
    void readInto(R& r, const Json& o) const { get().readInto(r, o); }
    [[nodiscard]] Json write(const R& r) const { return get().write(r); }
    [[nodiscard]] QString describe(const R& r) const { return get().describe(r); }

private:
    RecordFields<R> (*m_make)();
    mutable std::once_flag m_once;
    mutable std::optional<RecordFields<R>> m_table;
};

} // namespace kolven::models::fieldtable

// A record's reader, writer and text form, all from its field table.
#define KOLVEN_RECORD_BY_FIELDS(Record, table)                                                                         \
    Record Record::fromJson(const Json& o) { return (table).read(o); }                                                 \
    KOLVEN_RECORD_WRITTEN_BY_FIELDS(Record, table)

// The same for a record that is only written (a request to the core)…
#define KOLVEN_RECORD_WRITTEN_BY_FIELDS(Record, table)                                                                 \
    Json Record::toJson() const { return (table).write(*this); }                                                       \
    QString Record::toString() const { return (table).describe(*this); }

// … and for one that is only read (an event of the core).
#define KOLVEN_RECORD_READ_BY_FIELDS(Record, table)                                                                    \
    Record Record::fromJson(const Json& o) { return (table).read(o); }                                                 \
    QString Record::toString() const { return (table).describe(*this); }
