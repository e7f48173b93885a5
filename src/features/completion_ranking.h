#pragma once

#include "features/edrovin_completion.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

namespace kolven::features {

inline constexpr int kMaxRankedSuggestions = 60;

// How well key matches the typed prefix; higher ranks first, none excludes the key.
[[nodiscard]] std::optional<int> completionScore(const QString& key, const QString& prefix);

// The same score with both texts already lower-cased by the caller (lowerKey == key.toLower()).
[[nodiscard]] std::optional<int> completionScore(const QString& key, const QString& lowerKey, const QString& prefix,
                                                 const QString& lowerPrefix);

// Whether a word segment of key begins at position (at least 1): after "-", "_" or ".", or at an
// upper-case letter that follows a lower-case one.
[[nodiscard]] bool startsSegment(QStringView key, qsizetype position);

// The candidates that match prefix, best first, at most kMaxRankedSuggestions; a repeated key
// keeps its first occurrence, and a key equal to the prefix is dropped unless it has a snippet.
[[nodiscard]] std::vector<EdrovinSuggestion> rankSuggestions(const QString& prefix,
                                                             std::span<const EdrovinSuggestion> candidates);

// The same ranking with the candidates' lower-cased keys made beforehand, one per candidate; for
// long candidate lists that are ranked again and again, such as a document's proxy names.
[[nodiscard]] std::vector<EdrovinSuggestion> rankSuggestions(const QString& prefix,
                                                             std::span<const EdrovinSuggestion> candidates,
                                                             std::span<const QString> lowerKeys);
[[nodiscard]] std::optional<EdrovinCompletion> completeFrom(const QString& prefix,
                                                            std::span<const EdrovinSuggestion> candidates,
                                                            std::span<const QString> lowerKeys);

// None for an empty prefix; otherwise the ranked candidates under that prefix (possibly none).
[[nodiscard]] std::optional<EdrovinCompletion> completeFrom(const QString& prefix,
                                                            std::span<const EdrovinSuggestion> candidates);

// Suggestions that carry only their label.
[[nodiscard]] std::vector<EdrovinSuggestion> plainSuggestions(std::span<const QString> names);

} // namespace kolven::features
