/*
 * Rebuilds the text line by line with fresh indentation, guided by the key tree. run measures a
 * line's column, line decides whether it is continued text, a key or a value, and emitKey and
 * valueLine write it. Three pieces of state carry the position forward: the stack of open maps,
 * the block where values of the latest key go, and the carry for a multi-line value. A key line
 * replaces the block and may drop or add maps, so lines must be fed from top to bottom to a
 * Relaxer made for that one text.
 */
#include "features/relaxed_yaml.h"

#include "features/yaml_line.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace kolven::features {

namespace {

// Child node for a free key when the map names no item node. Being a map, it lets such a key with
// no value open a frame for the lines below it.
const YamlSchema kEmptyMap{YamlKind::map, {}, {}, {}, nullptr, {}, YamlScalar::plain};

const QRegularExpression kNamedKey(QStringLiteral(R"re(^([A-Za-z][A-Za-z0-9-]*)\s*[:：](\s*)(.*)$)re"));
const QRegularExpression kListSeparator(QStringLiteral(R"re([,，])re"));

bool startsNode(QStringView s)
{
    return !s.isEmpty() && (s[0] == u'[' || s[0] == u'{' || s[0] == u'|' || s[0] == u'>');
}

bool plainUnsafeStart(QStringView s)
{
    static const QString unsafe = QStringLiteral("-?:,[]{}#&*!|>%@`'\"");
    return !s.isEmpty() && unsafe.contains(s[0]);
}

// A scalar written so that it reads back as the same text.
QString safeScalar(const QString& s)
{
    if (s.size() > 1 && (s.front() == u'\'' || s.front() == u'"') && s.back() == s.front())
        return s;
    if (!plainUnsafeStart(s) && !s.contains(QLatin1String(": ")) && !s.contains(QLatin1String(" #"))
        && !s.endsWith(u':'))
        return s;
    // An apostrophe is doubled inside single quotes, so it's: x becomes 'it''s: x'.
    return u'\'' + QString(s).replace(u'\'', QLatin1String("''")) + u'\'';
}

QString stripComment(const QString& s)
{
    qsizetype from = 0;
    // A quoted start moves the search to the closing quote, so the # in 'a #b' #c survives: the
    // search begins at 5, finds the blank at 6 and keeps 'a #b'.
    if (s.startsWith(u'\'') || s.startsWith(u'"')) {
        const qsizetype close = s.indexOf(s[0], 1);
        from = close < 0 ? 0 : close;
    }
    qsizetype at = s.startsWith(u'#') ? 0 : s.indexOf(QLatin1String(" #"), from);
    if (at < 0)
        return s;
    return trimmedEnd(QStringView(s).left(at)).toString();
}

// The text of a list item; loose also takes "-x" (but not "--") as an item.
std::optional<QString> itemOf(const QString& s, bool loose)
{
    if (!s.startsWith(u'-'))
        return std::nullopt;
    const QStringView r = QStringView(s).mid(1);
    if (r.isEmpty())
        return QString();
    if (r[0].isSpace()) {
        qsizetype i = 0;
        while (i < r.size() && r[i].isSpace())
            ++i;
        return r.mid(i).toString();
    }
    if (loose && r[0] != u'-')
        return r.toString();
    return std::nullopt;
}

class Relaxer final {
public:
    Relaxer(const YamlSchema& root, QLatin1String wrappingKey)
    {
        // The root's parent column is -1, so a first key at column 0 already counts as deeper than
        // its parent.
        m_frames.push_back({&root, 0, -1, std::nullopt});
        if (!wrappingKey.isEmpty()) {
            m_wrapper = QRegularExpression(u'^' + QRegularExpression::escape(QString(wrappingKey))
                                               + QStringLiteral(R"re(\s*[:：]\s*$)re"),
                                           QRegularExpression::CaseInsensitiveOption);
        }
    }

    QString run(const QString& text)
    {
        const QStringList lines = text.split(u'\n');
        for (const QString& raw : lines) {
            int column = 0;
            qsizetype i = 0;
            for (; i < raw.size(); ++i) {
                const char16_t u = raw[i].unicode();
                if (u == u' ' || u == 0x00A0)
                    column += 1;
                else if (u == u'\t' || u == 0x3000)
                    column += 2;
                else
                    break;
            }
            const QString content = trimmedEnd(QStringView(raw).mid(i)).toString();
            if (content.isEmpty() || content.startsWith(u'#'))
                continue;
            // A pasted section heading is skipped before any key has been placed; its children
            // then set the root's input column, so keys at column 2 come out at 0.
            if (!m_started && m_wrapper && m_wrapper->match(content).hasMatch())
                continue;
            line(column, content);
        }
        return m_out.join(u'\n') + u'\n';
    }

private:
    // A map still open: its node, the column its keys are written at, the input column of the key
    // that opened it and that of its first key, unset until one arrives.
    struct Frame {
        const YamlSchema* schema;
        int outIndent;
        int parentIndent;
        std::optional<int> inputIndent;
    };
    // Where lines under the latest key go; firstIndent is the input column of the first line
    // copied there and fixes the offset of the rest.
    struct Block {
        int outIndent;
        bool isList;
        std::optional<int> firstIndent;
    };
    struct Carry {
        int inputIndent;
        int outIndent;
    };

    void line(int column, const QString& content)
    {
        // Lines deeper than a block scalar's or flow collection's opening line are its text.
        if (m_carry && column > m_carry->inputIndent) {
            // The shift of the opening line is kept: if it moved from 4 to 2, a line at 6 goes to
            // 4.
            m_out << QString(m_carry->outIndent + column - m_carry->inputIndent, u' ') + content;
            return;
        }
        m_carry.reset();
        // Lines deeper than the first copied line of a value block belong to it (the keys of a
        // proxy entry, say): placing them as keys of an outer map would silently move them.
        if (m_block && m_block->firstIndent && column > *m_block->firstIndent) {
            valueLine(column, content);
            return;
        }
        // A text that opens with a list dash before a known key is taken as one entry: - name: x
        // gives name at column 2, matching the keys aligned below it.
        if (!m_started) {
            if (const auto item = itemOf(content, false)) {
                const int width = int(content.size() - item->size());
                if (keyLine(column + width, *item, true))
                    return;
            }
        }
        if (!keyLine(column, content, false))
            valueLine(column, content);
    }

    bool keyLine(int column, const QString& content, bool knownOnly)
    {
        if (const auto m = kNamedKey.match(content); m.hasMatch()) {
            const QString key = m.captured(1);
            const QString value = m.captured(3);
            std::vector<std::size_t> candidates;
            for (std::size_t f = 0; f < m_frames.size(); ++f) {
                if (findFieldIgnoringCase(m_frames[f].schema->fieldsFor(), key))
                    candidates.push_back(f);
            }
            // With a colon in the value and no blank after the first one, the line is not taken as
            // a known key: port:7890 passes, port:1:2 does not.
            if (!candidates.empty() && (!m.capturedView(2).isEmpty() || value.isEmpty() || !value.contains(u':'))) {
                const std::size_t f = pick(candidates, column);
                enter(f, column);
                const YamlField* field = findFieldIgnoringCase(m_frames[f].schema->fieldsFor(), key);
                emitKey(f, QString(field->key), *field->node, value, column);
                return true;
            }
        }
        if (knownOnly)
            return false;
        const YamlKeyRules freeKey{YamlKeyRules::Dash::excluded, false, true};
        if (const auto split = splitYamlKey(content, freeKey)) {
            std::vector<std::size_t> all(m_frames.size());
            for (std::size_t f = 0; f < all.size(); ++f)
                all[f] = f;
            const std::size_t f = pick(all, column);
            enter(f, column);
            const YamlSchema* child = m_frames[f].schema->item ? m_frames[f].schema->item : &kEmptyMap;
            emitKey(f, split->key.toString(), *child, split->value.toString(), column);
            return true;
        }
        return false;
    }

    // Prefers the innermost map whose first key stands at exactly this column, then the innermost
    // that the column could lie in, then the outermost candidate. With first keys at 0 and 4, a
    // key at 3 goes to the map at 0 and one at 6 to the map at 4. Candidates must not be empty.
    [[nodiscard]] std::size_t pick(const std::vector<std::size_t>& candidates, int column) const
    {
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            if (m_frames[*it].inputIndent == column)
                return *it;
        }
        for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
            const Frame& f = m_frames[*it];
            if ((!f.inputIndent && f.parentIndent < column) || (f.inputIndent && *f.inputIndent <= column))
                return *it;
        }
        return candidates.front();
    }

    void enter(std::size_t f, int column)
    {
        m_frames.resize(f + 1);
        m_started = true;
        if (!m_frames[f].inputIndent)
            m_frames[f].inputIndent = column;
    }

    void emitKey(std::size_t f, const QString& key, const YamlSchema& node, const QString& value, int column)
    {
        const QString bare = stripComment(value);
        const bool scalarList = node.isList() && node.item && node.item->isScalar();
        const int indent = m_frames[f].outIndent;
        // An inline value stays on the key's line unless the key takes a list of scalars; then a,
        // b becomes two dashed lines, while a flow list such as [a, b] is kept.
        if (!bare.isEmpty() && (!scalarList || startsNode(bare))) {
            m_out << QString(indent, u' ') + key + QLatin1String(": ") + value;
            m_block = Block{indent + 2, false, std::nullopt};
            if (startsNode(bare))
                m_carry = Carry{column, indent};
            return;
        }
        m_out << QString(indent, u' ') + key + u':';
        m_block = Block{indent + 2, scalarList, std::nullopt};
        if (!bare.isEmpty())
            entries(bare);
        else if (node.isMap())
            m_frames.push_back({&node, indent + 2, column, std::nullopt});
    }

    void valueLine(int column, const QString& content)
    {
        if (m_block && m_block->isList) {
            if (const auto item = itemOf(content, true)) {
                const QString text = stripComment(*item);
                if (startsNode(text)) {
                    // A block scalar or flow collection as an element: its lines follow deeper.
                    m_out << QString(m_block->outIndent, u' ') + QLatin1String("- ") + *item;
                    m_carry = Carry{column, m_block->outIndent};
                    return;
                }
                m_out << QString(m_block->outIndent, u' ') + (text.isEmpty() ? QStringLiteral("-") : "- " + safeScalar(text));
                return;
            }
            if (!startsNode(content)) {
                entries(stripComment(content));
                return;
            }
        }
        if (m_block) {
            if (!m_block->firstIndent)
                m_block->firstIndent = column;
            // Lines keep their offset from the first one, and a shallower line is held at the
            // block's own column instead of going left of it.
            m_out << QString(m_block->outIndent + std::max(0, column - *m_block->firstIndent), u' ') + content;
            return;
        }
        m_out << QString(column, u' ') + content;
    }

    void entries(const QString& text)
    {
        // Empty pieces are dropped, so a,,b, gives two entries. m_block must be set beforehand, as
        // it supplies the indent.
        for (const QString& piece : text.split(kListSeparator)) {
            const QString entry = piece.trimmed();
            if (!entry.isEmpty())
                m_out << QString(m_block->outIndent, u' ') + QLatin1String("- ") + safeScalar(entry);
        }
    }

    std::vector<Frame> m_frames;
    std::optional<Block> m_block;
    std::optional<Carry> m_carry;
    std::optional<QRegularExpression> m_wrapper;
    bool m_started = false;
    QStringList m_out;
};

} // namespace

std::optional<QString> relaxYaml(const QString& text, EditorSchema schema)
{
    const YamlSchema& root = editorSchemaRoot(schema);
    if (!root.isMap())
        return std::nullopt;
    return Relaxer(root, editorSchemaWrappingKey(schema)).run(text);
}

} // namespace kolven::features
