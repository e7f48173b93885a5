#pragma once

#include "features/editor_schema.h"
#include "features/relaxed_yaml.h"
#include "l10n/app_localizations.h"
#include "models/format_error.h"
#include "models/override_keys.h"
#include "models/sniffer.h"
#include "models/text_map.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace kolven::views::settings {

// One overridden section as stored: the keys the profile overrides and the section record. Only
// the keys in the set reach the configuration; the record's other values are the defaults.
template <class K, class T>
struct OverridePair {
    models::KeySet<K> keys;
    T model;
    friend bool operator==(const OverridePair&, const OverridePair&) = default;
};

// A choice of an options field travels as its text.
using OverrideValue = std::variant<bool, qint64, QString, QStringList, models::StringMap, models::SnifferConfig>;

enum class OverrideFieldKind { toggle, options, number, text, list, policy, sniff };

using OverrideTextCheck = std::function<std::optional<QString>(const QString&, const l10n::AppLocalizations&)>;
using OverrideText = std::function<QString(const l10n::AppLocalizations&)>;

// What a number field says is wrong with an entry, a sentence of its own per field: the field's
// label cannot be pasted into one in every language.
struct OverrideNumberTexts {
    QString (l10n::AppLocalizations::*notNumber)() const = nullptr;
    QString (l10n::AppLocalizations::*outOfRange)(const QString& min, const QString& max) const = nullptr;
};

// How one key is edited: its row kind, limits and checks, and the two pure functions that read
// its value out of the record and write a new one into a copy.
template <class T>
struct OverrideField {
    OverrideFieldKind kind = OverrideFieldKind::toggle;
    std::function<OverrideValue(const T&)> read;
    std::function<T(T, const OverrideValue&)> write;
    // options
    QStringList choices;
    // number (range, input length), text (length, validator), list (item length, item validator)
    qint64 minimum = 0;
    qint64 maximum = 0;
    OverrideNumberTexts numberTexts;
    int maxLength = 0;
    OverrideTextCheck validator;
    // list and policy: the caption of their editor
    OverrideText description;
};

// What a page offers for one section: the keys, how each reads and what edits it, the record a
// new key starts from and, where the section has one, its YAML quick edit.
template <class K, class T>
struct OverrideSpec {
    OverrideText title;
    // The offered keys in display order.
    std::vector<K> values;
    T defaults;
    std::function<OverrideField<T>(K)> fieldOf;
    std::function<QString(K, const l10n::AppLocalizations&)> label;
    std::function<QString(K, const l10n::AppLocalizations&)> sectionOf;
    std::function<std::optional<QString>(K, const l10n::AppLocalizations&)> description;
    // Quick edit: none for a section without one.
    std::function<QString(const T&, const models::KeySet<K>&)> overrideYaml;
    std::function<OverridePair<K, T>(const T&, const QString&)> applyOverrideYaml;
    QString schema;
    // Under the page's list and in its empty state.
    OverrideText pageDescription;

    [[nodiscard]] bool hasQuickEdit() const { return static_cast<bool>(applyOverrideYaml); }
};

// An emptied text, list or map removes its key; numbers, flags and choices are never empty.
[[nodiscard]] bool isEmptyOverrideValue(const OverrideValue& value);

// The field's value taken from the defaults.
template <class K, class T>
[[nodiscard]] T resetOverride(const OverrideSpec<K, T>& spec, K key, T model)
{
    const OverrideField<T> field = spec.fieldOf(key);
    return field.write(std::move(model), field.read(spec.defaults));
}

// The keys dropped from the set, their values back at the defaults.
template <class K, class T>
[[nodiscard]] OverridePair<K, T> withoutOverrideKeys(const OverrideSpec<K, T>& spec, OverridePair<K, T> pair,
                                                     const std::vector<K>& keys)
{
    for (const K key : keys) {
        pair.model = resetOverride(spec, key, std::move(pair.model));
        pair.keys.remove(key);
    }
    return pair;
}

// A key added: it starts at the default value, never at what the record held before.
template <class K, class T>
[[nodiscard]] OverridePair<K, T> withOverrideKey(const OverrideSpec<K, T>& spec, OverridePair<K, T> pair, K key)
{
    pair.model = resetOverride(spec, key, std::move(pair.model));
    pair.keys.insert(key);
    return pair;
}

// A value written through its row: the key set stays, unless an empty value removes the key.
template <class K, class T>
[[nodiscard]] OverridePair<K, T> withOverrideValue(const OverrideSpec<K, T>& spec, OverridePair<K, T> pair, K key,
                                                   const OverrideValue& value)
{
    if (isEmptyOverrideValue(value))
        return withoutOverrideKeys(spec, std::move(pair), {key});
    pair.model = spec.fieldOf(key).write(std::move(pair.model), value);
    return pair;
}

// The offered keys that are overridden, in display order.
template <class K, class T>
[[nodiscard]] std::vector<K> shownOverrideKeys(const OverrideSpec<K, T>& spec, const models::KeySet<K>& keys)
{
    std::vector<K> out;
    for (const K key : spec.values)
        if (keys.contains(key))
            out.push_back(key);
    return out;
}

// The offered keys not yet overridden: what the add sheet offers.
template <class K, class T>
[[nodiscard]] std::vector<K> addableOverrideKeys(const OverrideSpec<K, T>& spec, const models::KeySet<K>& keys)
{
    std::vector<K> out;
    for (const K key : spec.values)
        if (!keys.contains(key))
            out.push_back(key);
    return out;
}

// The keys grouped under their section titles, in the order the titles first occur.
template <class K, class T>
[[nodiscard]] std::vector<std::pair<QString, std::vector<K>>> overrideSectionsOf(const OverrideSpec<K, T>& spec,
                                                                                 const std::vector<K>& keys,
                                                                                 const l10n::AppLocalizations& l10n)
{
    std::vector<std::pair<QString, std::vector<K>>> out;
    for (const K key : keys) {
        const QString title = spec.sectionOf(key, l10n);
        auto it = std::find_if(out.begin(), out.end(), [&](const auto& s) { return s.first == title; });
        if (it == out.end())
            out.push_back({title, {key}});
        else
            it->second.push_back(key);
    }
    return out;
}

// The help texts of the keys that have one, a line each; none when no key has one.
template <class K, class T>
[[nodiscard]] std::optional<QString> overrideFooterOf(const OverrideSpec<K, T>& spec, const std::vector<K>& keys,
                                                      const l10n::AppLocalizations& l10n)
{
    QStringList lines;
    for (const K key : keys)
        if (auto text = spec.description(key, l10n))
            lines << *text;
    if (lines.isEmpty())
        return std::nullopt;
    return lines.join(QLatin1Char('\n'));
}

// Folds an edited quick-edit text back: the keys the edited text names replace those the shown
// text named; keys the shown text did not list stay; a key whose value became empty leaves and
// returns to its default. A hand-edited text that reads only once rewritten by the section's key
// tree is taken as rewritten. Throws the parse failure and stores nothing then.
template <class K, class T>
[[nodiscard]] OverridePair<K, T> foldOverrideYaml(const OverrideSpec<K, T>& spec, const OverridePair<K, T>& current,
                                                  const QString& opening, const QString& edited)
{
    const models::KeySet<K> shown = spec.applyOverrideYaml(current.model, opening).keys;
    const auto parse = [&spec, &current](const QString& text) { return spec.applyOverrideYaml(current.model, text); };
    const std::optional<features::EditorSchema> schema = features::editorSchemaNamed(spec.schema);
    const OverridePair<K, T> applied = schema ? features::readRelaxed(edited, *schema, parse) : parse(edited);
    // A key this page does not offer would be stored without ever being shown or applied.
    for (const K key : applied.keys)
        if (std::find(spec.values.begin(), spec.values.end(), key) == spec.values.end())
            throw models::FormatError(QStringLiteral("Unknown %1 key: %2")
                                          .arg(spec.schema == QLatin1String("sniffer") ? spec.schema : spec.schema.toUpper(),
                                               QLatin1String(models::OverrideKeyInfo<K>::kKeys[std::size_t(key)])));
    const models::KeySet<K> kept =
        spec.applyOverrideYaml(applied.model, spec.overrideYaml(applied.model, applied.keys)).keys;
    OverridePair<K, T> next{applied.keys, applied.model};
    for (const K key : current.keys)
        if (!shown.contains(key))
            next.keys.insert(key);
    std::vector<K> dropped;
    for (const K key : shown)
        if (!kept.contains(key))
            dropped.push_back(key);
    return withoutOverrideKeys(spec, std::move(next), dropped);
}

// The number row's check of a trimmed text: empty is accepted (it removes the key).
[[nodiscard]] std::optional<QString> overrideNumberIssue(const QString& text, const OverrideNumberTexts& says,
                                                         qint64 minimum, qint64 maximum,
                                                         const l10n::AppLocalizations& l10n);

} // namespace kolven::views::settings
