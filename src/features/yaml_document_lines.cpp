/*
 * Works out where the caret stands in a YAML text by comparing indents line by line, without
 * parsing the whole document. mappingScope first gathers the keys below the caret, then climbs
 * towards the top, adding keys of the same mapping and then the steps of its owners; listOwner
 * takes over wherever a dash is met. Steps are collected from the inside out and reversed at the
 * end.
 */
#include "features/yaml_document_lines.h"

#include <algorithm>

namespace kolven::features {

namespace {

// The first value met for a key wins; keys below the caret are gathered before those above.
void addSibling(QHash<QString, QString>& siblings, const YamlLine& line)
{
    if (line.key && !siblings.contains(*line.key))
        siblings.insert(*line.key, *line.value);
}

} // namespace

YamlDocumentLines::YamlDocumentLines(DocumentLines lines)
    : m_lines(std::move(lines))
{
}

void YamlDocumentLines::collectFollowingSiblings(int caretLine, int contentColumn,
                                                 QHash<QString, QString>& siblings) const
{
    const int count = lineCount();
    for (int n = caretLine + 1; n < count; ++n) {
        const QString raw = line(n);
        if (leadingSpaces(raw) > contentColumn)
            continue;
        const auto parsed = YamlLine::parse(raw);
        if (!parsed)
            continue;
        // A dash whose content starts at the same column opens the next element, so its keys are
        // not siblings.
        if (parsed->contentIndent < contentColumn || (parsed->contentIndent == contentColumn && parsed->isItem))
            return;
        if (parsed->contentIndent == contentColumn)
            addSibling(siblings, *parsed);
    }
}

// Walks up to the "key:" line that owns the list whose dash stands at dashColumn. Nested lists
// ("- key:" owners) are followed in the same loop, never by recursion, so a deep paste cannot
// exhaust the stack.
std::optional<YamlDocumentLines::Resume> YamlDocumentLines::listOwner(int start, int dashColumn,
                                                                      std::vector<YamlStep>& steps) const
{
    int n = start;
    int column = dashColumn;
    while (n >= 0) {
        const QString raw = line(n);
        const int blanks = leadingSpaces(raw);
        // Deeper lines and other dashes of the same list are passed over; a key at the dash's own
        // column can still be its owner.
        if (blanks > column || (blanks == column && dashAt(raw, column))) {
            --n;
            continue;
        }
        const auto parsed = YamlLine::parse(raw);
        if (!parsed) {
            --n;
            continue;
        }
        // An owner has to be a key with nothing after the colon; otherwise the position cannot be
        // placed and no scope results.
        if (!parsed->key || !parsed->value->isEmpty())
            return std::nullopt;
        steps.emplace_back(YamlKeyStep{*parsed->key});
        if (!parsed->isItem)
            return Resume{n - 1, parsed->indent};
        steps.emplace_back(YamlItemStep{});
        column = parsed->indent;
        --n;
    }
    return Resume{-1, 0};
}

std::optional<YamlMappingScope> YamlDocumentLines::mappingScope(int caretLine, int contentColumn, int dashColumn,
                                                                bool isItem) const
{
    YamlMappingScope scope;
    collectFollowingSiblings(caretLine, contentColumn, scope.siblings);
    std::vector<YamlStep> steps;
    int n = caretLine - 1;
    int t = contentColumn;
    bool collecting = true;
    // When the caret line carries the dash, lines above belong to other elements, so the walk
    // starts at the list's owner and collects no siblings there.
    if (isItem) {
        steps.emplace_back(YamlItemStep{});
        const auto owner = listOwner(caretLine - 1, dashColumn, steps);
        if (!owner)
            return std::nullopt;
        n = owner->line;
        t = owner->threshold;
        collecting = false;
    }
    // Column 0 has no owner to find, but siblings there are still collected while the walk is in
    // the caret's own mapping.
    while (n >= 0 && (t > 0 || collecting)) {
        const QString raw = line(n);
        if (leadingSpaces(raw) > t) {
            --n;
            continue;
        }
        const auto parsed = YamlLine::parse(raw);
        if (!parsed || parsed->contentIndent > t) {
            --n;
            continue;
        }
        if (parsed->contentIndent == t) {
            if (collecting)
                addSibling(scope.siblings, *parsed);
            if (!parsed->isItem) {
                --n;
                continue;
            }
        } else {
            if (!parsed->key || !parsed->value->isEmpty())
                return std::nullopt;
            steps.emplace_back(YamlKeyStep{*parsed->key});
            if (!parsed->isItem) {
                n = n - 1;
                t = parsed->indent;
                collecting = false;
                continue;
            }
        }
        steps.emplace_back(YamlItemStep{});
        const auto owner = listOwner(n - 1, parsed->indent, steps);
        if (!owner)
            return std::nullopt;
        n = owner->line;
        t = owner->threshold;
        collecting = false;
    }
    // For a: at column 0, then - b: at column 2, with the caret at 6, the steps are b, item, a,
    // which reverse to a, item, b.
    std::reverse(steps.begin(), steps.end());
    scope.path = std::move(steps);
    return scope;
}

} // namespace kolven::features
