/*
 * Scores how well candidate texts match what was typed and turns a candidate list into a short
 * ranked one. Each text is compared in lower case and falls into one of three score bands, for a
 * match at its start, at an inner word or as scattered letters, or is left out. The completeFrom
 * pair refuses an empty prefix and otherwise hands over to rankSuggestions, whose two forms share
 * one routine and differ in who lower-cases the keys.
 */
#include "features/completion_ranking.h"

#include <QSet>

#include <algorithm>

namespace kolven::features {

namespace {

bool isLowerLetter(QChar c)
{
    // The second test excludes digits and punctuation, which both case mappings leave as they are.
    return c.toLower() == c && c.toUpper() != c;
}

bool isUpperLetter(QChar c)
{
    return c.toUpper() == c && c.toLower() != c;
}

} // namespace

bool startsSegment(QStringView key, qsizetype position)
{
    // Position 0 is no inner segment, and the guard keeps key[position - 1] in range.
    if (position < 1 || position >= key.size())
        return false;
    const QChar before = key[position - 1];
    if (before == u'-' || before == u'_' || before == u'.')
        return true;
    // In "proxyGroups" position 5 starts a segment, since "G" follows "y"; in "IPCidr" position 2
    // does not, since "P" is upper-case.
    return isLowerLetter(before) && isUpperLetter(key[position]);
}

std::optional<int> completionScore(const QString& key, const QString& prefix)
{
    if (prefix.isEmpty())
        return 0;
    return completionScore(key, key.toLower(), prefix, prefix.toLower());
}

std::optional<int> completionScore(const QString& key, const QString& lowerKey, const QString& prefix,
                                   const QString& lowerPrefix)
{
    if (prefix.isEmpty())
        return 0;
    const int length = int(key.size());
    // For "proxy-groups", 12 characters long, "pro" gives 3000 - 12 + 100 = 3088, "gro" gives 2000
    // - 6 - 12 = 1982 and "pg" gives 1000 - 12 = 988. The bands stay apart for keys under 500
    // characters.
    if (lowerKey.startsWith(lowerPrefix))
        return 3000 - length + (key.startsWith(prefix) ? 100 : 0);
    for (qsizetype i = 1; i < length; ++i) {
        if (startsSegment(key, i) && QStringView(lowerKey).mid(i).startsWith(lowerPrefix))
            return 2000 - int(i) - length;
    }
    // Last resort: the first letters must agree and the rest of the prefix must occur in the key
    // in order, gaps allowed.
    if (!lowerKey.isEmpty() && lowerKey[0] == lowerPrefix[0]) {
        qsizetype p = 1;
        for (qsizetype k = 1; k < lowerKey.size() && p < lowerPrefix.size(); ++k) {
            if (lowerKey[k] == lowerPrefix[p])
                ++p;
        }
        if (p == lowerPrefix.size())
            return 1000 - length;
    }
    return std::nullopt;
}

namespace {

std::vector<EdrovinSuggestion> rank(const QString& prefix, std::span<const EdrovinSuggestion> candidates,
                                    std::span<const QString> lowerKeys)
{
    const QString lowerPrefix = prefix.toLower();
    struct Admitted {
        int score;
        // Points into candidates, so sorting moves small records and only suggestions that make
        // the cut are copied.
        const EdrovinSuggestion* suggestion;
    };
    std::vector<Admitted> admitted;
    // A repeated key has the score of its first occurrence, so only admitted keys (and the typed
    // key itself, which is dropped by its snippet) need remembering.
    QSet<QString> seen;
    bool prefixSeen = false;
    QString lowered;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const EdrovinSuggestion& c = candidates[i];
        if (c.label == prefix) {
            if (prefixSeen)
                continue;
            // Set even when the candidate is dropped, so the first one equal to the prefix
            // decides; a later one with a snippet does not replace it.
            prefixSeen = true;
            if (!c.snippet)
                continue;
        }
        if (i >= lowerKeys.size())
            lowered = c.label.toLower();
        const auto score = completionScore(c.label, i < lowerKeys.size() ? lowerKeys[i] : lowered, prefix, lowerPrefix);
        if (!score || seen.contains(c.label))
            continue;
        seen.insert(c.label);
        admitted.push_back({*score, &c});
    }
    // Stable: equal scores keep the order in which they were admitted.
    std::stable_sort(admitted.begin(), admitted.end(),
                     [](const Admitted& a, const Admitted& b) { return a.score > b.score; });
    std::vector<EdrovinSuggestion> out;
    const std::size_t n = std::min<std::size_t>(admitted.size(), kMaxRankedSuggestions);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(*admitted[i].suggestion);
    return out;
}

} // namespace

std::vector<EdrovinSuggestion> rankSuggestions(const QString& prefix, std::span<const EdrovinSuggestion> candidates)
{
    // The empty span makes rank lower-case each label itself.
    return rank(prefix, candidates, {});
}

std::vector<EdrovinSuggestion> rankSuggestions(const QString& prefix, std::span<const EdrovinSuggestion> candidates,
                                               std::span<const QString> lowerKeys)
{
    return rank(prefix, candidates, lowerKeys);
}

std::optional<EdrovinCompletion> completeFrom(const QString& prefix, std::span<const EdrovinSuggestion> candidates)
{
    if (prefix.isEmpty())
        return std::nullopt;
    return EdrovinCompletion{prefix, rankSuggestions(prefix, candidates)};
}

std::optional<EdrovinCompletion> completeFrom(const QString& prefix, std::span<const EdrovinSuggestion> candidates,
                                              std::span<const QString> lowerKeys)
{
    if (prefix.isEmpty())
        return std::nullopt;
    return EdrovinCompletion{prefix, rankSuggestions(prefix, candidates, lowerKeys)};
}

std::vector<EdrovinSuggestion> plainSuggestions(std::span<const QString> names)
{
    std::vector<EdrovinSuggestion> out;
    out.reserve(names.size());
    for (const QString& n : names)
        out.push_back(EdrovinSuggestion{n, std::nullopt, std::nullopt});
    return out;
}

} // namespace kolven::features
