/*
 * Turns a plain value or an ordered JSON document into block-style YAML. The public functions
 * create a writer for one document, which walks the value recursively and appends UTF-8 to a
 * growing byte buffer. A container puts down the indent and the key or dash, and the scalar at the
 * end of that line adds the line feed. Keys go through a plain-or-quoted test and their written
 * forms are kept in a second buffer for reuse, while text values become double-quoted strings or
 * literal blocks. Reals are laid out so that YAML 1.1 and 1.2 readers both take them for numbers.
 */
#include "util/yaml_writer.h"

#include <QRegularExpression>
#include <QStringDecoder>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace kolven::util {
namespace {

// Tab and line feed pass as harmless here, because a literal block can hold them. Callers for
// which they do matter test for them on their own. Lone surrogate units count as needing an
// escape, so callers must step over whole pairs first.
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

// U+FEFF is added by hand because QChar::isSpace does not count it as a space.
bool isWhite(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

// The key must not be empty, since its first and last characters are read without a check. The
// test covers characters that change the structure of a line; words and numbers that would change
// the type are left to isPlainKey.
bool isUnsafePlainKey(QStringView key)
{
    static const QString unsafeStart = QStringLiteral("-?:,[]{}#&*!|>'%@\"`");
    const QChar first = key.at(0);
    if (isWhite(first) || unsafeStart.contains(first))
        return true;
    // A reader trims white space at the end of a plain key, and a final colon would run into the
    // colon that the writer adds.
    if (isWhite(key.back()) || key.back() == u':')
        return true;
    // At the start of a line "..." ends the document and "---" starts the next one.
    if (key.startsWith(u"...") || key.startsWith(u"---"))
        return true;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key.at(i);
        if (c == u'\t' || c == u'\n')
            return true;
        // A colon ends a plain key just when white space follows it, so "a:b" stays plain and "a:
        // b" is quoted. A colon before a tab is covered by the tab test above.
        if (c == u':' && i + 1 < key.size() && key.at(i + 1) == u' ')
            return true;
        // A "#" starts a comment after white space alone: "a#b" stays plain, "a #b" is quoted.
        if (c == u'#' && i > 0 && isWhite(key.at(i - 1)))
            return true;
    }
    return false;
}

// A key is left unquoted when every test agrees that it reads back as the same text. Quoting too
// often costs two characters, while quoting too seldom changes the key's type or breaks the
// document, so doubtful forms count as not plain.
bool isPlainKey(const QString& key)
{
    // The number alternative "^[-+]?\.?[0-9]" has no end anchor, so anything that begins like a
    // number is refused: "10", ".5" and also "1a" or "2024-x" get quotes. The word list is
    // anchored at both ends, so "no" is quoted and "node" is not.
    static const QRegularExpression nonText(QStringLiteral(
        "^(?:~|null|Null|NULL|y|Y|yes|Yes|YES|n|N|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF|=)$"
        "|^[-+]?\\.?[0-9]|^[-+]?\\.(?:inf|Inf|INF)$|^\\.(?:nan|NaN|NAN)$"
        // The 1.1 float pattern also matches ".", "..." and ".e+1", some readers take "._1" for 0.1,
        // and readers built on Go's float parser take "+inf" and "+Infinity" for numbers.
        "|^[-+]?\\.[0-9_.]*(?:[eE][-+]?[0-9]+)?$|^\\+(?i:inf|infinity)$"));
    // A plain "<<" is the merge key to YAML 1.1 readers and to most 1.2 ones.
    if (key.isEmpty() || key == u"<<" || isUnsafePlainKey(key) || anyNeedsEscape(key))
        return false;
    // The cheap character tests above run first; the pattern is matched just for keys that passed
    // them.
    return !nonText.match(key).hasMatch();
}

const char kHex[] = "0123456789abcdef";

// Readers refuse an implicit key longer than 1024 characters. The written key is measured in
// UTF-8 bytes, the largest count a reader may use, so no reader finds it too long.
constexpr std::size_t kMaxImplicitKey = 1024;

using Json = nlohmann::ordered_json;

// The output, grown by doubling; written through a raw pointer since the writer appends small
// pieces millions of times.
class Utf8Out {
public:
    [[nodiscard]] std::size_t size() const { return m_size; }
    [[nodiscard]] const char* data() const { return m_bytes.constData(); }

    // Makes room for n more bytes and returns where they go. The size stays as it is, so the
    // caller must then call advance with the count really written. The pointer is good until the
    // next call that may grow the buffer.
    char* room(std::size_t n)
    {
        if (m_size + n > m_capacity)
            grow(m_size + n);
        return m_data + m_size;
    }
    void advance(std::size_t n) { m_size += n; }
    // The source must not lie in this same buffer, because growing may move the bytes before they
    // are copied.
    void append(const char* d, std::size_t n)
    {
        if (n == 0)
            return;
        std::memcpy(room(n), d, n);
        m_size += n;
    }
    void append(std::string_view s) { append(s.data(), s.size()); }
    void append(char c)
    {
        *room(1) = c;
        ++m_size;
    }
    void appendSpaces(std::size_t n)
    {
        if (n == 0)
            return; // an empty buffer has no room to point at
        std::memset(room(n), ' ', n);
        m_size += n;
    }
    // UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
    void appendUtf16(QStringView text)
    {
        const std::size_t n = std::size_t(text.size());
        char* const start = room(3 * n); // a UTF-16 unit never takes more than three bytes
        char* w = start;
        const char16_t* d = text.utf16();
        for (std::size_t i = 0; i < n;) {
            char32_t cp = d[i++];
            if (cp < 0x80) {
                *w++ = char(cp);
                continue;
            }
            // A pair is joined into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
            // = 0x1F600. It takes four bytes for two units, well within the six reserved.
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
        m_size += std::size_t(w - start);
    }
    // Hands the bytes over and leaves the object empty. The buffer is larger than the text, so it
    // is cut to the written size and its slack released. Pointer and capacity are reset, so a
    // later write allocates anew instead of using the old memory.
    QByteArray take()
    {
        m_bytes.resize(qsizetype(m_size));
        m_bytes.squeeze();
        m_data = nullptr;
        m_size = m_capacity = 0;
        return std::move(m_bytes);
    }

private:
    void grow(std::size_t need)
    {
        // Doubling keeps the total copying in proportion to the output. A full 4096-byte buffer
        // asked for 5000 bytes goes to 8192, while one asked for 20000 goes straight to 20000.
        const std::size_t capacity = std::max({need, 2 * m_capacity, std::size_t(4096)});
        m_bytes.reserve(qsizetype(capacity));
        m_bytes.resize(qsizetype(capacity));
        // Resizing may have moved the bytes, so the raw pointer has to be fetched again. The part
        // past m_size holds no text yet.
        m_data = m_bytes.data();
        m_capacity = capacity;
    }

    QByteArray m_bytes;
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// Writes one escape for use inside double quotes, by its short name where YAML has one. The
// argument must lie below 0x10000, since the longest form written here has four hex digits;
// characters above that are copied whole by the callers.
void writeEscape(Utf8Out& out, char32_t c)
{
    switch (c) {
    case u'"': out.append("\\\"", 2); return;
    case u'\\': out.append("\\\\", 2); return;
    case 0x00: out.append("\\0", 2); return;
    case 0x07: out.append("\\a", 2); return;
    case 0x08: out.append("\\b", 2); return;
    case 0x09: out.append("\\t", 2); return;
    case 0x0A: out.append("\\n", 2); return;
    case 0x0B: out.append("\\v", 2); return;
    case 0x0C: out.append("\\f", 2); return;
    case 0x0D: out.append("\\r", 2); return;
    case 0x1B: out.append("\\e", 2); return;
    case 0x85: out.append("\\N", 2); return;
    case 0x2028: out.append("\\L", 2); return;
    case 0x2029: out.append("\\P", 2); return;
    default: break;
    }
    if (c >= 0xD800 && c <= 0xDFFF) {
        out.append("\xEF\xBF\xBD", 3); // a lone surrogate is written as U+FFFD
    } else if (c <= 0xFF) {
        // 0x7F becomes \x7f and 0x9F becomes \x9f.
        const char e[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
        out.append(e, 4);
    } else {
        const char e[] = {'\\', 'u', kHex[(c >> 12) & 0xF], kHex[(c >> 8) & 0xF], kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
        out.append(e, 6);
    }
}

// The double-quoted form of a UTF-16 text (keys).
void writeQuotedUtf16(Utf8Out& out, QStringView text)
{
    // Characters that need nothing are gathered into a run and converted in one go. The run is
    // flushed just before each escape and once more at the end.
    out.append('"');
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    qsizetype runStart = 0;
    auto flush = [&](qsizetype upTo) {
        if (upTo > runStart)
            out.appendUtf16(QStringView(data + runStart, upTo - runStart));
    };
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        // The test for 32 and above is needed because needsEscape lets tab and line feed through,
        // and a raw line feed inside double quotes would be folded by the reader.
        if (c >= 32 && c != u'"' && c != u'\\' && !needsEscape(c))
            continue;
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && data[i + 1].isLowSurrogate()) {
            ++i; // a whole pair is copied as it is
            continue;
        }
        // Reached by escapes and by lone surrogates, which writeEscape turns into U+FFFD. The new
        // run starts after the current unit.
        flush(i);
        runStart = i + 1;
        writeEscape(out, c);
    }
    flush(n);
    out.append('"');
}

// Texts of values are UTF-8 (with lone surrogates in their three-byte form). Byte classes: 0 is
// copied as it is; 1 is ASCII escaped inside double quotes; 2 leads a character that may need
// escaping (U+0080-U+009F, U+2028, U+2029, a lone surrogate, U+FEFF, U+FFFE, U+FFFF).
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
    // Continuation bytes (0x80 to 0xBF) keep class 0, so a scan can go byte by byte through
    // multi-byte characters without stopping in the middle of one.
    std::array<std::uint8_t, 256> t{};
    for (int c = 0; c < 32; ++c)
        t[c] = 1;
    t['"'] = t['\\'] = t[0x7F] = 1;
    t[0xC2] = t[0xE2] = t[0xED] = t[0xEF] = 2;
    return t;
}();

// The character at p (a class 2 lead, n bytes left) when it needs escaping, and its length.
std::pair<char32_t, std::size_t> escapedAt(const unsigned char* p, std::size_t n)
{
    // A length of 0 means the character is copied as it is. That also covers a sequence cut short
    // by the end of the text.
    if (n < 2)
        return {0, 0};
    switch (p[0]) {
    case 0xC2:
        // For a C2 lead the code point equals the second byte: C2 85 is U+0085.
        if (p[1] <= 0x9F)
            return {p[1], 2};
        break;
    case 0xE2:
        // E2 80 A8 gives 0x2000 | 0x28 = U+2028. Other characters with this lead, such as the euro
        // sign E2 82 AC, need no escape.
        if (n >= 3 && p[1] == 0x80 && (p[2] == 0xA8 || p[2] == 0xA9))
            return {0x2000 | char32_t(p[2] & 0x3F), 3};
        break;
    case 0xED:
        // ED followed by A0 or more encodes a surrogate. Which one does not matter, since
        // writeEscape writes U+FFFD for the whole range, so 0xD800 stands for all of them.
        if (n >= 3 && p[1] >= 0xA0)
            return {0xD800, 3};
        break;
    case 0xEF:
        // EF BB BF gives 0xF000 | 0x3B << 6 | 0x3F = 0xFEFF, and EF BF BE gives 0xFFFE.
        if (n >= 3 && ((p[1] == 0xBB && p[2] == 0xBF) || (p[1] == 0xBF && p[2] >= 0xBE)))
            return {0xF000 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F), 3};
        break;
    default: break;
    }
    return {0, 0};
}

// The first byte at or after i that a quoted text cannot copy blindly: a control character, a
// double quote, a backslash, 127, or the lead of a character that may need escaping. Texts are
// scanned sixteen bytes at a time; most of them hold no such byte at all.
std::size_t firstSpecial(const unsigned char* p, std::size_t i, std::size_t n)
{
#if defined(__SSE2__)
    // Yields one bit per byte, set where the byte is special. It must pick the same bytes as the
    // nonzero entries of kByteClass, which the loop without SSE2 uses.
    auto specialMask = [](__m128i v) {
        // SSE2 has no unsigned "less or equal" for bytes, so it is built from a maximum: max(v,
        // 0x1F) equals 0x1F exactly when v is at most 0x1F.
        __m128i m = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)));
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xC2))));
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xE2))));
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xED))));
        m = _mm_or_si128(m, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xEF))));
        return unsigned(_mm_movemask_epi8(m));
    };
    for (; i + 16 <= n; i += 16) {
        // The lowest set bit belongs to the first special byte in memory, so counting trailing
        // zeros gives its offset in the block.
        if (const unsigned mask = specialMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))))
            return i + std::size_t(__builtin_ctz(mask));
    }
    if (i < n) {
        // The tail through a padded copy, so nothing past the text is read.
        alignas(16) unsigned char tail[16];
        // The filler must be a byte that is not special; otherwise a hit in the padding would give
        // a position past the end.
        std::memset(tail, 'a', sizeof tail);
        std::memcpy(tail, p + i, n - i);
        if (const unsigned mask = specialMask(_mm_load_si128(reinterpret_cast<const __m128i*>(tail))))
            return i + std::size_t(__builtin_ctz(mask));
    }
    return n;
#else
    for (; i < n; ++i)
        if (kByteClass[p[i]] != 0)
            return i;
    return n;
#endif
}

bool anyNeedsEscapeUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        switch (kByteClass[p[i]]) {
        case 0: break;
        case 1:
            // These four can stand unescaped in a literal block, which is what this test is for.
            // Inside double quotes they are escaped, and firstSpecial reports them.
            if (p[i] != '"' && p[i] != '\\' && p[i] != '\t' && p[i] != '\n')
                return true;
            break;
        default:
            if (escapedAt(p + i, n - i).second)
                return true;
        }
    }
    return false;
}

// Decides whether a text survives a literal block unchanged. Whatever fails here is written in
// double quotes, which can hold anything.
bool fitsLiteralBlock(std::string_view text)
{
    // A text without a line feed gains nothing from a block. One that begins with a line feed is
    // refused too, so the first line always has content that shows the reader the block's indent.
    const std::size_t firstBreak = text.find('\n');
    if (firstBreak == std::string_view::npos || firstBreak < 1)
        return false;
    // The headers "|" and "|-" can express one final line feed or none. "a\n\n" would come back as
    // "a\n".
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\n\n")
        return false;
    // The reader takes the block's indent from its first line, and the header gives no explicit
    // number, so leading white space would be mistaken for indent.
    if (text[0] == ' ' || text[0] == '\t')
        return false;
    return !anyNeedsEscapeUtf8(text);
}

// Holds the output and the key caches for one document. In the methods below n is the column of
// the entries, or for scalars the indent of a literal block's lines. Each entry or item written
// ends with a line feed, so the next one can start with its indent.
class YamlWriter {
public:
    QByteArray take() { return m_out.take(); }

    // Empty containers go to writeScalar, which writes "{}" or "[]", because block style has no
    // form for them. A lone scalar gets indent 2 for the lines of a literal block.
    void writeDocument(const Plain& doc)
    {
        if (doc.isMap() && !doc.asMap().empty())
            writeEntries(doc.asMap(), 0, false);
        else if (doc.isList() && !doc.asList().empty())
            writeItems(doc.asList(), 0, false);
        else
            writeScalar(doc, 2);
    }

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
    // With continuesLine the first entry follows a "- " already on the line and takes no indent. A
    // list holding the map a: 1, b: 2 comes out as "- a: 1" and then "  b: 2", with both keys in
    // column 2.
    void writeEntries(const PlainMap& map, int n, bool continuesLine)
    {
        bool first = true;
        const bool scalarKeys = map.hasScalarKeys();
        for (const auto& [key, value] : map) {
            if (!(first && continuesLine))
                m_out.appendSpaces(std::size_t(n));
            first = false;
            if (scalarKeys && map.isScalarKey(key)) {
                // The position is noted before the append and the pointer fetched after it, since
                // appending may move the buffer. The key must not pass through isPlainKey, which
                // would quote it and turn it into text.
                const std::size_t at = m_keyForms.size();
                m_keyForms.appendUtf16(key); // already in its written form
                writeKeyForm(std::string_view(m_keyForms.data() + at, m_keyForms.size() - at), n);
            } else {
                writeKeyForm(keyForm(key), n);
            }
            writeNested(value, n);
        }
    }

    // Writes a key's written form and its colon; a key too long for the implicit form becomes an
    // explicit one: "? key", then ":" on the next line at the entry's indent.
    void writeKeyForm(std::string_view form, int n)
    {
        // The length includes any quotes. A form of exactly 1024 bytes stays implicit.
        if (form.size() > kMaxImplicitKey) {
            m_out.append("? ", 2);
            m_out.append(form);
            m_out.append('\n');
            m_out.appendSpaces(std::size_t(n));
        } else {
            m_out.append(form);
        }
        m_out.append(':');
    }

    // An inner container begins on the line of its dash and goes on two columns further in, so a
    // list within a list reads "- - 1" and then "  - 2".
    void writeItems(const Plain::List& list, int n, bool continuesLine)
    {
        bool first = true;
        for (const Plain& item : list) {
            if (!(first && continuesLine))
                m_out.appendSpaces(std::size_t(n));
            first = false;
            m_out.append("- ", 2);
            if (item.isMap() && !item.asMap().empty())
                writeEntries(item.asMap(), n + 2, true);
            else if (item.isList() && !item.asList().empty())
                writeItems(item.asList(), n + 2, true);
            else
                writeScalar(item, n + 2);
        }
    }

    // Continues right after the key's colon: a filled container moves to the next line, two
    // columns deeper, and a scalar or empty container follows after one space.
    void writeNested(const Plain& value, int n)
    {
        if (value.isMap() && !value.asMap().empty()) {
            m_out.append('\n');
            writeEntries(value.asMap(), n + 2, false);
        } else if (value.isList() && !value.asList().empty()) {
            m_out.append('\n');
            writeItems(value.asList(), n + 2, false);
        } else {
            m_out.append(' ');
            writeScalar(value, n + 2);
        }
    }

    // The written form of a text key, worked out once per key. Keys of a loaded document share
    // their text, so the cache is keyed by where the characters are: the document is not changed
    // while it is written, so the same place holds the same characters.
    std::string_view keyForm(const QString& key)
    {
        // The view returned is good until m_keyForms grows again, so it has to be written out
        // before the value, whose own keys may append to that buffer.
        const QChar* data = key.constData();
        const auto size = std::size_t(key.size());
        if (m_keySlots.empty())
            m_keySlots.resize(1024);
        std::size_t mask = m_keySlots.size() - 1;
        // Open addressing with linear probing. The table size is a power of two, so the mask
        // replaces a modulo. The bits from 20 upward are used because the multiplication has mixed
        // them better than the lowest ones. growKeySlots must use the same formula, or later
        // lookups would miss.
        std::size_t i = ((std::uintptr_t(data) >> 3) * 0x9E3779B97F4A7C15ull + size) >> 20 & mask;
        for (;; i = (i + 1) & mask) {
            KeySlot& slot = m_keySlots[i];
            if (slot.data == data && slot.size == size && slot.used)
                return std::string_view(m_keyForms.data() + slot.at, slot.length);
            if (!slot.used)
                break;
        }
        const std::size_t at = m_keyForms.size();
        if (isPlainKey(key))
            m_keyForms.appendUtf16(key);
        else
            writeQuotedUtf16(m_keyForms, key);
        m_keySlots[i] = KeySlot{data, size, at, m_keyForms.size() - at, true};
        // Keeping the table at most half full ensures that probing reaches a free slot. With 1024
        // slots the 513th key doubles it. The result is built from the local offset, because the
        // slot may have moved.
        if (++m_keyCount * 2 > m_keySlots.size())
            growKeySlots();
        return std::string_view(m_keyForms.data() + at, m_keyForms.size() - at);
    }

    void growKeySlots()
    {
        std::vector<KeySlot> old(m_keySlots.size() * 2);
        // After the swap the member is the new empty table and the local holds the former slots,
        // which are placed again under the wider mask.
        old.swap(m_keySlots);
        const std::size_t mask = m_keySlots.size() - 1;
        for (const KeySlot& slot : old) {
            if (!slot.used)
                continue;
            std::size_t i = ((std::uintptr_t(slot.data) >> 3) * 0x9E3779B97F4A7C15ull + slot.size) >> 20 & mask;
            // The stored keys are all different, so a free slot is enough and nothing needs
            // comparing. The offsets into m_keyForms stay valid, as that buffer is not touched.
            while (m_keySlots[i].used)
                i = (i + 1) & mask;
            m_keySlots[i] = slot;
        }
    }

    void writeEntries(const Json& map, int n, bool continuesLine)
    {
        bool first = true;
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (!(first && continuesLine))
                m_out.appendSpaces(std::size_t(n));
            first = false;
            writeKeyForm(jsonKeyForm(it.key()), n);
            writeNested(it.value(), n);
        }
    }

    void writeItems(const Json& list, int n, bool continuesLine)
    {
        bool first = true;
        for (const Json& item : list) {
            if (!(first && continuesLine))
                m_out.appendSpaces(std::size_t(n));
            first = false;
            m_out.append("- ", 2);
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
            m_out.append('\n');
            if (value.is_object())
                writeEntries(value, n + 2, false);
            else
                writeItems(value, n + 2, false);
        } else {
            m_out.append(' ');
            writeScalar(value, n + 2);
        }
    }

    // Unlike the keys of plain maps, each JSON key owns its characters, so repeats are found by
    // content and not by address. As with keyForm, the view must be used before another form is
    // added.
    std::string_view jsonKeyForm(const std::string& key)
    {
        auto it = m_jsonKeys.find(key);
        if (it == m_jsonKeys.end()) {
            const QString text = decode(key);
            const std::size_t at = m_keyForms.size();
            if (isPlainKey(text))
                m_keyForms.appendUtf16(text);
            else
                writeQuotedUtf16(m_keyForms, text);
            // Stores offset and length, not a pointer, because m_keyForms moves when it grows.
            it = m_jsonKeys.emplace(key, std::pair(at, m_keyForms.size() - at)).first;
        }
        return std::string_view(m_keyForms.data() + it->second.first, it->second.second);
    }

    // A JSON string as UTF-16: invalid bytes become U+FFFD, a leading byte-order mark stays.
    QString decode(const std::string& utf8)
    {
        return m_decoder.decode(QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    }

    void writeInteger(std::int64_t value)
    {
        // The longest value, -9223372036854775808, has 20 characters, so 24 bytes always suffice
        // and the conversion cannot fail.
        char* w = m_out.room(24);
        m_out.advance(std::size_t(std::to_chars(w, w + 24, value).ptr - w));
    }

    void writeScalar(const Json& value, int n)
    {
        using V = Json::value_t;
        switch (value.type()) {
        case V::null:
        case V::discarded: m_out.append("null", 4); break;
        case V::boolean: value.get<bool>() ? m_out.append("true", 4) : m_out.append("false", 5); break;
        case V::number_integer: writeInteger(value.get<std::int64_t>()); break;
        case V::number_unsigned: {
            const auto u = value.get<std::uint64_t>();
            // Beyond the signed 64-bit range the number is written as a real and loses digits:
            // 18446744073709551615 becomes 18446744073709552000.0.
            if (u > std::uint64_t(INT64_MAX))
                m_out.appendUtf16(yamlRealText(double(u)));
            else
                writeInteger(std::int64_t(u));
            break;
        }
        case V::number_float: m_out.appendUtf16(yamlRealText(value.get<double>())); break;
        case V::string: {
            const std::string& bytes = value.get_ref<const std::string&>();
            // Valid bytes are written straight from the JSON string. Others are decoded first, so
            // writeText does not meet broken sequences.
            if (PlainText::isValidUtf8(bytes)) {
                writeText(bytes, n);
            } else {
                const PlainText text(decode(bytes));
                writeText(text.utf8(), n);
            }
            break;
        }
        case V::array: m_out.append("[]", 2); break;
        case V::object: m_out.append("{}", 2); break;
        case V::binary: {
            // Written like its plain form, a list of byte values.
            writeYamlBinary(value, n);
            // Returns instead of breaking, because the list written above has already ended its
            // last line.
            return;
        }
        }
        m_out.append('\n');
    }

    void writeYamlBinary(const Json& value, int n)
    {
        const Plain plain = plainFromJson(value);
        if (plain.asList().empty()) {
            m_out.append("[]\n", 3);
            return;
        }
        // The caller has already written "key: " or "- ", so the items start on the next line, at
        // the indent meant for nested content.
        m_out.append('\n');
        writeItems(plain.asList(), n, false);
    }

    // Finishes the line in every case. The list and map cases stand for empty ones, since the
    // callers send filled containers to writeItems and writeEntries.
    void writeScalar(const Plain& value, int n)
    {
        switch (value.type()) {
        case Plain::Type::null: m_out.append("null", 4); break;
        case Plain::Type::boolean: value.toBool() ? m_out.append("true", 4) : m_out.append("false", 5); break;
        case Plain::Type::integer: writeInteger(value.toInt()); break;
        case Plain::Type::real: m_out.appendUtf16(yamlRealText(value.toReal())); break;
        case Plain::Type::string: writeText(value.asText().utf8(), n); break;
        case Plain::Type::list: m_out.append("[]", 2); break;
        case Plain::Type::map: m_out.append("{}", 2); break;
        }
        m_out.append('\n');
    }

    // Text values are never written plain, so "true" or "12" come back as text without any test
    // like the one for keys. The first special byte decides the form: none means a direct copy in
    // quotes, otherwise a literal block if the text fits one, otherwise quotes with escapes.
    void writeText(std::string_view text, int n)
    {
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t special = firstSpecial(p, 0, text.size());
        if (special == text.size()) {
            // No line feed, nothing to escape: the common text of a document.
            char* w = m_out.room(text.size() + 2);
            *w = '"';
            std::memcpy(w + 1, text.data(), text.size());
            w[text.size() + 1] = '"';
            m_out.advance(text.size() + 2);
        } else if (fitsLiteralBlock(text)) {
            writeLiteral(text, n);
        } else {
            writeQuoted(text, special);
        }
    }

    void writeLiteral(std::string_view body, int n)
    {
        // "a\nb\n" gets the header "|" and "a\nb" gets "|-". The final line feed is taken off the
        // body because writeScalar adds the one that ends the last line.
        if (body.back() == '\n') {
            m_out.append('|');
            body.remove_suffix(1);
        } else {
            m_out.append("|-", 2);
        }
        std::size_t start = 0;
        while (true) {
            const std::size_t end = body.find('\n', start);
            const std::string_view line = body.substr(start, (end == std::string_view::npos ? body.size() : end) - start);
            m_out.append('\n');
            // Empty lines get no indent, which leaves no trailing spaces; the reader still takes
            // them as part of the block.
            if (!line.empty()) {
                m_out.appendSpaces(std::size_t(n));
                m_out.append(line);
            }
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
    }

    // The double-quoted form; from is the first byte that firstSpecial finds.
    void writeQuoted(std::string_view text, std::size_t from)
    {
        m_out.append('"');
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        std::size_t runStart = 0;
        // For a"b the scan starts at 1: "a" is copied, the quote escaped, and i and runStart move
        // to 2. The next scan finds nothing and returns 3, which ends the loop, and "b" is copied
        // after it. The scan also runs after a continue.
        for (std::size_t i = from; i < n; i = firstSpecial(p, i, n)) {
            const unsigned char c = p[i];
            char32_t escaped = c;
            std::size_t length = 1;
            if (kByteClass[c] == 2) {
                std::tie(escaped, length) = escapedAt(p + i, n - i);
                // runStart stays where it is, so the character remains part of the run still to be
                // copied.
                if (length == 0) {
                    ++i; // a lead byte of a character that is written as it is
                    continue;
                }
            }
            m_out.append(text.data() + runStart, i - runStart);
            writeEscape(m_out, escaped);
            i += length;
            runStart = i;
        }
        m_out.append(text.data() + runStart, n - runStart);
        m_out.append('"');
    }

    // data and size identify a key by the place of its characters; at and length give the range of
    // its written form in m_keyForms. used tells a free slot from a key, as null and 0 alone would
    // not do.
    struct KeySlot {
        const QChar* data = nullptr;
        std::size_t size = 0;
        std::size_t at = 0;
        std::size_t length = 0;
        bool used = false;
    };

    Utf8Out m_out;
    Utf8Out m_keyForms; // the written forms of keys, one after the other
    std::vector<KeySlot> m_keySlots;
    // The number of used slots, which decides when the table grows.
    std::size_t m_keyCount = 0;
    // From a JSON key's bytes to the offset and length of its written form in m_keyForms.
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> m_jsonKeys;
    // Stateless, so an unfinished sequence at the end of one text cannot carry over into the next.
    QStringDecoder m_decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

} // namespace

// Gives the shortest digits that read back as the same double. Magnitudes from 1e-6 up to but not
// including 1e21 are written without an exponent, as is zero; the rest keep the exponent form.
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
        // Skips the "e" and the sign. The loop drops leading zeros but leaves the last digit:
        // "1e-07" becomes "1e-7".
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
    // The position of the point within the digit string. 1234.5 is "1.2345e+03", so the digits are
    // "12345", the exponent is 3 and the point comes after four of them.
    const int pointAt = exponent + 1; // digits before the decimal point
    // 0.00015 has the digits "15" and exponent -4, so pointAt is -3 and three zeros go between
    // "0." and the digits.
    if (pointAt <= 0) {
        out += "0.";
        out.append(std::size_t(-pointAt), '0');
        out += digits;
    } else if (pointAt >= int(digits.size())) {
        // 1500 has the digits "15" and pointAt 4, so two zeros are added. The ".0" keeps a whole
        // number a real when it is read back; without it 1500 would become an integer. Zero comes
        // out as "0.0".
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
    // "1e+21" becomes "1.0e+21", while "1.5e-7" already has its point. The forms for infinity and
    // NaN contain no "e" and pass through.
    if (e > 0 && !QStringView(text).first(e).contains(u'.'))
        text.insert(e, QStringLiteral(".0"));
    return text;
}

// The bare text of a scalar, with no quotes or escapes, so a string "12" and the integer 12 give
// the same result. For YAML that must read back with its types, use writeYaml.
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
    // Lists and maps have no scalar form and get the debug text instead.
    return plainDebugText(value);
}

QString writeYaml(const Plain& document)
{
    return QString::fromUtf8(writeYamlUtf8(document));
}

QString writeYaml(const nlohmann::ordered_json& document)
{
    return QString::fromUtf8(writeYamlUtf8(document));
}

QByteArray writeYamlUtf8(const Plain& document)
{
    // Each document needs a new writer: the key cache goes by the address of the characters, and a
    // later document could hold other keys at the same addresses.
    YamlWriter writer;
    writer.writeDocument(document);
    return writer.take();
}

QByteArray writeYamlUtf8(const nlohmann::ordered_json& document)
{
    YamlWriter writer;
    writer.writeDocument(document);
    return writer.take();
}

} // namespace kolven::util
