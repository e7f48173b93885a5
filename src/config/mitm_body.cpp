/*
 * Turns a captured HTTP body into something a viewer can show: formatted text, an image, a
 * schema-less protobuf dump or plain bytes. readMitmBody decodes the Base64 data and tries its
 * readings in a fixed order, from what the content type declares down to a guess on the bytes; a
 * reading that finds nothing passes the body on to the next. A body that names another charset and
 * is not readable as UTF-8 comes back binary with that charset set. readMitmCharsetText then takes
 * the same body converted to UTF-8 and builds the text content from it.
 */
#include "config/mitm_body.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <nlohmann/json.hpp>
#include <zlib.h>

#include <functional>
#include <memory>
#include <vector>

namespace kolven::config {

namespace {

// Keeps what precedes the first semicolon, so "Text/HTML; charset=x" gives "text/html". The
// substring tests on the result rely on the lower case.
QString mediaType(const QString& contentType)
{
    return contentType.section(u';', 0, 0).trimmed().toLower();
}

// Strict UTF-8 unless `lossy`; nothing when strict decoding meets a malformed sequence.
std::optional<QString> decodeUtf8(const QByteArray& bytes, bool lossy)
{
    // Stateless makes a sequence cut off at the end of the bytes count as an error instead of
    // being held back for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy result and the conversion to QString runs it, so hasError() has a
    // meaning only after this line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError() && !lossy)
        return std::nullopt;
    return text;
}

bool isControl(QChar c)
{
    return c.unicode() < 32 && c != u'\t' && c != u'\n' && c != u'\r';
}

// A NUL refuses the text outright. Other control characters are tolerated up to one percent and
// replaced by U+FFFD: among 300 characters 3 pass (300 > 300 is false) and 4 do not.
std::optional<QString> readable(const QString& text)
{
    if (text.contains(QChar(0)))
        return std::nullopt;
    qsizetype controls = 0;
    for (QChar c : text)
        controls += isControl(c) ? 1 : 0;
    if (controls == 0)
        return text;
    if (controls * 100 > text.size())
        return std::nullopt;
    QString out = text;
    for (QChar& c : out)
        if (isControl(c))
            c = QChar(0xFFFD);
    return out;
}

// Gives the lower-cased name of a charset other than UTF-8 or ASCII. An empty result means either
// no declaration or one that UTF-8 decoding already covers.
QString declaredCharset(const QString& contentType, const QByteArray& bytes)
{
    static const QRegularExpression header(QStringLiteral(R"(charset\s*=\s*["']?([\w.:-]+))"));
    static const QRegularExpression inBody(
        QStringLiteral(R"((?:<meta[^>]+?charset|<\?xml[^>]+?encoding)\s*=\s*["']?([\w.:-]+))"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = header.match(contentType);
    const QString media = mediaType(contentType);
    // The body is searched only when the header names no charset and the type is absent or
    // contains "ml", as html and xml do. Latin-1 maps each byte to one character, so this works
    // before the real encoding is known.
    if (!m.hasMatch() && (media.isEmpty() || media.contains(QLatin1String("ml"))))
        m = inBody.match(QString::fromLatin1(bytes.left(1024)));
    if (!m.hasMatch())
        return {};
    const QString name = m.captured(1).toLower();
    if (name == QLatin1String("utf-8") || name == QLatin1String("utf8") || name == QLatin1String("us-ascii")
        || name == QLatin1String("ascii"))
        return {};
    return name;
}

// A declared type outranks the text: a text/plain body that starts with a brace stays text. The
// first character decides only when there is no type.
MitmBodyLanguage languageOf(const QString& media, const QString& text)
{
    if (media.contains(QLatin1String("json")))
        return MitmBodyLanguage::json;
    if (media.contains(QLatin1String("javascript")) || media.contains(QLatin1String("ecmascript")))
        return MitmBodyLanguage::javaScript;
    if (media.contains(QLatin1String("xml")) || media.contains(QLatin1String("html")))
        return MitmBodyLanguage::xml;
    if (!media.isEmpty())
        return MitmBodyLanguage::text;
    const QString lead = text.trimmed();
    return lead.startsWith(u'{') || lead.startsWith(u'[') ? MitmBodyLanguage::json : MitmBodyLanguage::text;
}

QString previewOf(const QString& text)
{
    QString head = text.left(3000);
    qsizetype feeds = 0;
    // Stops in front of the 30th line feed, so at most 30 lines of the 3000 characters remain.
    for (qsizetype i = 0; i < head.size(); ++i)
        if (head[i] == u'\n' && ++feeds == 30)
            return head.left(i);
    return head;
}

MitmBodyContent textContent(const QByteArray& bytes, QString text, const QString& contentType, bool truncated,
                            const QString& charset)
{
    MitmBodyContent c;
    c.kind = MitmBodyKind::text;
    c.bytes = bytes;
    c.language = languageOf(mediaType(contentType), text);
    // Parsing reports errors by a discarded value, not an exception, so invalid JSON keeps its
    // text and is still labelled json. ordered_json keeps the keys in their received order. The
    // preview is taken after this step and shows the indented form, while bytes keeps the
    // original.
    if (c.language == MitmBodyLanguage::json) {
        const std::string utf8 = text.toStdString();
        const auto parsed = nlohmann::ordered_json::parse(utf8, nullptr, false);
        if (!parsed.is_discarded())
            text = QString::fromStdString(parsed.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
    c.text = text;
    c.preview = previewOf(text);
    c.truncated = truncated;
    c.charset = charset;
    return c;
}

MitmBodyContent protobufContent(const QByteArray& bytes, const QString& dump, bool truncated)
{
    MitmBodyContent c;
    c.kind = MitmBodyKind::text;
    c.bytes = bytes;
    c.text = dump;
    c.preview = previewOf(dump);
    c.language = MitmBodyLanguage::text;
    c.truncated = truncated;
    c.format = MitmBodyFormat::protobuf;
    return c;
}

// ---- protobuf without schema --------------------------------------------------------------

struct Field {
    quint64 number = 0;
    // The indentation arrives at write time, so a nested message can be parsed on its own and
    // printed at the depth where it ends up.
    std::function<void(QStringList&, const QString&)> write;
};

// Shows at most 256 bytes: a payload of 300 gives 512 hex digits followed by its full size.
QString hexForm(const QByteArray& bytes)
{
    const QString hex = QString::fromLatin1(bytes.left(256).toHex());
    if (bytes.size() <= 256)
        return u'<' + hex + u'>';
    return u'<' + hex + QStringLiteral("… ") + QString::number(bytes.size()) + QStringLiteral(" bytes>");
}

// Joins groups of seven bits, lowest group first: AC 02 gives 0x2C + (2 << 7) = 300. Fails at the
// end of the range or when a tenth byte still has its high bit set; `at` has moved past the bytes
// read even then.
bool readVarint(const QByteArray& b, qsizetype& at, qsizetype end, quint64& out)
{
    out = 0;
    for (int i = 0; i < 10; ++i) {
        if (at >= end)
            return false;
        const auto byte = quint8(b[at++]);
        out |= quint64(byte & 0x7f) << (7 * i);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

std::optional<std::vector<Field>> parseMessage(const QByteArray& b, qsizetype from, qsizetype end, int depth, bool cut);

// Stricter than readable(): one control character or malformed sequence refuses the payload. An
// empty payload counts as text and is written as "".
bool plainText(const QByteArray& payload)
{
    for (char ch : payload) {
        const auto c = quint8(ch);
        if (c < 32 && c != '\t' && c != '\n' && c != '\r')
            return false;
    }
    return decodeUtf8(payload, false).has_value();
}

void writeFields(const std::vector<Field>& fields, QStringList& out, const QString& indent)
{
    for (const Field& f : fields)
        f.write(out, indent);
}

// One malformed field voids the whole result, unless `cut` is set and at least one field was read
// before it; then those fields are returned. An empty range gives an empty list, not a failure.
std::optional<std::vector<Field>> parseMessage(const QByteArray& b, qsizetype from, qsizetype end, int depth, bool cut)
{
    std::vector<Field> fields;
    qsizetype at = from;
    auto fail = [&]() -> std::optional<std::vector<Field>> {
        if (cut && !fields.empty())
            return fields;
        return std::nullopt;
    };
    while (at < end) {
        quint64 tag = 0;
        if (!readVarint(b, at, end, tag))
            return fail();
        // The low three bits are the wire type and the rest is the field number: 0x0A is 10, so
        // number 1 with wire type 2. Valid numbers run from 1 to 2^29 - 1.
        const quint64 number = tag >> 3;
        const int wire = int(tag & 7);
        if (number == 0 || number > 536870911)
            return fail();
        const QString n = QString::number(number);
        if (wire == 0) {
            quint64 v = 0;
            if (!readVarint(b, at, end, v))
                return fail();
            const QString text = QString::number(v);
            fields.push_back({number, [n, text](QStringList& o, const QString& i) { o << i + n + QStringLiteral(": ") + text; }});
        } else if (wire == 1 || wire == 5) {
            const int size = wire == 1 ? 8 : 4;
            if (end - at < size)
                return fail();
            quint64 v = 0;
            // The value is little-endian, so the loop starts at its last byte: 01 00 00 00 becomes
            // 0x00000001.
            for (int k = size - 1; k >= 0; --k)
                v = (v << 8) | quint8(b[at + k]);
            at += size;
            const QString text = QStringLiteral("0x") + QString::number(v, 16).rightJustified(size * 2, u'0');
            fields.push_back({number, [n, text](QStringList& o, const QString& i) { o << i + n + QStringLiteral(": ") + text; }});
        } else if (wire == 2) {
            quint64 len = 0;
            // The unsigned 64-bit comparison refuses an oversized length before it is narrowed to
            // qsizetype below.
            if (!readVarint(b, at, end, len) || len > quint64(end - at))
                return fail();
            const QByteArray payload = b.mid(at, qsizetype(len));
            at += qsizetype(len);
            // The wire format does not tell text from a nested message. Text is tried first, so a
            // nested message made of printable bytes shows as text.
            if (plainText(payload)) {
                // JSON quoting escapes line breaks and keeps the field on one line. dump() throws
                // on malformed UTF-8, which plainText has ruled out.
                const std::string encoded = nlohmann::json(payload.toStdString()).dump();
                const QString text = QString::fromStdString(encoded);
                fields.push_back({number, [n, text](QStringList& o, const QString& i) { o << i + n + QStringLiteral(": ") + text; }});
                continue;
            }
            std::optional<std::vector<Field>> nested;
            // The limit keeps deeply wrapped payloads from exhausting the stack; beyond it they
            // appear as hex. `cut` is false because the payload is complete here, even in a cut
            // outer message.
            if (depth < 16)
                nested = parseMessage(payload, 0, payload.size(), depth + 1, false);
            if (nested && !nested->empty()) {
                // std::function copies its closure; through the shared pointer, copies of the
                // field share one nested list.
                auto inner = std::make_shared<std::vector<Field>>(std::move(*nested));
                fields.push_back({number, [n, inner](QStringList& o, const QString& i) {
                                      o << i + n + QStringLiteral(" {");
                                      writeFields(*inner, o, i + QStringLiteral("  "));
                                      o << i + u'}';
                                  }});
            } else {
                const QString text = hexForm(payload);
                fields.push_back({number, [n, text](QStringList& o, const QString& i) { o << i + n + QStringLiteral(": ") + text; }});
            }
        } else {
            // Groups (wire types 3 and 4) and the undefined types 6 and 7 end the parse.
            return fail();
        }
    }
    return fields;
}

QString trimEnd(QString text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1].isSpace())
        --n;
    text.truncate(n);
    return text;
}

} // namespace

MitmInflateTooLarge::MitmInflateTooLarge()
    : runtime::Error(QStringLiteral("mitm_inflate_too_large"), QStringLiteral("The captured body inflates past 8 MiB and was not decompressed"))
{
}

std::optional<QByteArray> mitmInflate(const QByteArray& bytes, qsizetype budget)
{
    z_stream zs{};
    // 32 + MAX_WBITS: gzip or zlib, told apart by the header.
    if (inflateInit2(&zs, 32 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    QByteArray out;
    char chunk[16384];
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    zs.avail_in = uInt(bytes.size());
    int rc = Z_OK;
    // Runs until zlib reports the end of the stream; bytes after that end are ignored. Each way
    // out has to call inflateEnd, or the zlib state leaks.
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&zs);
            return std::nullopt;
        }
        const qsizetype produced = qsizetype(sizeof chunk - zs.avail_out);
        // Checked before the append, so the output never exceeds the budget; reaching it exactly
        // is allowed.
        if (out.size() + produced > budget) {
            inflateEnd(&zs);
            throw MitmInflateTooLarge();
        }
        out.append(chunk, produced);
        if (rc == Z_OK && zs.avail_in == 0 && produced == 0) {
            inflateEnd(&zs);
            return std::nullopt; // the stream ended early
        }
    }
    inflateEnd(&zs);
    return out;
}

// Malformed UTF-8 is forgiven only in a truncated body, whose cut may split a character. A single
// control character refuses either kind.
std::optional<QString> mitmBodyText(const QByteArray& bytes, bool truncated)
{
    const auto text = decodeUtf8(bytes, truncated);
    if (!text)
        return std::nullopt;
    for (QChar c : *text)
        if (c.unicode() < 32 && c != u'\t' && c != u'\n' && c != u'\r')
            return std::nullopt;
    return text;
}

// Falls back to the Base64 data when the body is still encoded or is not text.
QString mitmBodyCopyText(const models::MitmBody& body)
{
    if (!body.encoding.isEmpty())
        return body.data;
    return mitmBodyText(QByteArray::fromBase64(body.data.toLatin1()), body.truncated).value_or(body.data);
}

QString mitmHeaderValue(const models::MitmHeaders& headers, const QString& name)
{
    for (const auto& [key, values] : headers)
        if (!values.isEmpty() && key.compare(name, Qt::CaseInsensitive) == 0)
            return values.front();
    return {};
}

std::optional<QString> mitmProtobufText(const QByteArray& bytes, bool cut, bool guessed)
{
    const auto fields = parseMessage(bytes, 0, bytes.size(), 0, cut);
    if (!fields || fields->empty())
        return std::nullopt;
    // Arbitrary bytes can parse as protobuf by chance, so a guess also needs top-level field
    // numbers of at most 65536. Nested numbers are not checked.
    if (guessed)
        for (const Field& f : *fields)
            if (f.number > 65536)
                return std::nullopt;
    QStringList lines;
    writeFields(*fields, lines, QString());
    return trimEnd(lines.join(u'\n'));
}

// Each frame is a flag byte, a four-byte big-endian length and the payload: 00 00 00 01 2C
// announces 300 bytes. Unless the body is truncated, the frames must fill it exactly.
std::optional<QString> mitmGrpcText(const QByteArray& bytes, bool truncated)
{
    QStringList out;
    qsizetype at = 0;
    // Shared by the compressed frames of one body: after a frame that inflates to 5 MiB the next
    // may take 3 MiB.
    qsizetype budget = kMitmInflateBudget;
    int frame = 0;
    while (bytes.size() - at >= 5) {
        const auto flag = quint8(bytes[at]);
        const quint32 len = (quint32(quint8(bytes[at + 1])) << 24) | (quint32(quint8(bytes[at + 2])) << 16)
                          | (quint32(quint8(bytes[at + 3])) << 8) | quint32(quint8(bytes[at + 4]));
        // In a truncated body the incomplete last frame is dropped and the frames before it are
        // kept.
        if (qint64(len) > qint64(bytes.size() - at - 5)) {
            if (!truncated)
                return std::nullopt;
            at = bytes.size();
            break;
        }
        const QByteArray payload = bytes.mid(at + 5, qsizetype(len));
        at += 5 + qsizetype(len);
        out << QStringLiteral("# ") + QString::number(++frame);
        // The high bit marks a gRPC-Web trailer frame, which holds header lines instead of a
        // message.
        if (flag & 0x80) {
            out << QString::fromLatin1(payload).trimmed();
            continue;
        }
        std::optional<QByteArray> data = payload;
        // The lowest bit marks a compressed message. If it cannot be inflated, the payload is
        // shown as received and the budget stays as it was.
        if (flag & 1) {
            try {
                data = mitmInflate(payload, budget);
            } catch (const MitmInflateTooLarge&) {
                data = std::nullopt;
            }
            if (data)
                budget -= data->size();
        }
        const QByteArray& shown = data ? *data : payload;
        // An empty message has no fields and therefore appears as "<>".
        out << mitmProtobufText(shown, false, false).value_or(hexForm(shown));
    }
    if (frame == 0 || (!truncated && at != bytes.size()))
        return std::nullopt;
    return trimEnd(out.join(u'\n'));
}

MitmBodyContent readMitmBody(const models::MitmBody& body, const QString& contentType)
{
    const QByteArray bytes = QByteArray::fromBase64(body.data.toLatin1());
    const QString media = mediaType(contentType);
    MitmBodyContent binary;
    binary.bytes = bytes;
    binary.truncated = body.truncated;
    // The bytes are still in their content encoding, so the readings below would not apply to
    // them.
    if (!body.encoding.isEmpty()) {
        binary.encoding = body.encoding;
        return binary;
    }
    // SVG is XML and goes on to the text reading.
    if (media.startsWith(QLatin1String("image/")) && !media.contains(QLatin1String("svg"))) {
        binary.kind = MitmBodyKind::image;
        return binary;
    }
    if (media.startsWith(QLatin1String("application/grpc"))) {
        if (const auto t = mitmGrpcText(bytes, body.truncated))
            return protobufContent(bytes, *t, body.truncated);
    } else if (media.contains(QLatin1String("proto"))) {
        if (const auto t = mitmProtobufText(bytes, body.truncated, false))
            return protobufContent(bytes, *t, body.truncated);
    }
    const QString charset = declaredCharset(contentType, bytes);
    // An empty body ends here as empty text.
    if (const auto decoded = decodeUtf8(bytes, body.truncated))
        if (const auto text = readable(*decoded))
            return textContent(bytes, *text, contentType, body.truncated, charset);
    if (!charset.isEmpty()) {
        binary.charset = charset;
        return binary;
    }
    // The guess comes last because short texts can also parse as protobuf, and it needs a whole
    // body without a telling type.
    if (!body.truncated && (media.isEmpty() || media == QLatin1String("application/octet-stream")))
        if (const auto t = mitmProtobufText(bytes, false, true))
            return protobufContent(bytes, *t, body.truncated);
    return binary;
}

MitmBodyContent readMitmCharsetText(const MitmBodyContent& content, const QByteArray& utf8, const QString& contentType)
{
    // Lossy decoding always yields a value, so the dereference holds. The result keeps the
    // original bytes and clears the charset, which marks the conversion as done.
    const auto text = readable(*decodeUtf8(utf8, true));
    if (!text)
        return content;
    return textContent(content.bytes, *text, contentType, content.truncated, QString());
}

} // namespace kolven::config
