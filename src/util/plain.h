#pragma once

#include "util/plain_text.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

namespace kolven::util {

class Plain;
struct PlainEntry;

// Map of a plain document: text keys in insertion order. Lookups go through a hash index once the
// map grows past a few entries. Not thread-safe for writing; const use is safe from any thread.
class PlainMap {
public:
    // A key and its value; a plain struct, since std::pair over the still incomplete Plain
    // is rejected by Clang.
    using Entry = PlainEntry;
    using const_iterator = std::vector<Entry>::const_iterator;
    using iterator = std::vector<Entry>::iterator;

    // Special members live in plain.cpp, where the entry type is complete.
    PlainMap();
    ~PlainMap();
    PlainMap(const PlainMap&);
    PlainMap(PlainMap&&) noexcept;
    PlainMap& operator=(const PlainMap&);
    PlainMap& operator=(PlainMap&&) noexcept;
    PlainMap(std::initializer_list<Entry> entries);

    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] bool empty() const;
    [[nodiscard]] const_iterator begin() const;
    [[nodiscard]] const_iterator end() const;
    [[nodiscard]] iterator begin();
    [[nodiscard]] iterator end();
    [[nodiscard]] const Entry& entryAt(std::size_t i) const;

    [[nodiscard]] bool contains(const QString& key) const { return indexOf(key) >= 0; }
    [[nodiscard]] const Plain* find(const QString& key) const;
    [[nodiscard]] Plain* find(const QString& key);
    // The value under key, or a null value when absent.
    [[nodiscard]] const Plain& value(const QString& key) const;
    // The value under key, appended as null when absent.
    Plain& operator[](const QString& key);
    // Replaces the value in place, or appends the entry.
    void insert(const QString& key, Plain value);
    // Appends without looking for the key; the caller knows it is new.
    void appendNew(QString key, Plain value);
    bool remove(const QString& key);
    void reserve(std::size_t n);
    // Removes every entry; the room for them stays.
    void clear();

    // Puts an entry under a key that is not text: a null, boolean or number is kept under its
    // written form ("8080", "true", "null") and the YAML writer writes it plain, so that it
    // reads back as that value; a text key is put as usual. insert with a text key makes the
    // key text again.
    void insertScalarKey(const Plain& key, Plain value);
    [[nodiscard]] bool isScalarKey(const QString& key) const { return m_scalarKeys.contains(key); }
    [[nodiscard]] bool hasScalarKeys() const { return !m_scalarKeys.isEmpty(); }

    // Entries compare by key text and value.
    bool operator==(const PlainMap& other) const;

private:
    [[nodiscard]] int indexOf(const QString& key) const;
    void rebuildIndex();

    std::vector<Entry> m_entries;
    QHash<QString, int> m_index; // filled only for larger maps
    QSet<QString> m_scalarKeys;  // keys of entries put by insertScalarKey
};

// One plain YAML/JSON value: null, boolean, integer, real, text, list or map.
class Plain {
public:
    enum class Type { null, boolean, integer, real, string, list, map };
    using List = std::vector<Plain>;

    Plain() = default;
    Plain(std::nullptr_t) { }
    Plain(bool b) : m_value(b) { }
    Plain(int i) : m_value(std::int64_t(i)) { }
    Plain(long i) : m_value(std::int64_t(i)) { }
    Plain(long long i) : m_value(std::int64_t(i)) { }
    Plain(unsigned i) : m_value(std::int64_t(i)) { }
    // Counts and sizes; values beyond the signed range become reals.
    Plain(unsigned long i) : Plain(static_cast<unsigned long long>(i)) { }
    Plain(unsigned long long i)
    {
        if (i <= static_cast<unsigned long long>(INT64_MAX))
            m_value = std::int64_t(i);
        else
            m_value = double(i);
    }
    Plain(double d) : m_value(d) { }
    Plain(const QString& s) : m_value(PlainText(s)) { }
    Plain(const char* utf8) : m_value(PlainText::fromUtf8(utf8)) { }
    Plain(PlainText t) : m_value(std::move(t)) { }
    Plain(List l) : m_value(std::move(l)) { }
    Plain(PlainMap m) : m_value(std::move(m)) { }

    [[nodiscard]] static Plain list() { return Plain(List{}); }
    [[nodiscard]] static Plain map() { return Plain(PlainMap{}); }

    [[nodiscard]] Type type() const { return Type(m_value.index()); }
    [[nodiscard]] bool isNull() const { return type() == Type::null; }
    [[nodiscard]] bool isBool() const { return type() == Type::boolean; }
    [[nodiscard]] bool isInt() const { return type() == Type::integer; }
    [[nodiscard]] bool isReal() const { return type() == Type::real; }
    [[nodiscard]] bool isNumber() const { return isInt() || isReal(); }
    [[nodiscard]] bool isString() const { return type() == Type::string; }
    [[nodiscard]] bool isList() const { return type() == Type::list; }
    [[nodiscard]] bool isMap() const { return type() == Type::map; }

    // Typed reads; a value of another type gives the type's empty value.
    [[nodiscard]] bool toBool() const;
    [[nodiscard]] std::int64_t toInt() const;
    [[nodiscard]] double toReal() const; // integers widen
    [[nodiscard]] QString toString() const;

    // Direct access; the value must have that type. Texts are held as UTF-8 and asString converts.
    [[nodiscard]] QString asString() const { return std::get<PlainText>(m_value).toString(); }
    [[nodiscard]] const PlainText& asText() const { return std::get<PlainText>(m_value); }
    [[nodiscard]] const List& asList() const { return std::get<List>(m_value); }
    [[nodiscard]] List& asList() { return std::get<List>(m_value); }
    [[nodiscard]] const PlainMap& asMap() const { return std::get<PlainMap>(m_value); }
    [[nodiscard]] PlainMap& asMap() { return std::get<PlainMap>(m_value); }

    // Map member, or null when this is not a map or has no such key.
    [[nodiscard]] const Plain& operator[](const QString& key) const;

    // Deep equality; map order counts, reals that are both not-a-number are equal.
    bool operator==(const Plain& other) const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, PlainText, List, PlainMap> m_value;
};

struct PlainEntry {
    QString first;
    Plain second;
    bool operator==(const PlainEntry&) const = default;
};

// Bodies that need the complete entry type.
inline std::size_t PlainMap::size() const { return m_entries.size(); }
inline bool PlainMap::empty() const { return m_entries.empty(); }
inline PlainMap::const_iterator PlainMap::begin() const { return m_entries.begin(); }
inline PlainMap::const_iterator PlainMap::end() const { return m_entries.end(); }
inline PlainMap::iterator PlainMap::begin() { return m_entries.begin(); }
inline PlainMap::iterator PlainMap::end() { return m_entries.end(); }
inline const PlainMap::Entry& PlainMap::entryAt(std::size_t i) const { return m_entries[i]; }
inline void PlainMap::reserve(std::size_t n) { m_entries.reserve(n); }

[[nodiscard]] Plain plainFromJson(const nlohmann::ordered_json& json);
[[nodiscard]] nlohmann::ordered_json plainToJson(const Plain& plain);
// The same, taking the tree apart as it goes; the argument is left null.
[[nodiscard]] nlohmann::ordered_json plainToJson(Plain&& plain);

// Debug text of a value (JSON), for test output and logs.
[[nodiscard]] QString plainDebugText(const Plain& plain);

} // namespace kolven::util
