#include "models/config_json.h"


#include <cmath>
#include <limits>

namespace kolven::models {
namespace cfg {

namespace {

QString typeError(const char* key, const char* expected)
{
    return QStringLiteral("Invalid value for %1: expected %2").arg(QLatin1String(key), QLatin1String(expected));
}

} // namespace

const Json& requireObject(const Json& value, const char* what)
{
    if (!value.is_object())
        throw FormatError(typeError(what, "an object"));
    return value;
}

const Json* field(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

qint64 truncateNumber(const Json& value, const char* key)
{
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_unsigned()) {
        auto u = value.get<quint64>();
        return u > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    if (value.is_number_float()) {
        double d = std::trunc(value.get<double>());
        if (!std::isfinite(d))
            throw FormatError(typeError(key, "a finite number"));
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    throw FormatError(typeError(key, "a number"));
}

bool readBool(const Json& obj, const char* key, bool fallback)
{
    const Json* v = field(obj, key);
    if (!v)
        return fallback;
    if (!v->is_boolean())
        throw FormatError(typeError(key, "a boolean"));
    return v->get<bool>();
}

qint64 readInt(const Json& obj, const char* key, qint64 fallback)
{
    const Json* v = field(obj, key);
    return v ? truncateNumber(*v, key) : fallback;
}

QString readText(const Json& obj, const char* key, const QString& fallback)
{
    const Json* v = field(obj, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        throw FormatError(typeError(key, "a text"));
    return qs(*v);
}

std::optional<bool> readOptBool(const Json& obj, const char* key)
{
    if (!field(obj, key))
        return std::nullopt;
    return readBool(obj, key, false);
}

std::optional<qint64> readOptInt(const Json& obj, const char* key)
{
    if (!field(obj, key))
        return std::nullopt;
    return readInt(obj, key, 0);
}

std::optional<QString> readOptText(const Json& obj, const char* key)
{
    if (!field(obj, key))
        return std::nullopt;
    return readText(obj, key, {});
}

QStringList readTextList(const Json& obj, const char* key, const QStringList& fallback)
{
    const Json* v = field(obj, key);
    if (!v)
        return fallback;
    if (!v->is_array())
        throw FormatError(typeError(key, "a list of texts"));
    QStringList out;
    for (const auto& item : *v) {
        if (!item.is_string())
            throw FormatError(typeError(key, "a list of texts"));
        out << qs(item);
    }
    return out;
}

std::optional<QStringList> readOptTextList(const Json& obj, const char* key)
{
    if (!field(obj, key))
        return std::nullopt;
    return readTextList(obj, key);
}

std::vector<qint64> readIntList(const Json& obj, const char* key)
{
    const Json* v = field(obj, key);
    if (!v)
        return {};
    if (!v->is_array())
        throw FormatError(typeError(key, "a list of numbers"));
    std::vector<qint64> out;
    for (const auto& item : *v)
        out.push_back(truncateNumber(item, key));
    return out;
}

StringMap stringMapOf(const Json& value, const char* key)
{
    if (!value.is_object())
        throw FormatError(typeError(key, "a map of texts"));
    StringMap out;
    for (const auto& [k, v] : value.items()) {
        if (!v.is_string())
            throw FormatError(typeError(key, "a map of texts"));
        out.insert(QString::fromStdString(k), qs(v));
    }
    return out;
}

StringMap readStringMap(const Json& obj, const char* key)
{
    const Json* v = field(obj, key);
    return v ? stringMapOf(*v, key) : StringMap {};
}

Json textList(const QStringList& list)
{
    Json out = Json::array();
    for (const auto& s : list)
        out.push_back(s.toStdString());
    return out;
}

Json intList(const std::vector<qint64>& list)
{
    Json out = Json::array();
    for (auto i : list)
        out.push_back(i);
    return out;
}

Json stringMap(const StringMap& map)
{
    Json out = Json::object();
    for (const auto& [k, v] : map)
        out[k.toStdString()] = v.toStdString();
    return out;
}

bool isEmptyValue(const Json& value)
{
    if (value.is_string())
        return value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object())
        return value.empty();
    return false;
}

QString textOf(const Json& value)
{
    if (value.is_string())
        return qs(value);
    if (value.is_null())
        return QStringLiteral("null");
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (d == std::trunc(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d)) + QStringLiteral(".0");
        return QString::number(d, 'g', 17);
    }
    if (value.is_array()) {
        QStringList parts;
        for (const auto& v : value)
            parts << textOf(v);
        return listText(parts);
    }
    if (value.is_object()) {
        QStringList parts;
        for (const auto& [k, v] : value.items())
            parts << QString::fromStdString(k) + QStringLiteral(": ") + textOf(v);
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return QString::fromStdString(value.dump());
}

} // namespace cfg

TextForm& TextForm::add(const char* name, const QString& value)
{
    if (!m_first)
        m_text += QStringLiteral(", ");
    m_first = false;
    m_text += QLatin1String(name) + QStringLiteral(": ") + value;
    return *this;
}

QString listText(const QStringList& items)
{
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

TextForm& TextForm::add(const char* name, const QStringList& value) { return add(name, listText(value)); }

TextForm& TextForm::add(const char* name, const std::vector<qint64>& value)
{
    QStringList parts;
    for (auto v : value)
        parts << QString::number(v);
    return add(name, listText(parts));
}

TextForm& TextForm::add(const char* name, const StringMap& value)
{
    QStringList parts;
    for (const auto& [k, v] : value)
        parts << k + QStringLiteral(": ") + v;
    return add(name, QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}'));
}

TextForm& TextForm::add(const char* name, const StringSet& value)
{
    QStringList parts(value.items().begin(), value.items().end());
    return add(name, QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}'));
}

} // namespace kolven::models
