/*
 * Matches the text before the caret against a chain of patterns, narrowest first, and the first
 * that fits decides what is offered: keys in brackets, values in a string, members after a dot,
 * keys of an object literal, then plain words. The order matters, because the bracket and value
 * cases lie inside an open string and must be tried before strings are ruled out. Key and value
 * lists come from the configuration's key tree; configKeys, entryFields and valuesByKey build them
 * on first use and keep them in the object, without locking.
 */
#include "features/script_completion_source.h"

#include "features/completion_ranking.h"
#include "features/editor_schema.h"
#include "features/yaml_line.h"

#include <QRegularExpression>

namespace kolven::features {

namespace {

const QStringList kKeywords{"const", "let", "return", "function", "if", "else", "for", "of", "in", "while",
                            "break", "continue", "switch", "case", "default", "new", "typeof", "instanceof",
                            "true", "false", "null", "undefined", "try", "catch", "finally", "throw", "delete",
                            "async", "await"};
const QStringList kGlobals{"config", "console", "JSON", "Object", "Array", "RegExp", "Math", "String", "Number",
                           "Boolean", "Date", "Set", "Map", "parseInt", "parseFloat", "encodeURIComponent",
                           "decodeURIComponent"};
const QStringList kArrayMethods{"filter", "map", "forEach", "find", "findIndex", "some", "every", "includes",
                                "indexOf", "push", "unshift", "splice", "slice", "concat", "join", "sort",
                                "reverse", "reduce", "flatMap"};
const QStringList kStringMethods{"replace", "replaceAll", "startsWith", "endsWith", "includes", "split", "trim",
                                 "toLowerCase", "toUpperCase", "match", "test"};

const QStringList* staticMembers(const QString& receiver)
{
    // The table lives as long as the program, so the returned pointer stays valid; null means the
    // receiver has no fixed members.
    static const QHash<QString, QStringList> table{
        {"console", {"log", "info", "warn", "error"}},
        {"JSON", {"stringify", "parse"}},
        {"Object", {"keys", "values", "entries", "assign", "fromEntries"}},
        {"Array", {"isArray", "from", "of"}},
        {"Math", {"max", "min", "floor", "ceil", "round", "random", "abs"}},
        {"Number", {"isInteger", "isNaN", "parseInt", "parseFloat"}},
        {"String", {"fromCharCode"}},
    };
    const auto it = table.constFind(receiver);
    return it == table.constEnd() ? nullptr : &*it;
}

const QRegularExpression kBracketKey(QStringLiteral(R"re(([\w$]+)\s*\[\s*['"]([\w-]*)$)re"));
// The key may be bare or quoted and is followed by a colon or a comparison: type === "ss gives
// type and ss, while a plain assignment does not match.
const QRegularExpression kStringValue(
    QStringLiteral(R"re((?:([\w$]+)|'([\w-]+)'|"([\w-]+)")\s*(?::|[!=]==?)\s*['"]([\w.\-]*)$)re"));
// The second group starts at the dot and the third after it; member needs both, as a config key
// may have to replace the dot too.
const QRegularExpression kMember(QStringLiteral(R"re(([\w$]+|[\])])\s*(\.\s*([\w$]*))$)re"));
const QRegularExpression kWord(QStringLiteral(R"re([\w$]+$)re"));
const QRegularExpression kObjectKeyStart(QStringLiteral(R"re((?:^|[{,])\s*([\w$]+)$)re"));
const QRegularExpression kIdentifier(QStringLiteral(R"re(^[A-Za-z_$][\w$]*$)re"));
const QRegularExpression kBlockKeyword(QStringLiteral(R"re(\b(else|try|finally|do)$)re"));

constexpr int kObjectScanLines = 200;

bool isIdentifier(const QString& s)
{
    return kIdentifier.match(s).hasMatch();
}

// Whether text ends inside a string literal.
bool inString(QStringView text)
{
    QChar open;
    bool inside = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!inside) {
            if (c == u'\'' || c == u'"' || c == u'`') {
                open = c;
                inside = true;
            }
        } else if (c == u'\\') {
            // The character after a backslash is skipped, so the second quote in 'it\'s does not
            // close the string.
            ++i;
        } else if (c == open) {
            inside = false;
        }
    }
    return inside;
}

bool inComment(QStringView text)
{
    // Slashes inside a string, as in 'a//b', do not count as a comment.
    const qsizetype at = text.indexOf(QLatin1String("//"));
    return at >= 0 && !inString(text.left(at));
}

std::vector<EdrovinSuggestion> plain(const QStringList& words)
{
    return plainSuggestions(std::span<const QString>(words.constData(), std::size_t(words.size())));
}

} // namespace

const std::vector<QString>& ScriptCompletionSource::configKeys()
{
    if (!m_configKeys) {
        m_configKeys.emplace();
        for (const YamlField& f : configSchemaRoot().fields)
            m_configKeys->push_back(QString(f.key));
    }
    return *m_configKeys;
}

const ScriptCompletionSource::Fields& ScriptCompletionSource::entryFields()
{
    if (!m_entryFields) {
        m_entryFields.emplace();
        const YamlSchema& root = configSchemaRoot();
        QHash<QString, std::size_t> at;
        for (const char* list : {"proxies", "proxy-groups", "proxy-providers", "rule-providers"}) {
            const YamlSchema* holder = findField(root.fields, QString::fromLatin1(list));
            const YamlSchema* entry = holder ? holder->item : nullptr;
            if (!entry)
                continue;
            for (const YamlField& f : entry->fieldsFor()) {
                const QString key(f.key);
                // Keys shared by several lists keep the place of their first appearance but take
                // the node of the last list that has them.
                const auto it = at.constFind(key);
                if (it == at.constEnd()) {
                    at.insert(key, m_entryFields->size());
                    m_entryFields->emplace_back(key, f.node);
                } else {
                    (*m_entryFields)[*it].second = f.node;
                }
            }
        }
    }
    return *m_entryFields;
}

const QHash<QString, ScriptCompletionSource::Values>& ScriptCompletionSource::valuesByKey()
{
    if (!m_valuesByKey) {
        m_valuesByKey.emplace();
        // Depth first from the root, each node once: a key's values, then that key's node, and a
        // node's item after its keys.
        struct Frame {
            const YamlSchema* node;
            std::size_t next;
        };
        QSet<const YamlSchema*> visited{&configSchemaRoot()};
        std::vector<Frame> stack{{&configSchemaRoot(), 0}};
        while (!stack.empty()) {
            // next counts through the fields; at fields.size() the item node has its turn, and one
            // past that the frame is popped. top is not used after a push, which may move the
            // stack's storage.
            Frame& top = stack.back();
            const YamlFields fields = top.node->fieldsFor();
            if (top.next < fields.size()) {
                const YamlField& f = fields[top.next++];
                // Values are gathered before the visited check, so a node reached through two keys
                // lists its values under both names. A key found in several places joins them in
                // order of discovery: a, b and then b, c give a, b, c.
                if (!f.node->values.empty()) {
                    Values& values = (*m_valuesByKey)[QString(f.key)];
                    for (QLatin1String v : f.node->values) {
                        const QString text(v);
                        if (!values.seen.contains(text)) {
                            values.seen.insert(text);
                            values.ordered.push_back(text);
                        }
                    }
                }
                // Marking a node as it is pushed makes the walk end even where nodes refer back to
                // one another.
                if (!visited.contains(f.node)) {
                    visited.insert(f.node);
                    stack.push_back({f.node, 0});
                }
            } else if (top.next == fields.size()) {
                ++top.next;
                const YamlSchema* item = top.node->item;
                if (item && !visited.contains(item)) {
                    visited.insert(item);
                    stack.push_back({item, 0});
                }
            } else {
                stack.pop_back();
            }
        }
    }
    return *m_valuesByKey;
}

std::optional<EdrovinCompletion> ScriptCompletionSource::member(const QString& receiver, const QString& dotPart,
                                                                const QString& typed)
{
    // A bare dot offers nothing; at least one character must follow.
    if (typed.isEmpty())
        return std::nullopt;
    std::vector<EdrovinSuggestion> candidates;
    if (receiver == QLatin1String("config")) {
        for (const QString& key : configKeys()) {
            // The snippet brings its own dot or brackets: allow-lan is no identifier, so config.al
            // has to become config['allow-lan'].
            const QString snippet = isIdentifier(key) ? u'.' + key : QLatin1String("['") + key + QLatin1String("']");
            candidates.push_back({key, std::nullopt, EdrovinSnippet{snippet}});
        }
        auto out = completeFrom(typed, candidates);
        // Matching used the typed letters alone; the prefix is then widened to include the dot
        // that the snippet replaces.
        if (out)
            out->prefix = dotPart;
        return out;
    }
    const auto call = [](const QString& name) { return EdrovinSnippet{name + QLatin1String("($0)")}; };
    if (const QStringList* members = staticMembers(receiver)) {
        for (const QString& m : *members)
            candidates.push_back({m, receiver, call(m)});
        return completeFrom(typed, candidates);
    }
    // The receiver's type is unknown, so array and string methods are offered together with entry
    // keys. Keys that are no identifiers are left out, since a hyphen after a dot would read as a
    // subtraction.
    for (const QString& m : kArrayMethods)
        candidates.push_back({m, QStringLiteral("Array"), call(m)});
    for (const QString& m : kStringMethods)
        candidates.push_back({m, QStringLiteral("String"), call(m)});
    candidates.push_back({QStringLiteral("length"), std::nullopt, std::nullopt});
    for (const auto& [key, node] : entryFields()) {
        if (isIdentifier(key))
            candidates.push_back({key, std::nullopt, std::nullopt});
    }
    return completeFrom(typed, candidates);
}

// Finds the nearest unclosed brace before the word and judges it by what stands in front. Going
// backwards, } raises the depth and { lowers it: in { a: {b: 1}, na the inner pair cancels out and
// the outer brace is found at depth 0.
bool ScriptCompletionSource::isObjectLiteral(const EdrovinCompletionRequest& request, qsizetype wordStart) const
{
    const int caretLine = int(request.line);
    const int firstLine = std::max(0, caretLine - kObjectScanLines);
    int depth = 0;
    int braceLine = -1;
    qsizetype braceColumn = -1;
    for (int n = caretLine; n >= firstLine && braceLine < 0; --n) {
        const QString text = n == caretLine ? request.lineText.left(wordStart) : request.lines.at(n);
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            if (text[i] == u'}') {
                ++depth;
            } else if (text[i] == u'{') {
                if (depth == 0) {
                    braceLine = n;
                    braceColumn = i;
                    break;
                }
                --depth;
            }
        }
    }
    if (braceLine < 0)
        return false;
    const QString braceText = braceLine == caretLine ? request.lineText : request.lines.at(braceLine);
    QString before = trimmedEnd(QStringView(braceText).left(braceColumn)).toString();
    // A brace alone on its line is judged by the nearest line above that has text; with none, it
    // counts as a block.
    for (int n = braceLine - 1; before.isEmpty() && n >= 0; --n)
        before = trimmedEnd(request.lines.at(n)).toString();
    if (before.isEmpty())
        return false;
    // A brace after ), => or a word such as else opens a block, so if (x) { gives false and return
    // { gives true.
    return !(before.endsWith(u')') || before.endsWith(QLatin1String("=>")) || kBlockKeyword.match(before).hasMatch());
}

std::optional<EdrovinCompletion> ScriptCompletionSource::operator()(const EdrovinCompletionRequest& request)
{
    const QString b = request.textBeforeCaret();
    if (inComment(b))
        return std::nullopt;

    if (const auto m = kBracketKey.match(b); m.hasMatch()) {
        std::vector<EdrovinSuggestion> keys;
        if (m.capturedView(1) == QLatin1String("config")) {
            keys = plainSuggestions(configKeys());
        } else {
            for (const auto& [key, node] : entryFields())
                keys.push_back({key, std::nullopt, std::nullopt});
        }
        return completeFrom(m.captured(2), keys);
    }
    if (const auto m = kStringValue.match(b); m.hasMatch()) {
        QString key = m.captured(1);
        if (key.isEmpty())
            key = m.captured(2);
        if (key.isEmpty())
            key = m.captured(3);
        const auto& values = valuesByKey();
        const auto it = values.constFind(key);
        // An unknown key ends the request here, so no words are offered inside its string.
        if (it == values.constEnd())
            return std::nullopt;
        return completeFrom(m.captured(4), plainSuggestions(it->ordered));
    }
    if (inString(b))
        return std::nullopt;
    if (const auto m = kMember.match(b); m.hasMatch())
        return member(m.captured(1), m.captured(2), m.captured(3));

    const auto w = kWord.match(b);
    if (!w.hasMatch())
        return std::nullopt;
    const QString word = w.captured(0);
    // A number being typed gets no suggestions.
    if (word.isEmpty() || word[0].isDigit())
        return std::nullopt;

    // Both tests are needed: the pattern also fits the first word of a statement, which the brace
    // check sorts out.
    if (kObjectKeyStart.match(b).hasMatch() && isObjectLiteral(request, w.capturedStart(0))) {
        std::vector<EdrovinSuggestion> keys;
        for (const auto& [key, node] : entryFields()) {
            const QString written = isIdentifier(key) ? key : u'\'' + key + u'\'';
            keys.push_back({key, node->hint(), EdrovinSnippet{written + QLatin1String(": ")}});
        }
        return completeFrom(word, keys);
    }

    // No narrower case applied, so keywords, globals and the words supplied with the request
    // compete together.
    std::vector<EdrovinSuggestion> candidates = plain(kKeywords);
    for (const QString& g : kGlobals)
        candidates.push_back({g, std::nullopt, std::nullopt});
    for (const QString& d : request.words)
        candidates.push_back({d, std::nullopt, std::nullopt});
    return completeFrom(word, candidates);
}

} // namespace kolven::features
