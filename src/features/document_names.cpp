/*
 * Collects the proxy, group, provider and sub-rule names of a YAML document by indentation,
 * without a full parse. For each line a cheap filter decides whether to parse it, and the parsed
 * line then updates the open section and item, whose name is stored once the item is closed. After
 * an edit, follow either proves that the names still hold and shifts the later sections, or
 * returns false so that the names can be gathered anew. The policy lists are built from the names
 * on first request and then kept.
 */
#include "features/document_names.h"

#include "util/rule_target.h"

#include <QRegularExpression>

#include <optional>

namespace kolven::features {

namespace {

// The value other also covers the lines before the first top-level key.
enum class SectionKind { other, proxies, groups, proxyProviders, ruleProviders, subRules };

SectionKind sectionKind(const QString& key)
{
    if (key == QLatin1String("proxies"))
        return SectionKind::proxies;
    if (key == QLatin1String("proxy-groups"))
        return SectionKind::groups;
    if (key == QLatin1String("proxy-providers"))
        return SectionKind::proxyProviders;
    if (key == QLatin1String("rule-providers"))
        return SectionKind::ruleProviders;
    if (key == QLatin1String("sub-rules"))
        return SectionKind::subRules;
    return SectionKind::other;
}

// These two hold list items with a name field; the remaining naming sections declare names as
// mapping keys.
bool isEntrySection(SectionKind kind)
{
    return kind == SectionKind::proxies || kind == SectionKind::groups;
}

const QRegularExpression& flowField()
{
    // The quoted forms come first so that a comma inside quotes does not end the value: {name: "a,
    // b", type: ss} yields "a, b" with its quotes, then ss.
    static const QRegularExpression re(QStringLiteral(R"((?:^|[{,])\s*(name|type)\s*:\s*('[^']*'|"[^"]*"|[^,}]*))"));
    return re;
}

} // namespace

// One pass over the lines; the state of the section being read lives here.
class NamesGathering {
public:
    explicit NamesGathering(DocumentNames& out) : m_out(out) {}

    void run(const YamlDocumentLines& lines)
    {
        const int count = lines.lineCount();
        for (int n = 0; n < count; ++n) {
            const QString raw = lines.line(n);
            // The filter depends on state left by earlier lines, so lines must be read in order,
            // and it must admit whatever take needs.
            if (!mayName(raw))
                continue;
            const auto parsed = YamlLine::parse(raw);
            if (parsed)
                take(n, *parsed);
        }
        // No later line closes the last item.
        flush();
    }

private:
    struct Item {
        int column;
        std::optional<QString> name;
        std::optional<QString> type;
    };

    // A cheap look at the raw line, so most lines of a large document are never parsed.
    [[nodiscard]] bool mayName(const QString& raw) const
    {
        const int blanks = leadingSpaces(raw);
        if (blanks == raw.size())
            return false;
        const bool item = dashAt(raw, blanks);
        if (blanks == 0 && !item)
            return true;
        if (isEntrySection(m_kind)) {
            if (item)
                return true;
            if (m_item && blanks == m_item->column) {
                const QStringView text = QStringView(raw).mid(blanks);
                // Keys may be quoted, hence the quotes. A longer key such as name-x passes here
                // but fails the exact comparison in take.
                return text.startsWith(QLatin1String("name")) || text.startsWith(QLatin1String("type"))
                    || text.startsWith(u'\'') || text.startsWith(u'"');
            }
            return false;
        }
        if (m_kind == SectionKind::other || item)
            return false;
        return !m_column || blanks == *m_column;
    }

    void take(int n, const YamlLine& line)
    {
        if (line.indent == 0 && !line.isItem) {
            if (!line.key)
                return;
            // Must precede the change of m_kind, by which flush chooses between groups and
            // proxies.
            flush();
            m_kind = sectionKind(*line.key);
            m_out.m_sections.push_back({n, m_kind != SectionKind::other});
            m_column.reset();
            return;
        }
        if (isEntrySection(m_kind)) {
            if (line.isItem) {
                // The first item fixes the column of the entries, so more deeply indented items,
                // such as a group's members, open no entry.
                if (!m_column)
                    m_column = line.indent;
                if (line.indent == *m_column) {
                    flush();
                    m_item = Item{line.contentIndent, std::nullopt, std::nullopt};
                    if (line.text.startsWith(u'{')) {
                        readFlow(line.text);
                        flush();
                    }
                }
            }
            // Holds for the dash line too, whose column was just stored, so "- name: a" is read
            // here. After a flow item m_item is already empty.
            if (m_item && line.contentIndent == m_item->column && line.key) {
                if (*line.key == QLatin1String("name"))
                    m_item->name = *line.value;
                else if (*line.key == QLatin1String("type"))
                    m_item->type = *line.value;
            }
            return;
        }
        if (m_kind == SectionKind::other || line.isItem || !line.key)
            return;
        if (!m_column)
            m_column = line.indent;
        // Keys deeper than the section's first one belong to an entry's content and are not names.
        if (line.indent != *m_column)
            return;
        switch (m_kind) {
        case SectionKind::proxyProviders: m_out.m_proxyProviders.push_back(*line.key); break;
        case SectionKind::ruleProviders: m_out.m_ruleProviders.push_back(*line.key); break;
        case SectionKind::subRules: m_out.m_subRules.push_back(*line.key); break;
        default: break;
        }
    }

    void readFlow(const QString& text)
    {
        auto it = flowField().globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString value = unquoteYaml(m.capturedView(2));
            if (m.capturedView(1) == QLatin1String("name"))
                m_item->name = value;
            else
                m_item->type = value;
        }
    }

    // Closes the open item, if any. Without a name it is dropped, and a repeated name keeps its
    // first entry. Groups and proxies are checked separately, so one name may appear in both
    // lists.
    void flush()
    {
        if (m_item && m_item->name && !m_item->name->isEmpty()) {
            const bool group = m_kind == SectionKind::groups;
            QSet<QString>& names = group ? m_out.m_groupNames : m_out.m_proxyNames;
            if (!names.contains(*m_item->name)) {
                names.insert(*m_item->name);
                (group ? m_out.m_groups : m_out.m_proxies).emplace_back(*m_item->name, m_item->type.value_or(QString()));
            }
        }
        m_item.reset();
    }

    DocumentNames& m_out;
    SectionKind m_kind = SectionKind::other;
    std::optional<Item> m_item;
    std::optional<int> m_column;
};

DocumentNames DocumentNames::gather(const YamlDocumentLines& lines)
{
    DocumentNames out;
    NamesGathering(out).run(lines);
    return out;
}

// On entry m_sections has the line numbers from before the edit, while lines is the text after it.
// Nothing is changed until all checks have passed.
bool DocumentNames::follow(const LineEdit& edit, const YamlDocumentLines& lines)
{
    const std::int64_t count = lines.lineCount();
    if (edit.line + edit.inserted >= count)
        return false;
    std::size_t later = 0;
    const Section* before = nullptr;
    for (; later < m_sections.size(); ++later) {
        const Section& s = m_sections[later];
        if (s.line > edit.line + edit.removed)
            break;
        // The section's own key line was touched, so its kind may have changed.
        if (s.line >= edit.line)
            return false;
        before = &s;
    }
    // The edit begins inside a naming section and may alter a name.
    if (before && before->names)
        return false;
    // Other text at column 0 could be a new top-level key, which would change the sections.
    for (std::int64_t n = edit.line; n <= edit.line + edit.inserted; ++n) {
        const QString raw = lines.line(n);
        if (leadingSpaces(raw) > 0 || QStringView(raw).trimmed().isEmpty() || raw.startsWith(u'#') || dashAt(raw, 0))
            continue;
        return false;
    }
    const int shift = int(edit.inserted - edit.removed);
    for (std::size_t i = later; i < m_sections.size(); ++i)
        m_sections[i].line += shift;
    return true;
}

const std::vector<EdrovinSuggestion>& DocumentNames::policies(bool withGlobal) const
{
    const int slot = withGlobal ? 1 : 0;
    // The lists need no renewal after follow, which changes only section lines.
    if (!m_policiesMade[slot]) {
        std::vector<EdrovinSuggestion>& out = m_policies[slot];
        out.reserve(m_groups.size() + m_proxies.size() + 7);
        for (const auto& [name, type] : m_groups)
            out.push_back({name, type, std::nullopt});
        for (const auto& [name, type] : m_proxies)
            out.push_back({name, type, std::nullopt});
        for (const QString& target : withGlobal ? util::ruleTargetNames() : util::baseTargetNames()) {
            if (!m_groupNames.contains(target))
                out.push_back({target, std::nullopt, std::nullopt});
        }
        m_lowerPolicyKeys[slot].reserve(out.size());
        // Same order as the policies, because ranking pairs keys and suggestions by index.
        for (const EdrovinSuggestion& s : out)
            m_lowerPolicyKeys[slot].push_back(s.label.toLower());
        m_policiesMade[slot] = true;
    }
    return m_policies[slot];
}

const std::vector<QString>& DocumentNames::lowerPolicyKeys(bool withGlobal) const
{
    (void)policies(withGlobal);
    // Filled by the policies call above, which is made only for that effect.
    return m_lowerPolicyKeys[withGlobal ? 1 : 0];
}

} // namespace kolven::features
