#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace kolven::engine {

class Value;
using ValueList = std::vector<Value>;
// Keys may be any value; order of insertion is kept so encoding is deterministic.
using ValueMap = std::vector<std::pair<Value, Value>>;

// A value that crosses a channel: null, bool, integer, float, text, bytes, list or map.
// Plain data only, so neither side ever holds the other's objects.
class Value final {
public:
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, ValueList, ValueMap>;

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool b) : m_data(b) { }
    template<typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T i) : m_data(std::int64_t(i)) { }
    Value(double d) : m_data(d) { }
    Value(const char* utf8) : m_data(QString::fromUtf8(utf8)) { }
    Value(QString s) : m_data(std::move(s)) { }
    Value(QByteArray b) : m_data(std::move(b)) { }
    Value(ValueList l) : m_data(std::move(l)) { }
    Value(ValueMap m) : m_data(std::move(m)) { }

    [[nodiscard]] bool isNull() const { return std::holds_alternative<std::monostate>(m_data); }
    [[nodiscard]] bool isBool() const { return std::holds_alternative<bool>(m_data); }
    [[nodiscard]] bool isInt() const { return std::holds_alternative<std::int64_t>(m_data); }
    [[nodiscard]] bool isDouble() const { return std::holds_alternative<double>(m_data); }
    [[nodiscard]] bool isString() const { return std::holds_alternative<QString>(m_data); }
    [[nodiscard]] bool isBytes() const { return std::holds_alternative<QByteArray>(m_data); }
    [[nodiscard]] bool isList() const { return std::holds_alternative<ValueList>(m_data); }
    [[nodiscard]] bool isMap() const { return std::holds_alternative<ValueMap>(m_data); }

    // Typed reads; a value of another type gives the fallback.
    [[nodiscard]] bool toBool(bool fallback = false) const;
    [[nodiscard]] std::int64_t toInt(std::int64_t fallback = 0) const;
    // Integers widen to double; other types give the fallback.
    [[nodiscard]] double toDouble(double fallback = 0) const;
    [[nodiscard]] QString toString() const;
    [[nodiscard]] QByteArray toBytes() const;
    [[nodiscard]] const ValueList& toList() const;
    [[nodiscard]] const ValueMap& toMap() const;

    // The entry of a map with the given text key, or nullptr (also when this is not a map).
    [[nodiscard]] const Value* find(const QString& key) const;

    [[nodiscard]] const Storage& storage() const { return m_data; }

    friend bool operator==(const Value& a, const Value& b);

private:
    Storage m_data;
};

bool operator==(const Value& a, const Value& b);

} // namespace kolven::engine
