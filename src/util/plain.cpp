/*
 * Implements the ordered map behind Plain and the conversions between Plain trees and JSON. The
 * entry vector holds keys and values in order; the hash index only maps keys to positions in it
 * and has to follow each change of the vector, while m_scalarKeys marks keys that were not text.
 * JSON comes in through one recursive function with a depth limit and goes out through one
 * template that either reads the tree or frees it on the way.
 */
#include "util/plain.h"

#include "util/json_depth.h"
#include "util/message_exception.h"
#include "util/yaml_writer.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kolven::util {
namespace {

// Up to 12 entries a lookup scans the vector; the 13th entry fills the hash index, and falling
// back to 12 empties it.
constexpr std::size_t kIndexFrom = 12;

const Plain& nullPlain()
{
    // One shared null with static lifetime, so that lookups which find nothing can still return a
    // reference.
    static const Plain value;
    return value;
}

} // namespace

PlainMap::PlainMap() = default;
PlainMap::~PlainMap() = default;
PlainMap::PlainMap(const PlainMap&) = default;
PlainMap::PlainMap(PlainMap&&) noexcept = default;
PlainMap& PlainMap::operator=(const PlainMap&) = default;
PlainMap& PlainMap::operator=(PlainMap&&) noexcept = default;

PlainMap::PlainMap(std::initializer_list<Entry> entries)
{
    // A key given twice keeps its first place and takes the last value.
    for (const auto& e : entries)
        insert(e.first, e.second);
}

int PlainMap::indexOf(const QString& key) const
{
    // This bound has to agree with rebuildIndex and appendNew: at 12 entries or fewer the index is
    // empty and would report each key as absent.
    if (m_entries.size() > kIndexFrom)
        return m_index.value(key, -1);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].first == key)
            return int(i);
    return -1;
}

void PlainMap::rebuildIndex()
{
    m_index.clear();
    if (m_entries.size() <= kIndexFrom)
        return;
    m_index.reserve(qsizetype(m_entries.size()));
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries[i].first, int(i));
}

const Plain* PlainMap::find(const QString& key) const
{
    const int i = indexOf(key);
    // The pointer leads into the vector, so appending or removing an entry can invalidate it.
    return i < 0 ? nullptr : &m_entries[std::size_t(i)].second;
}

Plain* PlainMap::find(const QString& key)
{
    const int i = indexOf(key);
    return i < 0 ? nullptr : &m_entries[std::size_t(i)].second;
}

const Plain& PlainMap::value(const QString& key) const
{
    const Plain* p = find(key);
    return p ? *p : nullPlain();
}

Plain& PlainMap::operator[](const QString& key)
{
    if (Plain* p = find(key))
        return *p;
    appendNew(key, Plain());
    return m_entries.back().second;
}

void PlainMap::insert(const QString& key, Plain value)
{
    // A plain insert makes the key text again, even when the entry already exists.
    if (!m_scalarKeys.isEmpty())
        m_scalarKeys.remove(key);
    if (Plain* p = find(key))
        *p = std::move(value);
    else
        appendNew(key, std::move(value));
}

void PlainMap::appendNew(QString key, Plain value)
{
    // With a key already present this would leave two entries: a scan finds the first, the index
    // the last.
    m_entries.emplace_back(std::move(key), std::move(value));
    // Crossing the bound indexes all 13 entries at once; from the 14th on only the new one is
    // added.
    if (m_entries.size() == kIndexFrom + 1)
        rebuildIndex();
    else if (m_entries.size() > kIndexFrom + 1)
        m_index.insert(m_entries.back().first, int(m_entries.size() - 1));
}

void PlainMap::insertScalarKey(const Plain& key, Plain value)
{
    const QString text = yamlScalarText(key);
    // insert drops the scalar mark, so the mark has to be set after it. The number 8080 and the
    // text "8080" share one entry, and the latest call decides which kind of key it is.
    insert(text, std::move(value));
    if (key.isNull() || key.isBool() || key.isNumber())
        m_scalarKeys.insert(text);
}

bool PlainMap::operator==(const PlainMap& other) const
{
    // The scalar marks take no part: a map with the number key 8080 equals one with the text key
    // "8080" and the same value.
    return m_entries == other.m_entries;
}

void PlainMap::clear()
{
    m_entries.clear();
    m_index.clear();
    m_scalarKeys.clear();
}

bool PlainMap::remove(const QString& key)
{
    const int i = indexOf(key);
    if (i < 0)
        return false;
    m_entries.erase(m_entries.begin() + i);
    m_scalarKeys.remove(key);
    // Erasing moves each later entry down by one, so their stored positions are stale until the
    // index is built anew.
    rebuildIndex();
    return true;
}

bool Plain::toBool() const
{
    return isBool() && std::get<bool>(m_value);
}

std::int64_t Plain::toInt() const
{
    if (isInt())
        return std::get<std::int64_t>(m_value);
    if (isReal() && std::isfinite(std::get<double>(m_value)))
        return std::int64_t(std::get<double>(m_value));
    // Reached for not-a-number, the infinities and values that are not numbers.
    return 0;
}

double Plain::toReal() const
{
    if (isReal())
        return std::get<double>(m_value);
    // Integers beyond 2^53 in size may be rounded here.
    if (isInt())
        return double(std::get<std::int64_t>(m_value));
    return 0;
}

QString Plain::toString() const
{
    return isString() ? std::get<PlainText>(m_value).toString() : QString();
}

const Plain& Plain::operator[](const QString& key) const
{
    // Chained lookups are fine on any shape: when "a" is missing, v["a"]["b"] asks the shared
    // null, which again gives null.
    return isMap() ? asMap().value(key) : nullPlain();
}

bool Plain::operator==(const Plain& other) const
{
    // The variant's own comparison would make not-a-number differ from itself. Lists and maps come
    // back to this operator for their items, so the rule holds at each level. Integer 1 and real
    // 1.0 stay unequal, being different types.
    if (isReal() && other.isReal()) {
        const double a = std::get<double>(m_value);
        const double b = std::get<double>(other.m_value);
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    return m_value == other.m_value;
}

namespace {

// A key as its bytes stand: QString::fromUtf8 drops a leading byte-order mark, which would make
// "\uFEFFa" the same key as "a".
QString keyFromUtf8(const std::string& bytes)
{
    if (bytes.size() < 3 || bytes.compare(0, 3, "\xEF\xBB\xBF") != 0)
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// The root is at depth 0, so kMaxJsonDepth nested containers pass and one more throws. Scalars
// return before the depth test, so the innermost container may still hold them.
Plain plainFromJsonAt(const nlohmann::ordered_json& json, int depth)
{
    using V = nlohmann::ordered_json::value_t;
    switch (json.type()) {
    case V::null:
    case V::discarded: return Plain();
    case V::boolean: return Plain(json.get<bool>());
    case V::number_integer: return Plain(json.get<std::int64_t>());
    case V::number_unsigned: {
        const auto u = json.get<std::uint64_t>();
        // 9223372036854775807 stays an integer; 9223372036854775808 and above become reals and may
        // lose low digits.
        return u > std::uint64_t(INT64_MAX) ? Plain(double(u)) : Plain(std::int64_t(u));
    }
    case V::number_float: return Plain(json.get<double>());
    case V::string: return Plain(PlainText::fromUtf8(json.get_ref<const std::string&>()));
    case V::array:
    case V::object:
    case V::binary: break;
    }
    // Plain values are copied and compared recursively: a deeper tree is refused, not built.
    if (depth >= kMaxJsonDepth)
        throw MessageException(QStringLiteral("A value nests deeper than %1 levels").arg(kMaxJsonDepth));
    if (json.is_array()) {
        Plain::List list;
        list.reserve(json.size());
        for (const auto& item : json)
            list.push_back(plainFromJsonAt(item, depth + 1));
        return Plain(std::move(list));
    }
    if (json.is_object()) {
        PlainMap map;
        map.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it) {
            // Keys whose invalid bytes read as the same text keep one entry: never two equal keys.
            QString key = keyFromUtf8(it.key());
            Plain value = plainFromJsonAt(it.value(), depth + 1);
            // appendNew makes no search of its own, hence the find. For example, the keys "a" plus
            // byte FF and "a" plus byte FE both read as "a" with a replacement character; the
            // later value takes the earlier place.
            if (Plain* existing = map.find(key))
                *existing = std::move(value);
            else
                map.appendNew(std::move(key), std::move(value));
        }
        return Plain(std::move(map));
    }
    // Binary data is what remains: each byte becomes an integer from 0 to 255, so converting back
    // gives an array of numbers, not binary.
    Plain::List list;
    for (auto byte : json.get_binary())
        list.emplace_back(int(byte));
    return Plain(std::move(list));
}

} // namespace

Plain plainFromJson(const nlohmann::ordered_json& json)
{
    return plainFromJsonAt(json, 0);
}

namespace {

// Both forms of the conversion; the consuming one frees each part of the plain tree as soon as it
// is converted, so the two trees are not held whole at once.
template <class P>
nlohmann::ordered_json plainToJsonOf(P&& plain)
{
    // An rvalue argument selects the consuming form, a const one the reading form; the choice
    // carries down through the recursion.
    constexpr bool consume = !std::is_const_v<std::remove_reference_t<P>>;
    switch (plain.type()) {
    case Plain::Type::null: return nullptr;
    case Plain::Type::boolean: return plain.toBool();
    case Plain::Type::integer: return plain.toInt();
    case Plain::Type::real: return plain.toReal();
    case Plain::Type::string: {
        const PlainText& text = plain.asText();
        // The stored bytes of a lone surrogate are not well-formed UTF-8, and dump() throws on
        // such strings by default.
        if (text.hasLoneSurrogates())
            return text.toString().toStdString(); // as QString::toUtf8 writes them
        return std::string(text.utf8());
    }
    case Plain::Type::list: {
        auto& list = plain.asList();
        auto out = nlohmann::ordered_json::array();
        out.template get_ref<nlohmann::ordered_json::array_t&>().reserve(list.size());
        for (auto& item : list) {
            if constexpr (consume) {
                out.push_back(plainToJsonOf(std::move(item)));
                // The std::move above only selects the consuming form; this assignment is what
                // frees the item.
                item = Plain();
            } else {
                out.push_back(plainToJsonOf(item));
            }
        }
        return out;
    }
    case Plain::Type::map: {
        // Room for every key first: the object's entries have const keys, so a growing object
        // would copy its values, whole subtrees, each time it moves them.
        auto& map = plain.asMap();
        auto out = nlohmann::ordered_json::object();
        auto& object = out.template get_ref<nlohmann::ordered_json::object_t&>();
        object.reserve(map.size());
        for (auto& entry : map) {
            nlohmann::ordered_json value;
            if constexpr (consume) {
                value = plainToJsonOf(std::move(entry.second));
                entry.second = Plain();
            } else {
                value = plainToJsonOf(entry.second);
            }
            // The plain map's keys are distinct, but two with lone surrogates can meet in UTF-8:
            // the later value takes the earlier key's place.
            std::string key = entry.first.toStdString();
            // True for paired surrogates as well, so an emoji key also takes the searching path,
            // which costs time but gives the same result. Other keys skip the search, because
            // operator[] on an ordered object scans its keys and would make large maps quadratic.
            const bool lone = std::any_of(entry.first.cbegin(), entry.first.cend(), [](QChar c) { return c.isSurrogate(); });
            if (lone)
                out[key] = std::move(value);
            else
                object.emplace_back(std::move(key), std::move(value));
        }
        return out;
    }
    }
    return nullptr;
}

} // namespace

nlohmann::ordered_json plainToJson(const Plain& plain)
{
    return plainToJsonOf(plain);
}

nlohmann::ordered_json plainToJson(Plain&& plain)
{
    nlohmann::ordered_json out = plainToJsonOf(std::move(plain));
    // The conversion has nulled the children but not the root, which is emptied here. If it throws
    // midway, the tree is left partly consumed.
    plain = Plain();
    return out;
}

QString plainDebugText(const Plain& plain)
{
    // Not-a-number and the infinities print as null, since JSON has no form for them.
    return QString::fromStdString(plainToJson(plain).dump());
}

} // namespace kolven::util
