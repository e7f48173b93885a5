/*
 * Turns values into text through a set of show() overloads, which Record uses to build one line
 * per object. Record::add() passes each field value to show(), and the overloads for optionals and
 * collections call show() again for what they hold, so nested values unfold by recursion. Overload
 * order matters: a template sees the overloads declared above it, plus those that
 * argument-dependent lookup reaches.
 */
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "models/text_map.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

// The text form of records: "Name(field: value, other: value)", collections as "[a, b]" and
// "{k: v}", none as "null".
namespace kolven::models::text {

inline QString show(const QString& v) { return v; }
// Without this overload a string literal would convert to bool and show as "true".
inline QString show(const char* v) { return QString::fromUtf8(v); }
inline QString show(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
inline QString show(int v) { return QString::number(v); }
inline QString show(qint64 v) { return QString::number(v); }
// Keeps six significant digits, so 1234567.0 shows as "1.23457e+06".
inline QString show(double v) { return QString::number(v); }
inline QString show(const QDateTime& v) { return v.toString(Qt::ISODateWithMs); }
// dump() gives compact JSON and throws if a string in it is not valid UTF-8.
inline QString show(const nlohmann::ordered_json& v) { return QString::fromStdString(v.dump()); }
inline QString show(const QStringList& v) { return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']'); }

// Takes types that bring their own toString(). QDateTime has one too, but its non-template
// overload above wins.
template<typename T>
    requires requires(const T& t) { { t.toString() } -> std::convertible_to<QString>; }
QString show(const T& v)
{
    return v.toString();
}

template<typename T>
QString show(const std::optional<T>& v)
{
    return v ? show(*v) : QStringLiteral("null");
}

template<typename T>
QString show(const std::vector<T>& v)
{
    QStringList parts;
    for (const auto& e : v)
        parts << show(e);
    // The QStringList overload adds the brackets, so an empty vector gives "[]".
    return show(parts);
}

template<typename T>
QString show(const std::set<T>& v)
{
    QStringList parts;
    for (const auto& e : v)
        parts << show(e);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

template<typename V>
QString show(const TextMap<V>& v)
{
    QStringList parts;
    for (const auto& [k, e] : v)
        parts << k + QStringLiteral(": ") + show(e);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

template<typename T>
QString show(const OrderedSet<T>& v)
{
    QStringList parts;
    for (const auto& e : v)
        parts << show(e);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

template<typename K, typename V>
QString show(const std::map<K, V>& v)
{
    QStringList parts;
    for (const auto& [k, e] : v)
        parts << show(k) + QStringLiteral(": ") + show(e);
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// A shared collection shows as its content, an unset one as empty.
template<typename T>
QString show(const std::shared_ptr<const T>& v)
{
    // The unset case needs T to be default constructible.
    return v ? show(*v) : show(T {});
}

// Record("A").add("x", 1).add("y", true).str() gives "A(x: 1, y: true)".
class Record {
public:
    explicit Record(const char* name)
        : m_text(QString::fromUtf8(name) + QLatin1Char('('))
    {
    }
    template<typename T>
    Record& add(const char* field, const T& value)
    {
        if (!m_first)
            m_text += QStringLiteral(", ");
        m_first = false;
        m_text += QString::fromUtf8(field) + QStringLiteral(": ") + show(value);
        return *this;
    }
    // Closes a copy, so m_text stays open and more fields can still be added.
    [[nodiscard]] QString str() const { return m_text + QLatin1Char(')'); }

private:
    QString m_text;
    bool m_first = true;
};

inline const QString kHiddenSecret = QStringLiteral("***");

} // namespace kolven::models::text
