/*
 * Narrows and groups lists of records of type T and works out which facet values to offer as
 * filters. A facet yields a record's values, RecordMatcher tests them against the active filters,
 * and the controller keeps the filters, the grouping and the offered options. Records go in
 * through offer, or a worker's result through offerOptions; user actions go through add, remove,
 * toggle and setGrouping. A change of filters or options rebuilds both keyword lists before its
 * signal goes out, so a slot reads keywords that match. apply and groupsOf only read the state.
 */
#pragma once

#include "models/record_facets.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QWidget;

namespace kolven::views::records {

using models::RecordFacet;
using models::RecordFacetKind;
using models::RecordFilter;
using models::RecordGrouper;
using models::RecordGrouping;

// Filters stand in the order they were added, and equality respects that order: the same two
// filters added the other way round compare unequal.
struct RecordFilterState {
    std::vector<RecordFilter> filters;
    std::optional<RecordGrouping> grouping;
    bool operator==(const RecordFilterState&) const = default;
};

// The key is the raw result of keyOf, not a display label; the records are copies in the order of
// the walk.
template<typename T>
struct RecordGroup {
    QString key;
    std::vector<T> records;
};

// One keyword of the search bar's strip, standing for one filter.
struct ScaffoldKeyword {
    RecordFilter filter;
    QString label;
    // Exactly one of the two is set: removable keywords remove, toggle keywords toggle.
    std::function<void()> onRemove;
    std::function<void()> onTap;
    // Set for an offered option whose filter is active; removable keywords leave it false.
    bool selected = false;
    // True on the first keyword of a run, except at the very start of the strip, where there is
    // nothing to divide it from.
    bool startsSection = false;
};

using OfferedOptions = std::map<RecordFacetKind, QStringList>;

// Limits the frequent values only. Selected values are added after the cut, so twelve frequent
// values and two rare selected ones give fourteen options.
inline constexpr int kMaxOfferedOptions = 12;

// The values of one facet worth offering: the twelve most frequent non-empty values plus the
// selected ones, fixed options first in their order, then the rest case-insensitively.
template<typename T>
QStringList recordFacetOptions(const RecordFacet<T>& facet, const std::vector<T>& records, const QStringList& selected)
{
    QHash<QString, int> counts;
    // QHash has no fixed iteration order, so the order of first sight is kept here; the stable
    // sort below needs it to settle ties.
    std::vector<QString> order;
    for (const T& record : records) {
        for (const QString& value : facet.valuesOf(record)) {
            if (value.isEmpty())
                continue;
            auto it = counts.find(value);
            if (it == counts.end()) {
                counts.insert(value, 1);
                order.push_back(value);
            } else {
                ++*it;
            }
        }
    }
    // Stable: among equal counts the value seen first wins the twelfth place.
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    if (order.size() > std::size_t(kMaxOfferedOptions))
        order.resize(kMaxOfferedOptions);
    // Selected values come back after the cut, so an active filter keeps its keyword even when its
    // value is rare or no current record has it.
    for (const QString& value : selected) {
        if (std::find(order.begin(), order.end(), value) == order.end())
            order.push_back(value);
    }
    // Values outside the fixed options share one rank behind them all: with two fixed options
    // these rank 0 and 1, and everything else ranks 2.
    const auto rank = [&](const QString& v) {
        const auto i = facet.fixedOptions.indexOf(v);
        return i < 0 ? facet.fixedOptions.size() : i;
    };
    // Frequency decides only which values are offered. They are shown by rank and then by name, so
    // they don't change places as counts move.
    std::sort(order.begin(), order.end(), [&](const QString& a, const QString& b) {
        const auto ra = rank(a), rb = rank(b);
        if (ra != rb)
            return ra < rb;
        return a.toLower() < b.toLower();
    });
    return QStringList(order.begin(), order.end());
}

// Filters of different facets combine with AND, of one facet with OR; a filter whose kind has
// no facet is ignored.
template<typename T>
class RecordMatcher final {
public:
    // Keeps a pointer to facets but copies the filter values: the facet vector must outlive the
    // matcher and stay unchanged, as the sets refer to it by index.
    RecordMatcher(const std::vector<RecordFacet<T>>& facets, const std::vector<RecordFilter>& filters)
    {
        for (const RecordFilter& f : filters) {
            const auto it = std::find_if(facets.begin(), facets.end(), [&](const auto& facet) { return facet.kind == f.kind; });
            if (it == facets.end())
                continue;
            const auto index = std::size_t(it - facets.begin());
            // Filters of one facet share one set. Two filters on facet 0 and one on facet 2 become
            // two sets, and a record needs a hit in both.
            auto slot = std::find_if(m_sets.begin(), m_sets.end(), [&](const auto& s) { return s.first == index; });
            if (slot == m_sets.end()) {
                m_sets.push_back({index, {}});
                slot = m_sets.end() - 1;
            }
            slot->second.insert(f.value);
            m_facets = &facets;
        }
    }
    // Also true when filters were given but none of their kinds has a facet.
    [[nodiscard]] bool matchesAll() const { return m_sets.empty(); }
    [[nodiscard]] bool operator()(const T& record) const
    {
        // A record without values for a filtered facet fails, since nothing can set any.
        for (const auto& [index, values] : m_sets) {
            bool any = false;
            for (const QString& v : (*m_facets)[index].valuesOf(record)) {
                if (values.contains(v)) {
                    any = true;
                    break;
                }
            }
            if (!any)
                return false;
        }
        return true;
    }

private:
    // Null as long as m_sets is empty; the loop in the call operator then has no turns and never
    // follows it.
    const std::vector<RecordFacet<T>>* m_facets = nullptr;
    std::vector<std::pair<std::size_t, QSet<QString>>> m_sets;
};

// The matching records in their old order, as copies; a copy of the whole list when no filter has
// a facet.
template<typename T>
std::vector<T> whereFilters(const std::vector<T>& records, const std::vector<RecordFacet<T>>& facets,
                            const std::vector<RecordFilter>& filters)
{
    const RecordMatcher<T> match(facets, filters);
    if (match.matchesAll())
        return records;
    std::vector<T> out;
    for (const T& r : records) {
        if (match(r))
            out.push_back(r);
    }
    return out;
}

// Groups in the order their keys first occur during the walk (backwards when reverse).
template<typename T>
std::vector<RecordGroup<T>> groupRecords(const std::vector<T>& records, const std::function<QString(const T&)>& keyOf,
                                         bool reverse = false)
{
    std::vector<RecordGroup<T>> groups;
    // Maps a key to an index rather than a pointer, because groups moves its elements when it
    // grows.
    QHash<QString, std::size_t> at;
    const auto put = [&](const T& r) {
        const QString key = keyOf(r);
        auto it = at.find(key);
        if (it == at.end()) {
            // The size before the push is the index the new group is about to take.
            it = at.insert(key, groups.size());
            groups.push_back({key, {}});
        }
        groups[*it].records.push_back(r);
    };
    // For records 1, 2, 3 with keys a, b, a the forward walk gives a{1, 3}, b{2}; the reverse walk
    // gives a{3, 1}, b{2}, so the records inside a group turn round too.
    if (reverse) {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            put(*it);
    } else {
        for (const T& r : records)
            put(r);
    }
    return groups;
}

// The options the facets offer for the records, the selected values kept. Pure: a worker may run
// it on copies.
template<typename T>
OfferedOptions recordOfferedOptions(const std::vector<RecordFacet<T>>& facets, const std::vector<RecordFilter>& filters,
                                    const std::vector<T>& records)
{
    OfferedOptions next;
    for (const auto& facet : facets) {
        // Filters of such a facet still apply; updateKeywords shows them behind the offered
        // options.
        if (!facet.offersOptions)
            continue;
        QStringList selected;
        for (const auto& f : filters) {
            if (f.kind == facet.kind)
                selected << f.value;
        }
        QStringList options = recordFacetOptions(facet, records, selected);
        // A facet without options gets no entry, so an empty map means there is nothing to offer,
        // which recordMenuItems relies on.
        if (!options.isEmpty())
            next[facet.kind] = std::move(options);
    }
    return next;
}

// The signals of RecordFilterController, which as a template cannot declare its own.
class RecordFilterSignals : public QObject {
    Q_OBJECT
signals:
    // The active filters or the grouping changed.
    void stateChanged();
    // The options offered from the current records changed.
    void optionsChanged();
};

// The state of one record screen: its active filters and grouping, the options offered from the
// current records and the keywords shown for them. UI thread only.
template<typename T>
class RecordFilterController final : public RecordFilterSignals {
public:
    using List = std::shared_ptr<const std::vector<T>>;

    // An initial grouping that no grouper provides is dropped. An accepted one is set without a
    // signal and without calling onGroupingChanged.
    explicit RecordFilterController(std::vector<RecordFacet<T>> facets, std::vector<RecordGrouper<T>> groupers = {},
                                    std::optional<RecordGrouping> grouping = std::nullopt,
                                    std::function<void(std::optional<RecordGrouping>)> onGroupingChanged = {})
        : m_facets(std::move(facets)), m_groupers(std::move(groupers)), m_onGroupingChanged(std::move(onGroupingChanged))
    {
        if (grouping && std::any_of(m_groupers.begin(), m_groupers.end(),
                                    [&](const auto& g) { return g.grouping == *grouping; }))
            m_state.grouping = grouping;
    }

    [[nodiscard]] const RecordFilterState& state() const { return m_state; }
    [[nodiscard]] const OfferedOptions& offeredOptions() const { return m_offered; }
    [[nodiscard]] const std::vector<ScaffoldKeyword>& filterKeywords() const { return m_filterKeywords; }
    [[nodiscard]] const std::vector<ScaffoldKeyword>& optionKeywords() const { return m_optionKeywords; }
    [[nodiscard]] const std::vector<RecordFacet<T>>& facets() const { return m_facets; }
    [[nodiscard]] const std::vector<RecordGrouper<T>>& groupers() const { return m_groupers; }

    void offer(const std::vector<T>& records) { offerOptions(recordOfferedOptions(m_facets, m_state.filters, records)); }
    // Options worked out elsewhere (a worker) from the facets and the filters of state().
    void offerOptions(OfferedOptions next)
    {
        // A live list may offer the same options again and again; stopping here spares the keyword
        // rebuild and the signal.
        if (next == m_offered)
            return;
        m_offered = std::move(next);
        updateKeywords();
        emit optionsChanged();
    }

    void add(const RecordFilter& filter)
    {
        // Keeps each filter in the list at most once.
        if (isActive(filter))
            return;
        RecordFilterState next = m_state;
        next.filters.push_back(filter);
        publish(std::move(next), true);
    }
    void remove(const RecordFilter& filter)
    {
        if (!isActive(filter))
            return;
        // Works on a copy, so filter may refer to an element of the current state without being
        // shifted while equal elements are erased.
        RecordFilterState next = m_state;
        std::erase(next.filters, filter);
        publish(std::move(next), true);
    }
    void toggle(const RecordFilter& filter) { isActive(filter) ? remove(filter) : add(filter); }

    void setGrouping(std::optional<RecordGrouping> grouping)
    {
        if (grouping == m_state.grouping)
            return;
        RecordFilterState next = m_state;
        next.grouping = grouping;
        // Keywords depend on filters and options, not on the grouping, so they are not rebuilt.
        publish(std::move(next), false);
        if (m_onGroupingChanged)
            m_onGroupingChanged(grouping);
    }

    // The pointer leads into m_facets, which does not change after construction, so it holds as
    // long as the controller does.
    [[nodiscard]] const RecordFacet<T>* facetOf(RecordFacetKind kind) const
    {
        for (const auto& f : m_facets) {
            if (f.kind == kind)
                return &f;
        }
        return nullptr;
    }
    [[nodiscard]] bool isFiltering() const { return !m_state.filters.empty(); }
    [[nodiscard]] bool isActive(const RecordFilter& filter) const
    {
        return std::find(m_state.filters.begin(), m_state.filters.end(), filter) != m_state.filters.end();
    }

    // The list itself while nothing filters.
    [[nodiscard]] List apply(const List& records) const
    {
        // A null list passes through as null, so callers can hand in a list that has not arrived
        // yet.
        if (!isFiltering() || !records)
            return records;
        // A new list is made and the given one left alone, since others may share it.
        return std::make_shared<const std::vector<T>>(whereFilters(*records, m_facets, m_state.filters));
    }

    // Null when nothing is grouped, and also when the chosen grouping has no grouper, because
    // setGrouping does not check for one.
    [[nodiscard]] const RecordGrouper<T>* grouper() const
    {
        if (!m_state.grouping)
            return nullptr;
        for (const auto& g : m_groupers) {
            if (g.grouping == *m_state.grouping)
                return &g;
        }
        return nullptr;
    }
    // No value means the list is shown flat; an empty vector means grouping is on but there are no
    // records.
    [[nodiscard]] std::optional<std::vector<RecordGroup<T>>> groupsOf(const std::vector<T>& records,
                                                                      bool reverse = false) const
    {
        const auto* g = grouper();
        if (!g)
            return std::nullopt;
        return groupRecords<T>(records, g->keyOf, reverse);
    }

private:
    // The order matters: the state first, then the keywords derived from it, then the signal whose
    // slots read both.
    void publish(RecordFilterState next, bool rebuildKeywords)
    {
        m_state = std::move(next);
        if (rebuildKeywords)
            updateKeywords();
        emit stateChanged();
    }

    ScaffoldKeyword removable(const RecordFilter& f) const
    {
        const auto* facet = facetOf(f.kind);
        ScaffoldKeyword k;
        k.filter = f;
        // A filter whose kind has no facet shows its raw value.
        k.label = facet ? facet->label(f.value) : f.value;
        // The callback holds this, so a copy of the keyword must not be used after the controller
        // is gone. The cast is needed because this method is const while remove is not.
        k.onRemove = [this, f] { const_cast<RecordFilterController*>(this)->remove(f); };
        return k;
    }

    void updateKeywords()
    {
        m_filterKeywords.clear();
        for (const auto& f : m_state.filters)
            m_filterKeywords.push_back(removable(f));

        m_optionKeywords.clear();
        // Walks the facets rather than the map, so sections follow the order in which the facets
        // were given, not that of the enum.
        for (const auto& facet : m_facets) {
            const auto it = m_offered.find(facet.kind);
            if (it == m_offered.end())
                continue;
            bool first = true;
            for (const QString& value : it->second) {
                ScaffoldKeyword k;
                k.filter = {facet.kind, value};
                k.label = facet.label(value);
                k.onTap = [this, f = k.filter] { const_cast<RecordFilterController*>(this)->toggle(f); };
                k.selected = isActive(k.filter);
                k.startsSection = first && !m_optionKeywords.empty();
                first = false;
                m_optionKeywords.push_back(std::move(k));
            }
        }
        // Active filters missing from the offered options follow as removable keywords, or this
        // strip would have no way to clear them. With two options offered and one such filter, the
        // strip holds three keywords and the third starts a section.
        bool firstLoose = true;
        for (const auto& f : m_state.filters) {
            const auto it = m_offered.find(f.kind);
            if (it != m_offered.end() && it->second.contains(f.value))
                continue;
            ScaffoldKeyword k = removable(f);
            k.startsSection = firstLoose && !m_optionKeywords.empty();
            firstLoose = false;
            m_optionKeywords.push_back(std::move(k));
        }
    }

    std::vector<RecordFacet<T>> m_facets;
    std::vector<RecordGrouper<T>> m_groupers;
    std::function<void(std::optional<RecordGrouping>)> m_onGroupingChanged;
    RecordFilterState m_state;
    // Changes only through offerOptions, so a filter just added may be missing here until the next
    // offer.
    OfferedOptions m_offered;
    std::vector<ScaffoldKeyword> m_filterKeywords;
    std::vector<ScaffoldKeyword> m_optionKeywords;
};

// Lets a row deep inside a record screen add a filter for one of its own values: the screen
// installs one on its body; without a scope above it, add does nothing.
class RecordFilterScope final : public QObject {
    Q_OBJECT
public:
    static RecordFilterScope* install(QWidget* host, std::function<void(const RecordFilter&)> add);
    static void add(const QWidget* context, const RecordFilter& filter);

private:
    // Private so that install is the way to get a scope, which keeps it to one per host.
    RecordFilterScope(QWidget* host, std::function<void(const RecordFilter&)> add);
    std::function<void(const RecordFilter&)> m_add;
};

} // namespace kolven::views::records
