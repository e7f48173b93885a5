#pragma once

#include "edrovin/change_notifier.h"
#include "edrovin/find_pattern.h"
#include "platform/runtime/lifetime_scope.h"
#include "platform/runtime/scheduler.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace kolven::edrovin {

class EdrovinController;

// The find and replace state of one editor: query, options, the packed matches and the
// current one. Matches follow edits (shifted in one pass, the edited lines searched again) and
// are published to the controller as its search highlights. Every regular-expression search,
// and every search of a document of 131072 characters or more, runs on a background worker;
// stale results are dropped by generation and edit version. UI thread only.
class FindController final : public ChangeNotifier {
public:
    static constexpr runtime::Millis kRegexDebounce{300};
    static constexpr int kMaxEditedLines = 2000;

    explicit FindController(EdrovinController& controller);
    ~FindController() override;
    FindController(const FindController&) = delete;
    FindController& operator=(const FindController&) = delete;

    // The query field's text changed.
    void setQuery(const QString& query);
    [[nodiscard]] const QString& query() const { return m_query; }
    // The replace field's text.
    QString replacement;

    void find(const QString& query, bool scrollToMatch = true);
    void next();
    void previous();
    void replace();
    QCoro::Task<void> replaceAll();

    void show(bool replaceMode = false);
    void hide();
    void setActive(bool active);
    [[nodiscard]] bool isActive() const { return m_active; }
    void setReplaceMode(bool on);
    void toggleReplaceMode() { setReplaceMode(!m_replaceMode); }
    [[nodiscard]] bool isReplaceMode() const { return m_replaceMode; }
    void setRegex(bool on);
    void toggleRegex() { setRegex(!m_regex); }
    [[nodiscard]] bool isRegex() const { return m_regex; }
    void setCaseSensitive(bool on);
    void toggleCaseSensitive() { setCaseSensitive(!m_caseSensitive); }
    [[nodiscard]] bool caseSensitive() const { return m_caseSensitive; }

    [[nodiscard]] const PackedMatches& matches() const { return m_matches; }
    [[nodiscard]] std::size_t matchCount() const { return m_matches.size() / 2; }
    // More matches exist than were collected.
    [[nodiscard]] bool isCapped() const { return m_capped; }
    [[nodiscard]] int currentMatchIndex() const { return m_current; }
    [[nodiscard]] bool isSearching() const { return m_backgroundRunning; }

    void dispose();

private:
    struct Range {
        std::int64_t start;
        std::int64_t end;
    };

    [[nodiscard]] FindPattern pattern() const { return FindPattern(m_query, m_regex, m_caseSensitive); }
    void clearMatches();
    void showMatches(bool scrollToMatch);
    void selectMatchAtCaret();
    void revealCurrent();
    void updateHighlights();
    void reperformSearch();
    void startBackground(bool scrollToMatch);
    QCoro::Task<void> searchInBackground();
    void onEdit(std::int64_t start, std::int64_t removed, std::int64_t inserted);
    void onControllerChanged();
    // Searches the dirty lines again; whether the whole document was covered.
    bool searchLines(std::int64_t first, std::int64_t last);
    [[nodiscard]] bool tracking() const { return m_active && !m_query.isEmpty(); }

    EdrovinController& m_controller;
    QString m_query;
    bool m_regex = false;
    bool m_caseSensitive = false;
    bool m_active = false;
    bool m_replaceMode = false;
    PackedMatches m_matches;
    bool m_capped = false;
    int m_current = -1;
    std::optional<Range> m_dirty;
    runtime::Timer m_debounce;
    std::int64_t m_generation = 0;
    std::optional<bool> m_pendingBackground;
    bool m_backgroundRunning = false;
    bool m_disposed = false;
    std::optional<std::int64_t> m_lastReplacementEnd;
    runtime::LifetimeScope m_scope; // last: it goes first
};

} // namespace kolven::edrovin
