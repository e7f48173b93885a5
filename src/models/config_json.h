#pragma once

// Reading and writing helpers shared by the core configuration records: typed field readers that
// follow the record convention (absent or null takes the default, numbers truncate toward zero,
// a wrong type fails the read), ordered maps and sets with content equality, and text forms.

#include "models/enum_names.h"
#include "models/format_error.h"

#include "common/util/salvage.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kolven::models {

using Json = nlohmann::ordered_json;

// A map that keeps insertion order for writing and compares by key and value, whatever the order.
template<typename V>
class TextMap {
public:
    using Entry = std::pair<QString, V>;
    TextMap() = default;
    TextMap(std::initializer_list<Entry> entries)
    {
        for (const auto& e : entries)
            insert(e.first, e.second);
    }

    // Replaces the value of a present key in place; a new key goes to the end.
    void insert(const QString& key, V value)
    {
        for (auto& e : m_entries) {
            if (e.first == key) {
                e.second = std::move(value);
                return;
            }
        }
        m_entries.emplace_back(key, std::move(value));
    }
    void remove(const QString& key)
    {
        std::erase_if(m_entries, [&](const Entry& e) { return e.first == key; });
    }
    [[nodiscard]] const V* find(const QString& key) const
    {
        for (const auto& e : m_entries) {
            if (e.first == key)
                return &e.second;
        }
        return nullptr;
    }
    [[nodiscard]] bool contains(const QString& key) const { return find(key) != nullptr; }
    [[nodiscard]] std::size_t size() const { return m_entries.size(); }
    [[nodiscard]] bool empty() const { return m_entries.empty(); }
    [[nodiscard]] auto begin() const { return m_entries.begin(); }
    [[nodiscard]] auto end() const { return m_entries.end(); }
    [[nodiscard]] const std::vector<Entry>& entries() const { return m_entries; }

    friend bool operator==(const TextMap& a, const TextMap& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& e : a.m_entries) {
            const V* other = b.find(e.first);
            if (!other || !(*other == e.second))
                return false;
        }
        return true;
    }

private:
    std::vector<Entry> m_entries;
};

// A set that remembers first insertion order and compares by content.
template<typename T>
class OrderedSet {
public:
    OrderedSet() = default;
    OrderedSet(std::initializer_list<T> items)
    {
        for (const auto& i : items)
            insert(i);
    }
    bool insert(const T& item)
    {
        if (contains(item))
            return false;
        m_items.push_back(item);
        return true;
    }
    void remove(const T& item) { std::erase(m_items, item); }
    [[nodiscard]] bool contains(const T& item) const
    {
        return std::find(m_items.begin(), m_items.end(), item) != m_items.end();
    }
    [[nodiscard]] std::size_t size() const { return m_items.size(); }
    [[nodiscard]] bool empty() const { return m_items.empty(); }
    [[nodiscard]] auto begin() const { return m_items.begin(); }
    [[nodiscard]] auto end() const { return m_items.end(); }
    [[nodiscard]] const std::vector<T>& items() const { return m_items; }

    friend bool operator==(const OrderedSet& a, const OrderedSet& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& i : a.m_items) {
            if (!b.contains(i))
                return false;
        }
        return true;
    }

private:
    std::vector<T> m_items;
};

using StringMap = TextMap<QString>;
using StringSet = OrderedSet<QString>;

namespace cfg {

[[nodiscard]] inline QString qs(const Json& j) { return QString::fromStdString(j.get<std::string>()); }
[[nodiscard]] inline Json js(const QString& s) { return Json(s.toStdString()); }
[[nodiscard]] inline std::string key(const QString& s) { return s.toStdString(); }

// The JSON object or a format error naming what was expected.
const Json& requireObject(const Json& value, const char* what);

// The value under key, or nullptr when absent or null.
[[nodiscard]] const Json* field(const Json& obj, const char* key);

[[nodiscard]] qint64 truncateNumber(const Json& value, const char* key);

bool readBool(const Json& obj, const char* key, bool fallback);
qint64 readInt(const Json& obj, const char* key, qint64 fallback);
QString readText(const Json& obj, const char* key, const QString& fallback);
std::optional<bool> readOptBool(const Json& obj, const char* key);
std::optional<qint64> readOptInt(const Json& obj, const char* key);
std::optional<QString> readOptText(const Json& obj, const char* key);
QStringList readTextList(const Json& obj, const char* key, const QStringList& fallback = {});
std::optional<QStringList> readOptTextList(const Json& obj, const char* key);
std::vector<qint64> readIntList(const Json& obj, const char* key);
StringMap readStringMap(const Json& obj, const char* key);
StringMap stringMapOf(const Json& value, const char* key);

template<typename E, std::size_t N>
E readEnum(const Json& obj, const char* key, const EnumNames<E, N>& names, E fallback)
{
    const Json* v = field(obj, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        throw FormatError(QStringLiteral("Invalid value for %1: expected one of %2").arg(QLatin1String(key), names.supported()));
    return names.parse(v->get<std::string>());
}

template<typename E, std::size_t N>
std::optional<E> readOptEnum(const Json& obj, const char* key, const EnumNames<E, N>& names)
{
    if (!field(obj, key))
        return std::nullopt;
    return readEnum(obj, key, names, E {});
}

Json textList(const QStringList& list);
Json intList(const std::vector<qint64>& list);
Json stringMap(const StringMap& map);
template<typename T>
Json opt(const std::optional<T>& v)
{
    if (!v)
        return nullptr;
    if constexpr (std::is_same_v<T, QString>)
        return js(*v);
    else if constexpr (std::is_same_v<T, QStringList>)
        return textList(*v);
    else
        return Json(*v);
}

// Whether a value counts as empty for the override mechanics: "", [] and {}.
[[nodiscard]] bool isEmptyValue(const Json& value);

// The JSON value's text form as the record convention prints scalars (text unquoted).
[[nodiscard]] QString textOf(const Json& value);

// Value-by-value salvage under label: a damaged value costs only itself, with one warning.
template<typename T>
T decodeSalvaging(const QString& label, const Json& obj, T (*decode)(const Json&))
{
    return util::decodeSalvaging(label, obj, decode);
}

} // namespace cfg

// Text forms: Name(field: value, ...).
class TextForm {
public:
    explicit TextForm(const char* name)
        : m_text(QString::fromLatin1(name) + QLatin1Char('('))
    {
    }
    TextForm& add(const char* name, const QString& value);
    TextForm& add(const char* name, const char* value) { return add(name, QString::fromUtf8(value)); }
    TextForm& add(const char* name, bool value) { return add(name, value ? "true" : "false"); }
    TextForm& add(const char* name, int value) { return add(name, QString::number(value)); }
    TextForm& add(const char* name, qint64 value) { return add(name, QString::number(value)); }
    TextForm& add(const char* name, const QStringList& value);
    TextForm& add(const char* name, const std::vector<qint64>& value);
    TextForm& add(const char* name, const StringMap& value);
    TextForm& add(const char* name, const StringSet& value);
    TextForm& add(const char* name, const Json& value) { return add(name, cfg::textOf(value)); }
    template<typename T>
    TextForm& add(const char* name, const std::optional<T>& value)
    {
        if (!value)
            return add(name, "null");
        return add(name, *value);
    }
    [[nodiscard]] QString str() const { return m_text + QLatin1Char(')'); }

private:
    QString m_text;
    bool m_first = true;
};

QString listText(const QStringList& items);

} // namespace kolven::models
