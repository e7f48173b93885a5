#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace kolven::util {

// Parsers for text pasted into the list, map and URL editors: YAML list lines, comma lists
// (ASCII or full-width comma), quoted values, key/value pairs, rule lines, share links.
// Pure functions; any thread.

enum class InputIssueKind { valueTooLong, invalidValue, missingValue, keyTooLong, invalidUrl };

[[nodiscard]] QString inputIssueKindName(InputIssueKind kind);

struct InputIssue {
    int line = 0; // 1-based
    QString raw;  // the offending value, key or line
    InputIssueKind kind = InputIssueKind::invalidValue;

    bool operator==(const InputIssue&) const = default;
    // "InputIssue(line: 2, raw: abcd, kind: InputIssueKind.valueTooLong)"
    [[nodiscard]] QString toString() const;
};

template<typename T>
struct ParsedInput {
    QList<T> values;             // first-seen order, no duplicates
    int count = 0;               // accepted values that were already in the caller's set
    QList<InputIssue> issues;    // in input order

    bool operator==(const ParsedInput&) const = default;
};

using MapInputEntry = std::pair<QString, QString>;

[[nodiscard]] ParsedInput<QString> parseListInput(const QString& text, std::optional<int> maxLength = std::nullopt,
                                                  const std::function<bool(const QString&)>& isValid = {});
[[nodiscard]] ParsedInput<MapInputEntry> parseMapInput(const QString& text, bool ignoreKeyCase, int maxKeyLength,
                                                       int maxValueLength);
[[nodiscard]] ParsedInput<QString> parseUrlInput(const QString& text, const QSet<QString>& existing,
                                                 const std::function<bool(const QString&)>& isValid);

} // namespace kolven::util
