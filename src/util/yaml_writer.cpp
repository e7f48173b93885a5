#include "util/yaml_writer.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <string>
#include <type_traits>
#include <unordered_map>

#include <charconv>
#include <cmath>

namespace kolven::util {
namespace {

bool needsEscape(char16_t c)
{
    if (c <= 31)
        return c != 9 && c != 10;
    if (c < 127)
        return false;
    return c <= 159 || c == 0x2028 || c == 0x2029 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF || c == 0xFFFE ||
           c == 0xFFFF;
}

// Whether some character needs escaping; a surrogate pair is one character and needs none.
bool anyNeedsEscape(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (needsEscape(c))
            return true;
    }
    return false;
}

bool isWhite(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

bool isUnsafePlainKey(QStringView key)
{
    static const QString unsafeStart = QStringLiteral("-?:,[]{}#&*!|>'%@\"`");
    const QChar first = key.at(0);
    if (isWhite(first) || unsafeStart.contains(first))
        return true;
    if (isWhite(key.back()) || key.back() == u':')
        return true;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c == u'\t' || c == u'\n')
            return true;
        if (c == u':' && i + 1 < key.size() && key.at(i + 1) == u' ')
            return true;
        if (c == u'#' && i > 0 && isWhite(key.at(i - 1)))
            return true;
    }
    return false;
}

bool isPlainKey(const QString& key)
{
    static const QRegularExpression nonText(QStringLiteral(
        "^(?:~|null|Null|NULL|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF|=)$"
        "|^[-+]?\\.?[0-9]|^[-+]?\\.(?:inf|Inf|INF)$|^\\.(?:nan|NaN|NAN)$"
        // The 1.1 float pattern also matches ".", "..." and ".e+1", some readers take "._1" for 0.1,
        // and readers built on Go's float parser take "+inf" and "+Infinity" for numbers.
        "|^[-+]?\\.[0-9_.]*(?:[eE][-+]?[0-9]+)?$|^\\+(?i:inf|infinity)$"));
    // A plain "<<" is the merge key to YAML 1.1 readers and to most 1.2 ones.
    if (key.isEmpty() || key == u"<<" || isUnsafePlainKey(key) || anyNeedsEscape(key))
        return false;
    return !nonText.match(key).hasMatch();
}

bool fitsLiteralBlock(QStringView text)
{
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak < 1)
        return false;
    if (text.endsWith(u"\n\n"))
        return false;
    const QChar first = text.at(0);
    if (first == u' ' || first == u'\t')
        return false;
    return !anyNeedsEscape(text);
}

const char kHex[] = "0123456789abcdef";

// Readers refuse an implicit key longer than 1024 characters. The written key is measured in
// UTF-8 bytes, the largest count a reader may use, so no reader finds it too long.
constexpr qsizetype kMaxImplicitKey = 1024;

qsizetype utf8Length(QStringView text)
{
    qsizetype bytes = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : (u >= 0xD800 && u <= 0xDFFF) ? 2 : 3;
    }
    return bytes;
}

using Json = nlohmann::ordered_json;

// UTF-8 output that takes the writer's UTF-16 pieces: a large document never exists as UTF-16.
class Utf8Sink {
public:
    Utf8Sink& operator+=(QStringView text)
    {
        append(text);
        return *this;
    }
    Utf8Sink& operator+=(const QString& text)
    {
        append(text);
        return *this;
    }
    Utf8Sink& operator+=(const char16_t* text)
    {
        append(QStringView(text));
        return *this;
    }
    Utf8Sink& operator+=(QChar c)
    {
        const char16_t u = c.unicode();
        if (u < 0x80)
            m_bytes.append(char(u));
        else
            append(QStringView(&c, 1));
        return *this;
    }
    Utf8Sink& operator+=(char16_t c) { return *this += QChar(c); }

    [[nodiscard]] qsizetype size() const { return m_bytes.size(); }
    void insertAscii(qsizetype at, const char* text) { m_bytes.insert(at, text); }
    // Bytes written since at.
    [[nodiscard]] qsizetype utf8Since(qsizetype at) const { return size() - at; }
    QByteArray take()
    {
        m_bytes.squeeze();
        return std::move(m_bytes);
    }

private:
    // Encodes in place at the end of the output, which grows by doubling.
    void append(QStringView text)
    {
        const qsizetype n = text.size();
        const qsizetype at = m_bytes.size();
        const qsizetype most = at + 3 * n; // a UTF-16 unit never takes more than three bytes
        if (most > m_bytes.capacity())
            m_bytes.reserve(std::max(most, 2 * m_bytes.capacity()));
        m_bytes.resize(most);
        char* const start = m_bytes.data();
        char* w = start + at;
        const char16_t* d = text.utf16();
        for (qsizetype i = 0; i < n;) {
            char32_t cp = d[i++];
            if (cp < 0x80) {
                *w++ = char(cp);
                continue;
            }
            // A pair is one character; a lone surrogate becomes U+FFFD, as QString::toUtf8 does.
            if (cp >= 0xD800 && cp <= 0xDBFF && i < n && d[i] >= 0xDC00 && d[i] <= 0xDFFF)
                cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(d[i++]) - 0xDC00);
            else if (cp >= 0xD800 && cp <= 0xDFFF)
                cp = 0xFFFD;
            if (cp < 0x800) {
                *w++ = char(0xC0 | (cp >> 6));
                *w++ = char(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                *w++ = char(0xE0 | (cp >> 12));
                *w++ = char(0x80 | ((cp >> 6) & 0x3F));
                *w++ = char(0x80 | (cp & 0x3F));
            } else {
                *w++ = char(0xF0 | (cp >> 18));
                *w++ = char(0x80 | ((cp >> 12) & 0x3F));
                *w++ = char(0x80 | ((cp >> 6) & 0x3F));
                *w++ = char(0x80 | (cp & 0x3F));
            }
        }
        m_bytes.resize(w - start);
    }

    QByteArray m_bytes;
};

void insertAsciiAt(QString& out, qsizetype at, const char* text)
{
    out.insert(at, QLatin1String(text));
}
void insertAsciiAt(Utf8Sink& out, qsizetype at, const char* text)
{
    out.insertAscii(at, text);
}
qsizetype utf8Since(const QString& out, qsizetype at)
{
    return utf8Length(QStringView(out).sliced(at));
}
qsizetype utf8Since(const Utf8Sink& out, qsizetype at)
{
    return out.utf8Since(at);
}

// Writes into Out: a QString, or a Utf8Sink for text that goes straight to a file.
template<typename Out>
class YamlWriter {
public:
    auto take()
    {
        if constexpr (std::is_same_v<Out, QString>)
            return std::move(m_out);
        else
            return m_out.take();
    }

    void writeDocument(const Plain& doc)
    {
        if (doc.isMap() && !doc.asMap().empty())
            writeEntries(doc.asMap(), 0, false);
        else if (doc.isList() && !doc.asList().empty())
            writeItems(doc.asList(), 0, false);
        else
            writeScalar(doc, 2);
    }

private:
    const QString& indent(int n)
    {
        while (int(m_indents.size()) <= n)
            m_indents.push_back(QString(qsizetype(m_indents.size()), u' '));
        return m_indents[std::size_t(n)];
    }

    void writeEntries(const PlainMap& map, int n, bool continuesLine)
    {
        bool first = true;
        const bool scalarKeys = map.hasScalarKeys();
        for (const auto& [key, value] : map) {
            if (!(first && continuesLine))
                m_out += indent(n);
            first = false;
            const qsizetype keyStart = m_out.size();
            if (scalarKeys && map.isScalarKey(key))
                m_out += key; // already in its written form
            else
                writeKey(key);
            endKey(keyStart, n);
            writeNested(value, n);
        }
    }

    // Ends the key written from keyStart with its colon; a key too long for the implicit form
    // becomes an explicit one: "? key", then ":" on the next line at the entry's indent.
    void endKey(qsizetype keyStart, int n)
    {
        const qsizetype units = m_out.size() - keyStart;
        if (units > kMaxImplicitKey / 3 && utf8Since(m_out, keyStart) > kMaxImplicitKey) {
            insertAsciiAt(m_out, keyStart, "? ");
            m_out += u'\n';
            m_out += indent(n);
        }
        m_out += u':';
    }

    void writeItems(const Plain::List& list, int n, bool continuesLine)
    {
        bool first = true;
        for (const Plain& item : list) {
            if (!(first && continuesLine))
                m_out += indent(n);
            first = false;
            m_out += u"- ";
            if (item.isMap() && !item.asMap().empty())
                writeEntries(item.asMap(), n + 2, true);
            else if (item.isList() && !item.asList().empty())
                writeItems(item.asList(), n + 2, true);
            else
                writeScalar(item, n + 2);
        }
    }

    void writeNested(const Plain& value, int n)
    {
        if (value.isMap() && !value.asMap().empty()) {
            m_out += u'\n';
            writeEntries(value.asMap(), n + 2, false);
        } else if (value.isList() && !value.asList().empty()) {
            m_out += u'\n';
            writeItems(value.asList(), n + 2, false);
        } else {
            m_out += u' ';
            writeScalar(value, n + 2);
        }
    }

    void writeKey(const QString& key)
    {
        auto it = m_plainKeys.constFind(key);
        if (it == m_plainKeys.constEnd())
            it = m_plainKeys.insert(key, isPlainKey(key));
        if (*it)
            m_out += key;
        else
            writeQuoted(key);
    }

public:
    void writeDocument(const Json& doc)
    {
        if (doc.is_object() && !doc.empty())
            writeEntries(doc, 0, false);
        else if (doc.is_array() && !doc.empty())
            writeItems(doc, 0, false);
        else
            writeScalar(doc, 2);
    }

private:
    void writeEntries(const Json& map, int n, bool continuesLine)
    {
        bool first = true;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!(first && continuesLine))
                m_out += indent(n);
            first = false;
            const qsizetype keyStart = m_out.size();
            writeKey(it.key());
            endKey(keyStart, n);
            writeNested(it.value(), n);
        }
    }

    void writeItems(const Json& list, int n, bool continuesLine)
    {
        bool first = true;
        for (const Json& item : list) {
            if (!(first && continuesLine))
                m_out += indent(n);
            first = false;
            m_out += u"- ";
            if (item.is_object() && !item.empty())
                writeEntries(item, n + 2, true);
            else if (item.is_array() && !item.empty())
                writeItems(item, n + 2, true);
            else
                writeScalar(item, n + 2);
        }
    }

    void writeNested(const Json& value, int n)
    {
        if ((value.is_object() || value.is_array()) && !value.empty()) {
            m_out += u'\n';
            if (value.is_object())
                writeEntries(value, n + 2, false);
            else
                writeItems(value, n + 2, false);
        } else {
            m_out += u' ';
            writeScalar(value, n + 2);
        }
    }

    void writeKey(const std::string& key)
    {
        auto it = m_plainJsonKeys.find(key);
        if (it == m_plainJsonKeys.end())
            it = m_plainJsonKeys.emplace(key, isPlainKey(QString::fromUtf8(key.data(), qsizetype(key.size())))).first;
        const QStringView text = decode(key);
        if (it->second)
            m_out += text;
        else
            writeQuoted(text);
    }

    void writeScalar(const Json& value, int n)
    {
        using V = Json::value_t;
        switch (value.type()) {
        case V::null:
        case V::discarded: m_out += u"null"; break;
        case V::boolean: m_out += value.get<bool>() ? u"true" : u"false"; break;
        case V::number_integer: m_out += QString::number(value.get<std::int64_t>()); break;
        case V::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            m_out += u > std::uint64_t(INT64_MAX) ? yamlRealText(double(u)) : QString::number(u);
            break;
        }
        case V::number_float: m_out += yamlRealText(value.get<double>()); break;
        case V::string: {
            const QStringView text = decode(value.get_ref<const std::string&>());
            if (fitsLiteralBlock(text))
                writeLiteral(text, n);
            else
                writeQuoted(text);
            break;
        }
        case V::array: m_out += u"[]"; break;
        case V::object: m_out += u"{}"; break;
        case V::binary: {
            // Written like its plain form, a list of byte values.
            writeYamlBinary(value, n);
            return;
        }
        }
        m_out += u'\n';
    }

    void writeYamlBinary(const Json& value, int n)
    {
        const Plain plain = plainFromJson(value);
        if (plain.asList().empty()) {
            m_out += u"[]\n";
            return;
        }
        m_out += u'\n';
        writeItems(plain.asList(), n, false);
    }

    // UTF-8 text of a JSON string as UTF-16, in a buffer reused until the next call.
    QStringView decode(const std::string& utf8)
    {
        if (m_buffer.size() < qsizetype(utf8.size()))
            m_buffer.resize(qsizetype(utf8.size()));
        QChar* end = m_decoder.appendToBuffer(m_buffer.data(), QByteArrayView(utf8.data(), qsizetype(utf8.size())));
        return QStringView(m_buffer.constData(), end - m_buffer.constData());
    }

    void writeScalar(const Plain& value, int n)
    {
        switch (value.type()) {
        case Plain::Type::null: m_out += u"null"; break;
        case Plain::Type::boolean: m_out += value.toBool() ? u"true" : u"false"; break;
        case Plain::Type::integer: m_out += QString::number(value.toInt()); break;
        case Plain::Type::real: m_out += yamlRealText(value.toReal()); break;
        case Plain::Type::string:
            if (fitsLiteralBlock(value.asString()))
                writeLiteral(value.asString(), n);
            else
                writeQuoted(value.asString());
            break;
        case Plain::Type::list: m_out += u"[]"; break;
        case Plain::Type::map: m_out += u"{}"; break;
        }
        m_out += u'\n';
    }

    void writeLiteral(QStringView text, int n)
    {
        QStringView body(text);
        if (body.endsWith(u'\n')) {
            m_out += u'|';
            body.chop(1);
        } else {
            m_out += u"|-";
        }
        const QString& pad = indent(n);
        qsizetype start = 0;
        while (true) {
            const qsizetype end = body.indexOf(u'\n', start);
            const QStringView line = body.mid(start, (end < 0 ? body.size() : end) - start);
            m_out += u'\n';
            if (!line.isEmpty()) {
                m_out += pad;
                m_out += line;
            }
            if (end < 0)
                break;
            start = end + 1;
        }
    }

    void writeQuoted(QStringView text)
    {
        m_out += u'"';
        const qsizetype n = text.size();
        const QChar* data = text.constData();
        qsizetype runStart = 0;
        auto flush = [&](qsizetype upTo) {
            if (upTo > runStart)
                m_out += QStringView(data + runStart, upTo - runStart);
        };
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = data[i].unicode();
            if (c >= 32 && c != u'"' && c != u'\\' && !needsEscape(c))
                continue;
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && data[i + 1].isLowSurrogate()) {
                ++i; // a whole pair is copied as it is
                continue;
            }
            flush(i);
            runStart = i + 1;
            writeEscape(c);
        }
        flush(n);
        m_out += u'"';
    }

    void writeEscape(char16_t c)
    {
        switch (c) {
        case u'"': m_out += u"\\\""; return;
        case u'\\': m_out += u"\\\\"; return;
        case 0x00: m_out += u"\\0"; return;
        case 0x07: m_out += u"\\a"; return;
        case 0x08: m_out += u"\\b"; return;
        case 0x09: m_out += u"\\t"; return;
        case 0x0A: m_out += u"\\n"; return;
        case 0x0B: m_out += u"\\v"; return;
        case 0x0C: m_out += u"\\f"; return;
        case 0x0D: m_out += u"\\r"; return;
        case 0x1B: m_out += u"\\e"; return;
        case 0x85: m_out += u"\\N"; return;
        case 0x2028: m_out += u"\\L"; return;
        case 0x2029: m_out += u"\\P"; return;
        default: break;
        }
        if (c >= 0xD800 && c <= 0xDFFF) {
            m_out += QChar(0xFFFD); // lone surrogate
        } else if (c <= 0xFF) {
            m_out += u"\\x";
            m_out += QChar(kHex[c >> 4]);
            m_out += QChar(kHex[c & 0xF]);
        } else {
            m_out += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                m_out += QChar(kHex[(c >> shift) & 0xF]);
        }
    }

    Out m_out;
    std::vector<QString> m_indents{QString()};
    QHash<QString, bool> m_plainKeys;
    std::unordered_map<std::string, bool> m_plainJsonKeys;
    QString m_buffer;
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace

QString formatYamlReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral(".nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral(".inf") : QStringLiteral("-.inf");
    char buf[64];
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e21 || (magnitude != 0 && magnitude < 1e-6)) {
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
        // to_chars pads the exponent to two digits ("1e+07"); keep the shortest form.
        std::string text(buf, end);
        const auto e = text.find('e');
        std::size_t digits = e + 2;
        while (digits + 1 < text.size() && text[digits] == '0')
            text.erase(digits, 1);
        return QString::fromLatin1(text.data(), qsizetype(text.size()));
    }
    // Shortest round-trip digits, laid out without exponent (zeros padded, as JavaScript does).
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string sci(buf, end);
    const auto e = sci.find('e');
    std::string digits;
    bool negative = false;
    for (std::size_t i = 0; i < e; ++i) {
        if (sci[i] == '-')
            negative = true;
        else if (sci[i] != '.')
            digits += sci[i];
    }
    const int exponent = std::stoi(sci.substr(e + 1));
    std::string out = negative ? "-" : "";
    const int pointAt = exponent + 1; // digits before the decimal point
    if (pointAt <= 0) {
        out += "0.";
        out.append(std::size_t(-pointAt), '0');
        out += digits;
    } else if (pointAt >= int(digits.size())) {
        out += digits;
        out.append(std::size_t(pointAt - int(digits.size())), '0');
        out += ".0";
    } else {
        out += digits.substr(0, std::size_t(pointAt));
        out += '.';
        out += digits.substr(std::size_t(pointAt));
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString yamlRealText(double value)
{
    QString text = formatYamlReal(value);
    // YAML 1.1 reads an exponent form only with a point in the mantissa; "1e+21" would be text.
    const qsizetype e = text.indexOf(u'e');
    if (e > 0 && !QStringView(text).first(e).contains(u'.'))
        text.insert(e, QStringLiteral(".0"));
    return text;
}

QString yamlScalarText(const Plain& value)
{
    switch (value.type()) {
    case Plain::Type::null: return QStringLiteral("null");
    case Plain::Type::boolean: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Plain::Type::integer: return QString::number(value.toInt());
    case Plain::Type::real: return yamlRealText(value.toReal());
    case Plain::Type::string: return value.asString();
    case Plain::Type::list:
    case Plain::Type::map: break;
    }
    return plainDebugText(value);
}

QString writeYaml(const Plain& document)
{
    YamlWriter<QString> writer;
    writer.writeDocument(document);
    return writer.take();
}

QString writeYaml(const nlohmann::ordered_json& document)
{
    YamlWriter<QString> writer;
    writer.writeDocument(document);
    return writer.take();
}

QByteArray writeYamlUtf8(const Plain& document)
{
    YamlWriter<Utf8Sink> writer;
    writer.writeDocument(document);
    return writer.take();
}

QByteArray writeYamlUtf8(const nlohmann::ordered_json& document)
{
    YamlWriter<Utf8Sink> writer;
    writer.writeDocument(document);
    return writer.take();
}

} // namespace kolven::util
