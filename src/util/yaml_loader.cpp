/*
 * Turns YAML text into a tree of Plain values by pulling libyaml events one at a time. Each open
 * collection has a frame on a stack; scalars and aliases go into the top frame, and a collection
 * that ends is built into a value and delivered to the frame below, or becomes the root. Anchored
 * values are stored with their node count and height, so an alias can be checked against the
 * limits before it is copied. Plain scalars are typed by the core schema, and map keys are turned
 * into text. Every refusal is thrown as a YamlLoadError, and no partial tree is returned.
 */
#include "util/yaml_loader.h"

#include "util/yaml_writer.h"

#include <yaml.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kolven::util {
namespace {

QString positioned(const QString& message, int line, int column)
{
    if (line <= 0)
        return message;
    return QStringLiteral("line %1, column %2: %3").arg(line).arg(column).arg(message);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool allOf(std::string_view s, bool (*pred)(char))
{
    // An empty run must fail: otherwise a lone "-" would pass as an integer once its sign is
    // removed.
    if (s.empty())
        return false;
    for (char c : s)
        if (!pred(c))
            return false;
    return true;
}

bool isOctal(char c)
{
    return c >= '0' && c <= '7';
}

bool isHex(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool isCoreFloat(std::string_view s)
{
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        ++i;
    std::size_t intDigits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++intDigits;
    std::size_t fracDigits = 0;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++fracDigits;
    } else if (intDigits == 0) {
        return false;
    }
    // At least one digit is needed on either side of the dot: "1." and ".5" pass, "." and "-." do
    // not.
    if (intDigits == 0 && fracDigits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        std::size_t expDigits = 0;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    // The whole text has to be used up, so "1.2.3" and "10ms" stay text.
    return i == s.size();
}

double parseDouble(std::string_view s)
{
    // from_chars takes a leading minus but not a plus.
    if (!s.empty() && s[0] == '+')
        s.remove_prefix(1);
    double d = 0;
    std::from_chars(s.data(), s.data() + s.size(), d);
    // Zero also marks a value out of range, because from_chars then leaves d untouched: "1e999"
    // becomes infinity through strtod. A true zero merely comes out as zero again. The copy
    // supplies the terminating null that strtod needs.
    if (d == 0) { // from_chars wants a digit before "."
        const std::string copy(s);
        d = std::strtod(copy.c_str(), nullptr);
    }
    return d;
}

// Expects digits already checked against the base, without sign or prefix. A value that fits a
// signed 64-bit integer stays an integer; otherwise it becomes a real, so 9223372036854775808 is a
// real although it fits an unsigned one.
Plain integerOrReal(std::string_view digits, int base, bool negative)
{
    std::uint64_t u = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), u, base);
    if (ec == std::errc() && end == digits.data() + digits.size()) {
        if (!negative && u <= std::uint64_t(INT64_MAX))
            return Plain(std::int64_t(u));
        // The negative side reaches one further, to 2^63. Negating while unsigned avoids signed
        // overflow, and the conversion then yields INT64_MIN.
        if (negative && u <= std::uint64_t(INT64_MAX) + 1)
            return Plain(std::int64_t(0 - u));
    }
    // Beyond 64 bits: keep the magnitude as a real.
    double d = 0;
    // Setting bit 0x20 turns an upper-case hex letter into lower case, so "F" and "f" both count
    // as 15.
    for (char c : digits)
        d = d * base + (isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    return Plain(negative ? -d : d);
}

// Core-schema typing of a plain scalar; nullopt means text.
std::optional<Plain> resolvePlain(std::string_view s)
{
    // A key with nothing after its colon arrives as an empty plain scalar and becomes null.
    if (s.empty())
        return Plain();
    // The first character settles most of the choice: a text that starts with another letter
    // leaves at once, without number parsing. "yes", "no" and "on" are not booleans here. A
    // leading dot, sign or digit goes on to the number tests below.
    switch (s[0]) {
    case '~':
        if (s.size() == 1)
            return Plain();
        return std::nullopt;
    case 'n':
    case 'N':
        if (s == "null" || s == "Null" || s == "NULL")
            return Plain();
        return std::nullopt;
    case 't':
    case 'T':
        if (s == "true" || s == "True" || s == "TRUE")
            return Plain(true);
        return std::nullopt;
    case 'f':
    case 'F':
        if (s == "false" || s == "False" || s == "FALSE")
            return Plain(false);
        return std::nullopt;
    case '.':
        if (s == ".inf" || s == ".Inf" || s == ".INF")
            return Plain(HUGE_VAL);
        if (s == ".nan" || s == ".NaN" || s == ".NAN")
            return Plain(std::nan(""));
        break;
    case '-':
    case '+':
        if (s.size() > 1 && (s.substr(1) == ".inf" || s.substr(1) == ".Inf" || s.substr(1) == ".INF"))
            return Plain(s[0] == '-' ? -HUGE_VAL : HUGE_VAL);
        break;
    default:
        if (!isDigit(s[0]))
            return std::nullopt;
    }
    // Octal needs the "0o" prefix: "0o17" is 15, while "017" is the decimal 17. A signed "-0x1F"
    // matches none of the number forms and stays text.
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && allOf(s.substr(2), isOctal))
        return integerOrReal(s.substr(2), 8, false);
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && allOf(s.substr(2), isHex))
        return integerOrReal(s.substr(2), 16, false);
    {
        const bool sign = s[0] == '-' || s[0] == '+';
        const std::string_view digits = s.substr(sign ? 1 : 0);
        // Has to come before the float test, whose pattern also accepts "42" and would make it a
        // real.
        if (allOf(digits, isDigit))
            return integerOrReal(digits, 10, s[0] == '-');
    }
    if (isCoreFloat(s))
        return Plain(parseDouble(s));
    return std::nullopt;
}

// Map keys are text whatever their type, so different spellings can meet: 0x10 and 16 both become
// "16" and count as duplicates in one map, as do ~ and "null".
QString keyText(const Plain& key)
{
    switch (key.type()) {
    case Plain::Type::string: return key.asString();
    case Plain::Type::null: return QStringLiteral("null");
    case Plain::Type::boolean: return key.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case Plain::Type::integer: return QString::number(key.toInt());
    case Plain::Type::real: return formatYamlReal(key.toReal());
    default: return {};
    }
}

constexpr std::string_view kTagPrefix = "tag:yaml.org,2002:";
// Longer keys are decoded each time and not shared, which keeps the key table to short texts.
constexpr std::size_t kInternedKeyBytes = 64;
// Texts longer than this do not fit inline in a PlainText.
constexpr std::size_t kAdoptFrom = 39;
// Up to this many entries a map is scanned by key address; a larger one uses its own lookup.
constexpr std::size_t kAddressSearchUpTo = 16;
// Compared with the number of items in a list, not with bytes.
constexpr std::size_t kKeepBufferFrom = 4096;

// A finished value with the measures an alias needs, so that its cost is known without walking the
// tree.
struct Node {
    Plain value;
    std::int64_t count = 1; // nodes in the subtree
    // A scalar has 0, [1] has 1 and [[1]] has 2.
    int height = 0;         // collection levels in the subtree
    bool merge = false;     // a plain or !!merge-tagged "<<": a quoted "<<" is an ordinary text
};

struct Anchor {
    Node node;
};

// One open collection. Frames stay in place as the nesting goes up and down.
struct Frame {
    bool isMap = false;
    Plain::List list;
    PlainMap map;
    std::string anchor;
    // Starts at 1 for the collection itself; each child adds its own subtree count.
    std::int64_t count = 1;
    int height = 1;
    // map state
    bool haveKey = false;
    bool keyIsMerge = false;
    bool keyInterned = false;   // key is the loader's one text for these characters
    bool keysInterned = true;   // so is every key in map
    // Holds the key between its own event and that of its value. The position is kept with it
    // because a duplicate is found only when the value arrives.
    QString key;
    int keyLine = 0;
    int keyColumn = 0;
    // Sources of "<<" entries wait here until the map ends, so that the map's own keys win
    // wherever they stand.
    std::vector<Plain> merges;
};

// A UTF-16 text handed to the parser as UTF-8 a piece at a time, so that no UTF-8 copy of a large
// text is made. Pieces never split a surrogate pair, so each converts as the whole text would.
class Utf16Input {
public:
    explicit Utf16Input(QStringView text) : m_text(text) { }

    // Read handler in libyaml's form: 1 means success, and success with no bytes means the end of
    // input.
    static int read(void* data, unsigned char* buffer, std::size_t size, std::size_t* sizeRead)
    {
        auto* self = static_cast<Utf16Input*>(data);
        if (self->m_pendingAt == self->m_pending.size()) {
            const qsizetype left = self->m_text.size() - self->m_at;
            if (left == 0) {
                *sizeRead = 0; // the end
                return 1;
            }
            qsizetype n = std::min(left, kPieceUnits);
            // The unit left out begins the next piece. Here n is the full piece size, so it cannot
            // fall to 0.
            if (n < left && self->m_text[self->m_at + n - 1].isHighSurrogate())
                --n;
            self->m_pending = self->m_text.sliced(self->m_at, n).toUtf8();
            self->m_pendingAt = 0;
            self->m_at += n;
        }
        // The parser may ask for fewer bytes than the piece holds, since one unit can take up to
        // three bytes in UTF-8. The rest stays in m_pending for the following calls.
        const std::size_t count = std::min(size, std::size_t(self->m_pending.size() - self->m_pendingAt));
        std::memcpy(buffer, self->m_pending.constData() + self->m_pendingAt, count);
        self->m_pendingAt += qsizetype(count);
        *sizeRead = count;
        return 1;
    }

private:
    static constexpr qsizetype kPieceUnits = 16384;

    // A view, so the text has to outlive the parse.
    QStringView m_text;
    qsizetype m_at = 0;
    QByteArray m_pending;
    qsizetype m_pendingAt = 0;
};

class Loader {
public:
    // libyaml keeps the pointer and does not copy the bytes; utf8 must stay alive and unchanged
    // until run has returned.
    Loader(const QByteArray& utf8, const YamlLoadLimits& limits) : m_limits(limits)
    {
        yaml_parser_initialize(&m_parser);
        yaml_parser_set_input_string(&m_parser, reinterpret_cast<const unsigned char*>(utf8.constData()),
                                     std::size_t(utf8.size()));
    }
    // The parser stores the address of input and calls back into it during run, so input must
    // outlive the loader.
    Loader(Utf16Input& input, const YamlLoadLimits& limits) : m_limits(limits)
    {
        yaml_parser_initialize(&m_parser);
        yaml_parser_set_input(&m_parser, &Utf16Input::read, &input);
    }
    ~Loader() { yaml_parser_delete(&m_parser); }
    // The parser owns buffers that the destructor frees; a copy would free them twice.
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // To be called once per loader: it reads the event stream to its end and moves the root out.
    Plain run()
    {
        yaml_event_t event;
        while (true) {
            if (!yaml_parser_parse(&m_parser, &event))
                throwParserError();
            // Frees the event on each way out of the turn, including a throw from a handler. It is
            // set up after the parse succeeded, since a failed call leaves no event to free.
            struct Guard {
                yaml_event_t* e;
                ~Guard() { yaml_event_delete(e); }
            } guard{&event};
            // libyaml counts lines and columns from 0, while messages count from 1.
            const int line = int(event.start_mark.line) + 1;
            const int column = int(event.start_mark.column) + 1;
            switch (event.type) {
            // A stream without a document has no root and gives null.
            case YAML_STREAM_END_EVENT: return m_root ? std::move(m_root->value) : Plain();
            case YAML_DOCUMENT_START_EVENT:
                if (++m_documents > 1)
                    throw YamlLoadError(YamlLoadError::Kind::multipleDocuments,
                                        positioned(QStringLiteral("expected a single document"), line, column),
                                        line, column);
                break;
            case YAML_SCALAR_EVENT: onScalar(event, line, column); break;
            case YAML_ALIAS_EVENT: onAlias(event, line, column); break;
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT: onStart(event, line, column); break;
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT: onEnd(); break;
            default: break;
            }
        }
    }

private:
    [[noreturn]] void throwParserError()
    {
        QString problem = QString::fromUtf8(m_parser.problem ? m_parser.problem : "malformed YAML");
        int line = 0;
        int column = 0;
        // Reader errors, such as broken encoding, come with a byte offset in place of a line and
        // column; the zeros then keep a position out of the message.
        if (m_parser.error == YAML_READER_ERROR) {
            problem += QStringLiteral(" at byte %1").arg(qulonglong(m_parser.problem_offset));
        } else {
            line = int(m_parser.problem_mark.line) + 1;
            column = int(m_parser.problem_mark.column) + 1;
            if (m_parser.context)
                problem += QStringLiteral(" (%1 at line %2, column %3)")
                               .arg(QString::fromUtf8(m_parser.context))
                               .arg(m_parser.context_mark.line + 1)
                               .arg(m_parser.context_mark.column + 1);
        }
        throw YamlLoadError(YamlLoadError::Kind::syntax, positioned(problem, line, column), line, column);
    }

    [[noreturn]] static void fail(YamlLoadError::Kind kind, const QString& message, int line, int column)
    {
        throw YamlLoadError(kind, positioned(message, line, column), line, column);
    }

    static std::string_view tagOf(const unsigned char* tag)
    {
        return tag ? std::string_view(reinterpret_cast<const char*>(tag)) : std::string_view();
    }

    // The scalar's value when its tag or, untagged and plain, the core schema types it; nullopt
    // for text.
    static std::optional<Plain> typedValue(const yaml_event_t& event, std::string_view text)
    {
        const auto& s = event.data.scalar;
        const std::string_view tag = tagOf(s.tag);
        if (tag.empty())
            return s.style == YAML_PLAIN_SCALAR_STYLE ? resolvePlain(text) : std::nullopt;
        if (tag.substr(0, kTagPrefix.size()) == kTagPrefix) {
            const std::string_view name = tag.substr(kTagPrefix.size());
            if (name == "int" || name == "float" || name == "bool" || name == "null") {
                if (auto resolved = resolvePlain(text)) {
                    // !!float 3 has to become 3.0, although its digits alone resolve to an
                    // integer.
                    if (name == "float" && resolved->isInt())
                        return Plain(double(resolved->toInt()));
                    return resolved;
                }
                return s.style == YAML_PLAIN_SCALAR_STYLE ? resolvePlain(text) : std::nullopt;
            }
            return std::nullopt; // str, binary and other scalar tags stay text
        }
        // The bare "!" asks for no typing, so ! 12 is the text "12".
        if (tag == "!")
            return std::nullopt;
        return s.style == YAML_PLAIN_SCALAR_STYLE ? resolvePlain(text) : std::nullopt;
    }

    void onScalar(yaml_event_t& event, int line, int column)
    {
        // Nodes written in the document itself raise the alias budget; see onAlias.
        ++m_ownNodes;
        auto& s = event.data.scalar;
        const std::string_view text(reinterpret_cast<const char*>(s.value), s.length);
        const std::string_view tag = tagOf(s.tag);
        const bool merge = text == "<<" && (tag.empty() ? s.style == YAML_PLAIN_SCALAR_STYLE
                                                        : tag == "tag:yaml.org,2002:merge");
        std::optional<Plain> typed = typedValue(event, text);
        // An anchored scalar takes the longer way below because its value must be stored as well.
        // The height is not updated here: a scalar has height 0, and the frame already starts at
        // 1.
        if (!s.anchor && m_depth > 0) {
            // Most scalars of a document are keys or the texts under them: they go straight into
            // the open collection.
            Frame& top = m_stack[m_depth - 1];
            if (top.isMap && !top.haveKey) {
                top.count += 1;
                // Only text keys are interned. A typed key gets its text from keyText, a fresh
                // string whose address proves nothing.
                top.keyInterned = !typed && text.size() <= kInternedKeyBytes;
                top.key = typed ? keyText(*typed) : top.keyInterned ? internedKey(text) : textOf(text);
                takeKey(top, merge, line, column);
                return;
            }
            if (!top.isMap) {
                top.count += 1;
                if (typed)
                    top.list.push_back(std::move(*typed));
                else
                    top.list.emplace_back(takeText(event, text));
                return;
            }
            // The value of a merge key falls through to deliver, which collects it for onEnd.
            if (!top.keyIsMerge) {
                top.count += 1;
                addEntry(top, typed ? std::move(*typed) : Plain(takeText(event, text)));
                return;
            }
        }
        Plain value = typed ? std::move(*typed) : Plain(takeText(event, text));
        // The copy is stored before value is moved away. A repeated anchor name replaces the
        // earlier one, so later aliases see the newest value.
        if (s.anchor)
            m_anchors[reinterpret_cast<const char*>(s.anchor)] = Anchor{Node{value, 1, 0, merge}};
        deliver(std::move(value), 1, 0, merge, line, column);
    }

    // The text of a scalar event. A long one takes over the parser's buffer, which comes from
    // malloc and holds valid UTF-8, and leaves the event nothing to free.
    static PlainText takeText(yaml_event_t& event, std::string_view text)
    {
        // Short texts are copied and the event keeps its buffer.
        if (text.size() <= kAdoptFrom)
            return PlainText::fromValidUtf8(text);
        // Must be cleared before the event is deleted, or the buffer would be freed while the
        // returned text owns it. The view still points to it for the next line.
        event.data.scalar.value = nullptr;
        return PlainText::adoptValidUtf8(const_cast<char*>(text.data()), text.size());
    }

    bool expectsKey() const { return m_depth > 0 && m_stack[m_depth - 1].isMap && !m_stack[m_depth - 1].haveKey; }

    // Keys repeat across thousands of entries (name, type, server, ...); sharing one text per key
    // saves an allocation and a decode each time.
    const QString& internedKey(std::string_view text)
    {
        // A small direct-mapped cache in front of the table: a few dozen keys make up nearly all
        // of a document's keys.
        std::uint64_t head = 0;
        // Reads at most the first eight bytes and no further than the key's end; shorter keys
        // leave the remaining bytes zero.
        std::memcpy(&head, text.data(), std::min<std::size_t>(sizeof head, text.size()));
        // The top eight bits of the product pick one of 256 slots. Keys with the same length and
        // the same first eight bytes share a slot, so the full bytes are compared next.
        KeyCacheSlot& slot = m_keyCache[((head ^ text.size()) * 0x9E3779B97F4A7C15ull) >> (64 - kKeyCacheBits)];
        if (slot.text && slot.bytes == text)
            return *slot.text;
        auto it = m_keys.find(text);
        if (it == m_keys.end())
            it = m_keys.emplace(std::string(text), textOf(text)).first;
        slot.bytes.assign(text);
        // The pointer stays good as the table grows, because unordered_map does not move its
        // elements on a rehash.
        slot.text = &it->second;
        return it->second;
    }

    // A byte-order mark inside a scalar is content, which QString::fromUtf8 would drop.
    static QString textOf(std::string_view text) { return PlainText::fromValidUtf8(text).toString(); }

    void onAlias(const yaml_event_t& event, int line, int column)
    {
        const char* name = reinterpret_cast<const char*>(event.data.alias.anchor);
        const auto it = m_anchors.find(name);
        // A collection is stored as an anchor only when it ends, so an alias inside its own
        // collection does not find it and no cycle can form.
        if (it == m_anchors.end())
            fail(YamlLoadError::Kind::undefinedAlias,
                 QStringLiteral("unknown alias *%1").arg(QString::fromUtf8(name)), line, column);
        const Node& anchored = it->second.node;
        // Each use costs the whole subtree, with the aliases inside it already expanded: a list of
        // ten aliases to an 11-node list counts 111 nodes. Nested aliases that multiply therefore
        // hit the budget before a huge tree is accepted.
        m_aliasNodes += anchored.count;
        // The larger of a fixed allowance and one that grows with the nodes read so far. With
        // limits of 1000 and 10, for instance, 500 own nodes allow 5000 alias nodes.
        const std::int64_t budget =
            std::max(m_limits.maxAliasNodes, m_ownNodes * std::int64_t(m_limits.aliasNodesPerNode));
        if (m_aliasNodes > budget)
            fail(YamlLoadError::Kind::aliasBudget, QStringLiteral("aliases expand to more than %1 nodes").arg(budget),
                 line, column);
        // The copied subtree hangs below the open collections, so its levels are added to theirs.
        if (int(m_depth) + anchored.height > m_limits.maxDepth)
            fail(YamlLoadError::Kind::tooDeep,
                 QStringLiteral("nesting deeper than %1 levels").arg(m_limits.maxDepth), line, column);
        deliver(Plain(anchored.value), anchored.count, anchored.height, anchored.merge, line, column);
    }

    void onStart(const yaml_event_t& event, int line, int column)
    {
        if (int(m_depth) + 1 > m_limits.maxDepth)
            fail(YamlLoadError::Kind::tooDeep, QStringLiteral("nesting deeper than %1 levels").arg(m_limits.maxDepth),
                 line, column);
        if (expectsKey())
            fail(YamlLoadError::Kind::complexKey, QStringLiteral("a map or list cannot be a key"), line, column);
        ++m_ownNodes;
        // A frame is added only when the nesting goes deeper than before. Growing the vector moves
        // the frames, so no Frame reference may be held across this call.
        if (m_depth == m_stack.size())
            m_stack.emplace_back();
        Frame& frame = m_stack[m_depth++];
        frame.isMap = event.type == YAML_MAPPING_START_EVENT;
        const unsigned char* anchor =
            frame.isMap ? event.data.mapping_start.anchor : event.data.sequence_start.anchor;
        // Resets what the previous user of the frame left behind. The list and the map need no
        // clearing, because onEnd leaves them empty.
        frame.anchor.clear();
        if (anchor)
            frame.anchor = reinterpret_cast<const char*>(anchor);
        frame.count = 1;
        frame.height = 1;
        frame.haveKey = false;
        frame.keyIsMerge = false;
        frame.keysInterned = true;
        frame.merges.clear();
    }

    void onEnd()
    {
        // Leaving the collection lowers the depth but does not destroy the frame, so the reference
        // stays valid and deliver below already sees the parent on top.
        Frame& frame = m_stack[--m_depth];
        Plain value;
        if (frame.isMap) {
            PlainMap& map = frame.map;
            // Adds only keys that are not there yet: the map's own entries win over merged ones,
            // and an earlier source wins over a later one. A source that is not a map is ignored.
            auto mergeFrom = [&map](const Plain& source) {
                if (!source.isMap())
                    return;
                for (const auto& [key, value] : source.asMap())
                    if (!map.contains(key))
                        map.appendNew(key, value);
            };
            for (const Plain& merge : frame.merges) {
                if (merge.isList())
                    for (const Plain& item : merge.asList())
                        mergeFrom(item);
                else
                    mergeFrom(merge);
            }
            frame.merges.clear();
            // Entries gather in the frame's buffers, which keep their room from one collection
            // to the next; the value gets one block of the exact size.
            PlainMap out;
            out.reserve(map.size());
            for (auto& entry : map)
                out.appendNew(std::move(entry.first), std::move(entry.second));
            map.clear();
            value = Plain(std::move(out));
        } else if (frame.list.size() >= kKeepBufferFrom) {
            // A long list keeps the buffer it grew in: moving every item again costs more than
            // the room left over at its end.
            value = Plain(std::exchange(frame.list, Plain::List()));
        } else {
            // Moves the items into a list of exact size, while the frame's buffer keeps its room
            // for the next collection.
            Plain::List out(std::make_move_iterator(frame.list.begin()), std::make_move_iterator(frame.list.end()));
            frame.list.clear();
            value = Plain(std::move(out));
        }
        const std::int64_t count = frame.count;
        const int height = frame.height;
        if (!frame.anchor.empty())
            m_anchors[frame.anchor] = Anchor{Node{value, count, height}};
        // The position is used only for errors about keys, and onStart has already refused a
        // collection in that place, so zeros do.
        deliver(std::move(value), count, height, false, 0, 0);
    }

    void takeKey(Frame& top, bool merge, int line, int column)
    {
        top.keyIsMerge = merge;
        top.keyLine = line;
        top.keyColumn = column;
        top.haveKey = true;
    }

    // Puts a finished value where the open collection expects it: as root, list item, key, merge
    // source or map value. The count and height are passed up here, which keeps the parent's
    // totals right for later alias checks.
    void deliver(Plain&& value, std::int64_t count, int height, bool merge, int line, int column)
    {
        if (m_depth == 0) {
            m_root = Node{std::move(value), count, height, merge};
            return;
        }
        Frame& top = m_stack[m_depth - 1];
        top.count += count;
        top.height = std::max(top.height, height + 1);
        if (!top.isMap) {
            top.list.push_back(std::move(value));
            return;
        }
        if (!top.haveKey) {
            // Collections as keys are refused in onStart; an alias may still bring one.
            if (value.isMap() || value.isList())
                fail(YamlLoadError::Kind::complexKey, QStringLiteral("a map or list cannot be a key"), line, column);
            top.key = keyText(value);
            // The text was made anew, so its address cannot be compared with interned keys.
            top.keyInterned = false;
            takeKey(top, merge, line, column);
            return;
        }
        // Merge sources bypass the duplicate check, so a map may hold several "<<" keys.
        if (top.keyIsMerge) {
            top.haveKey = false;
            top.merges.push_back(std::move(value));
            return;
        }
        addEntry(top, std::move(value));
    }

    void addEntry(Frame& top, Plain&& value)
    {
        top.haveKey = false;
        // The check has to run before the key is moved into the map, since the message needs its
        // text.
        if (isDuplicate(top))
            fail(YamlLoadError::Kind::duplicateKey, QStringLiteral("duplicate key \"%1\"").arg(top.key), top.keyLine,
                 top.keyColumn);
        // One key that is not interned switches the whole map to lookup by content from then on.
        top.keysInterned = top.keysInterned && top.keyInterned;
        top.map.appendNew(std::move(top.key), std::move(value));
    }

    // Interned keys are equal exactly when they are the same text, so a small map of them is
    // searched by address.
    static bool isDuplicate(const Frame& top)
    {
        // All three conditions matter: an equal key with a text of its own would be missed by
        // address, and a long scan would cost more than a lookup.
        if (top.keysInterned && top.keyInterned && top.map.size() <= kAddressSearchUpTo) {
            const QChar* key = top.key.constData();
            for (const auto& entry : top.map)
                if (entry.first.constData() == key)
                    return true;
            return false;
        }
        return top.map.contains(top.key);
    }

    YamlLoadLimits m_limits;
    yaml_parser_t m_parser;
    std::vector<Frame> m_stack;
    // Number of open collections. m_stack may be longer, as closed frames are kept for reuse.
    std::size_t m_depth = 0;
    std::unordered_map<std::string, Anchor> m_anchors;
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>()(v); }
    };
    // The transparent hash and comparison let a string_view be looked up without building a
    // std::string. Cache slots point into this table, so entries must not be erased while loading.
    std::unordered_map<std::string, QString, ViewHash, std::equal_to<>> m_keys;
    static constexpr int kKeyCacheBits = 8;
    struct KeyCacheSlot {
        std::string bytes;
        const QString* text = nullptr;
    };
    std::array<KeyCacheSlot, std::size_t(1) << kKeyCacheBits> m_keyCache;
    std::optional<Node> m_root;
    std::int64_t m_aliasNodes = 0;
    std::int64_t m_ownNodes = 0;
    int m_documents = 0;
};

} // namespace

// The message already carries the position in its text; line and column repeat it as numbers and
// are 0 when unknown.
YamlLoadError::YamlLoadError(Kind kind, const QString& message, int line, int column)
    : runtime::Error(QStringLiteral("yaml_load"), message)
    , m_kind(kind)
    , m_line(line)
    , m_column(column)
{
}

Plain loadPlainYaml(const QByteArray& utf8, const YamlLoadLimits& limits)
{
    Loader loader(utf8, limits);
    return loader.run();
}

Plain loadPlainYaml(const QString& text, const YamlLoadLimits& limits)
{
    // Declared before the loader so that it is destroyed after it; the parser holds its address.
    Utf16Input input(text);
    Loader loader(input, limits);
    return loader.run();
}

} // namespace kolven::util
