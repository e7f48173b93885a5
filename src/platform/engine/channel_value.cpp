/*
 * Reads the variant held by a value without throwing when the type differs: the caller gets a
 * fallback, an empty result or a null pointer instead.
 */
#include "platform/engine/channel_value.h"

namespace kolven::engine {

bool Value::toBool(bool fallback) const
{
    const bool* b = std::get_if<bool>(&m_data);
    return b ? *b : fallback;
}

std::int64_t Value::toInt(std::int64_t fallback) const
{
    const std::int64_t* i = std::get_if<std::int64_t>(&m_data);
    return i ? *i : fallback;
}

double Value::toDouble(double fallback) const
{
    if (const double* d = std::get_if<double>(&m_data))
        return *d;
    // Widening goes one way: integer 3 reads as 3.0 here, but toInt() on 3.0 gives its fallback.
    if (const std::int64_t* i = std::get_if<std::int64_t>(&m_data))
        return double(*i);
    return fallback;
}

QString Value::toString() const
{
    const QString* s = std::get_if<QString>(&m_data);
    return s ? *s : QString();
}

QByteArray Value::toBytes() const
{
    const QByteArray* b = std::get_if<QByteArray>(&m_data);
    return b ? *b : QByteArray();
}

const ValueList& Value::toList() const
{
    // Static because the result is a reference and must outlive the call.
    static const ValueList kEmpty;
    const ValueList* l = std::get_if<ValueList>(&m_data);
    return l ? *l : kEmpty;
}

const ValueMap& Value::toMap() const
{
    static const ValueMap kEmpty;
    const ValueMap* m = std::get_if<ValueMap>(&m_data);
    return m ? *m : kEmpty;
}

const Value* Value::find(const QString& key) const
{
    const ValueMap* m = std::get_if<ValueMap>(&m_data);
    if (!m)
        return nullptr;
    for (const auto& [k, v] : *m) {
        // Non-text keys need the type test, since their toString() is empty and would match an
        // empty key. With duplicate keys the first entry wins.
        if (k.isString() && k.toString() == key)
            return &v;
    }
    return nullptr;
}

bool operator==(const Value& a, const Value& b)
{
    return a.m_data == b.m_data;
}

} // namespace kolven::engine
